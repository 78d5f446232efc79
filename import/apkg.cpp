// Anki packages: a zip holding the collection (SQLite; zstd-compressed in the newest
// format), a map of the numbered media entries, and the media. Everything is read
// into memory or a private temporary file with limits; nothing is extracted by the
// names the package gives.
#include "import/importcore.h"
#include "platform/sharedlibrary.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <vector>
#include <zip.h>
#include <zstd.h>

namespace tqimport {

namespace {

// Shared refusal for a package that libzip cannot open or whose entry headers cannot be read;
// readApkg and Package::hostility both return it.
const QString kNotAnki = QStringLiteral("Anki のパッケージ (.apkg) ではないか、壊れています");

// Each of these library entry points is bound by librariesProblem below; readApkg checks that
// result before any of them is called, so no other code here needs its own check.
TQ_LAZY_FUNCTION(zip_open);
TQ_LAZY_FUNCTION(zip_discard);
TQ_LAZY_FUNCTION(zip_get_num_entries);
TQ_LAZY_FUNCTION(zip_stat_index);
TQ_LAZY_FUNCTION(zip_name_locate);
TQ_LAZY_FUNCTION(zip_fopen);
TQ_LAZY_FUNCTION(zip_fread);
TQ_LAZY_FUNCTION(zip_fclose);
TQ_LAZY_FUNCTION(sqlite3_open_v2);
TQ_LAZY_FUNCTION(sqlite3_close);
TQ_LAZY_FUNCTION(sqlite3_db_config);
TQ_LAZY_FUNCTION(sqlite3_progress_handler);
TQ_LAZY_FUNCTION(sqlite3_prepare_v2);
TQ_LAZY_FUNCTION(sqlite3_step);
TQ_LAZY_FUNCTION(sqlite3_finalize);
TQ_LAZY_FUNCTION(sqlite3_column_int);
TQ_LAZY_FUNCTION(sqlite3_column_int64);
TQ_LAZY_FUNCTION(sqlite3_column_text);
TQ_LAZY_FUNCTION(sqlite3_column_bytes);

// Empty when libzip and SQLite are open and bound (once per run, from any thread).
const QString& librariesProblem()
{
    // The lambda runs once, on the first call, under the language's thread-safe static
    // initialization; the && chain stops at the first library that fails to open or the first
    // symbol that fails to bind, so error holds only that first reason.
    static const QString problem = [] {
        static platform::SharedLibrary zip(TQ_SONAME_LIBZIP);
        static platform::SharedLibrary sqlite(TQ_SONAME_SQLITE3);
        QString error;
        const bool ok = zip.open(error) && TQ_BIND(zip, zip_open, error) && TQ_BIND(zip, zip_discard, error)
            && TQ_BIND(zip, zip_get_num_entries, error) && TQ_BIND(zip, zip_stat_index, error)
            && TQ_BIND(zip, zip_name_locate, error) && TQ_BIND(zip, zip_fopen, error) && TQ_BIND(zip, zip_fread, error)
            && TQ_BIND(zip, zip_fclose, error) && sqlite.open(error) && TQ_BIND(sqlite, sqlite3_open_v2, error)
            && TQ_BIND(sqlite, sqlite3_close, error) && TQ_BIND(sqlite, sqlite3_db_config, error)
            && TQ_BIND(sqlite, sqlite3_progress_handler, error) && TQ_BIND(sqlite, sqlite3_prepare_v2, error)
            && TQ_BIND(sqlite, sqlite3_step, error) && TQ_BIND(sqlite, sqlite3_finalize, error)
            && TQ_BIND(sqlite, sqlite3_column_int, error) && TQ_BIND(sqlite, sqlite3_column_int64, error)
            && TQ_BIND(sqlite, sqlite3_column_text, error) && TQ_BIND(sqlite, sqlite3_column_bytes, error);
        // An empty string means every symbol is bound; otherwise the reason is kept and returned
        // on every later call without trying again.
        return ok ? QString() : QStringLiteral("Anki のパッケージを読めません。%1").arg(error);
    }();
    return problem;
}
// Leading bytes of a zstd frame; maybeUnzstd passes through any entry that does not begin with
// them, which lets one path serve plain and compressed media.
const QByteArray kZstdMagic("\x28\xB5\x2F\xFD", 4);

struct Refused {
    QString why;
};

// Owns one read-only libzip handle for the life of readApkg; copying is deleted because the
// destructor discards the handle. readApkg calls hostility on the whole archive before any read or
// stream call touches an entry's contents.
class Package {
public:
    explicit Package(const QString& path)
    {
        int err = 0;
        // ZIP_CHECKCONS asks libzip to check the archive's consistency while opening; on any
        // failure zip_ stays null and isOpen reports it, the error code being ignored.
        zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    }
    ~Package()
    {
        if (zip_)
            zip_discard(zip_);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool isOpen() const { return zip_ != nullptr; }

    // Refuses names that would lead out of a folder and sizes that would fill the
    // memory or the disk, before anything is read.
    QString hostility(qint64 maxEntry) const
    {
        // Walks every entry's header; st.size is the uncompressed size the header claims, which
        // stream later enforces again against the bytes actually produced.
        const zip_int64_t n = zip_get_num_entries(zip_, 0);
        qint64 total = 0;
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            if (zip_stat_index(zip_, zip_uint64_t(i), 0, &st) != 0)
                return kNotAnki;
            const QString name = QString::fromUtf8(st.name ? st.name : "");
            // Backslashes become slashes first, so a part such as ..\x is found as ".." the same
            // as ../x; "media/../../x" splits into media, .., .., x and is refused.
            const QStringList parts = QString(name).replace(u'\\', u'/').split(u'/');
            // Absolute names, a drive prefix such as C: in the first two characters, and any ".."
            // part are refused; "a/..b" passes because only a whole part equal to ".." counts.
            if (name.startsWith(u'/') || name.startsWith(u'\\') || (name.size() > 1 && name[1] == u':')
                || parts.contains(QStringLiteral("..")))
                return QStringLiteral("パッケージに危険な名前「%1」があるので、読みこみません").arg(name);
            // An entry whose header gives no size is refused the same way as one over the
            // per-entry limit, since nothing could bound it.
            if ((st.valid & ZIP_STAT_SIZE) == 0 || qint64(st.size) > maxEntry)
                return QStringLiteral("パッケージの「%1」が大きすぎる (展開すると %2 MB) ので、読みこみません")
                    .arg(name)
                    .arg(qint64(st.size) / (1024 * 1024));
            // The sum of all entries is capped at four times the per-entry limit: with maxEntry
            // 100 MB, five entries of 90 MB each pass singly, but the fifth brings the total to
            // 450 MB and is refused.
            total += qint64(st.size);
            if (total > 4 * maxEntry)
                return QStringLiteral("パッケージを展開すると大きすぎる (%1 MB を超える) ので、読みこみません")
                    .arg(4 * maxEntry / (1024 * 1024));
        }
        // An empty string means the package passed every check.
        return {};
    }

    // Exact name lookup with no flags, so "Media" does not find "media".
    bool has(const char* name) const { return zip_name_locate(zip_, name, 0) >= 0; }

    // An entry's bytes, never more than `limit` whatever its header says.
    std::optional<QByteArray> read(const QByteArray& name, qint64 limit) const
    {
        QByteArray out;
        // Collects the whole entry; on any failure the partly filled buffer is dropped and nullopt
        // returned, so callers never see a truncated entry.
        const bool ok = stream(name, limit, [&out](const char* data, qint64 n) {
            out.append(data, n);
            return true;
        });
        if (!ok)
            return std::nullopt;
        return out;
    }

    // Feeds an entry to `sink` piece by piece; false when it is missing, damaged or
    // longer than `limit`.
    bool stream(const QByteArray& name, qint64 limit, const std::function<bool(const char*, qint64)>& sink) const
    {
        // A missing name returns false here, the same as damage; once opened, the closer runs
        // zip_fclose on every later return.
        zip_file_t* f = zip_fopen(zip_, name.constData(), 0);
        if (!f)
            return false;
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(f, zip_fclose);
        // A 64 KiB stack buffer bounds each piece handed to the sink.
        char buf[1 << 16];
        qint64 total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(f, buf, sizeof buf);
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            // The limit is checked against bytes actually decoded, not the header: with limit 100
            // a 100-byte entry is accepted and the 101st byte fails it. A sink that returns false
            // also stops the read with false.
            total += n;
            if (total > limit || !sink(buf, n))
                return false;
        }
    }

private:
    zip_t* zip_ = nullptr;
};

// Decompresses a zstd stream into `sink`, at most `limit` bytes.
bool unzstd(QByteArrayView in, qint64 limit, const std::function<bool(const char*, qint64)>& sink)
{
    // The decoder context is freed on every return through the unique_ptr.
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    ZSTD_inBuffer input{in.data(), size_t(in.size()), 0};
    // Output chunks have zstd's recommended streaming size; each chunk goes to the sink as soon as
    // it has been filled.
    std::vector<char> buf(ZSTD_DStreamOutSize());
    qint64 total = 0;
    // Keeps the decoder's last return value: zero means a frame has been completely decoded and
    // flushed, anything else that more is still due.
    size_t last = 0;
    // Feeds input until all of it is consumed; each call may produce up to one chunk of output, or
    // none.
    while (input.pos < input.size) {
        ZSTD_outBuffer output{buf.data(), buf.size(), 0};
        last = ZSTD_decompressStream(ctx.get(), &output, &input);
        if (ZSTD_isError(last))
            return false;
        total += qint64(output.pos);
        if (total > limit || !sink(buf.data(), qint64(output.pos)))
            return false;
    }
    // Flush what the decoder still holds.
    while (last != 0) {
        ZSTD_outBuffer output{buf.data(), buf.size(), 0};
        last = ZSTD_decompressStream(ctx.get(), &output, &input);
        // No progress while the decoder still reports an unfinished frame means the input was cut
        // short, which returns false; a zero result returns true.
        if (ZSTD_isError(last) || output.pos == 0)
            return !ZSTD_isError(last) && last == 0;
        total += qint64(output.pos);
        if (total > limit || !sink(buf.data(), qint64(output.pos)))
            return false;
    }
    // Empty input skips both loops and succeeds with nothing given to the sink; a stream that
    // ended on a frame boundary also arrives here.
    return true;
}

// Bytes without the zstd leading bytes come back unchanged; compressed ones are decompressed in
// full under the same limit, and nullopt means damaged or too large.
std::optional<QByteArray> maybeUnzstd(const QByteArray& bytes, qint64 limit)
{
    if (!bytes.startsWith(kZstdMagic))
        return bytes;
    QByteArray out;
    if (!unzstd(bytes, limit, [&out](const char* d, qint64 n) {
            out.append(d, n);
            return true;
        }))
        return std::nullopt;
    return out;
}

// ---- the media map ----

// A varint of the protocol buffer wire format; false past the end.
bool varint(QByteArrayView b, qsizetype& pos, quint64& value)
{
    // Reads seven bits per byte, lowest group first, until a byte without the high bit: for bytes
    // AC 02 the value is 0x2C | (2 << 7) = 300. More than ten bytes or running off the end returns
    // false.
    value = 0;
    for (int shift = 0; shift < 64 && pos < b.size(); shift += 7) {
        const auto c = quint8(b[pos++]);
        value |= quint64(c & 0x7F) << shift;
        if ((c & 0x80) == 0)
            return true;
    }
    return false;
}

// Skips or reads one field; false on a malformed message.
bool field(QByteArrayView b, qsizetype& pos, quint64& number, QByteArrayView& bytes, quint64& value)
{
    // The key packs the field number above three wire-type bits: key 0x0A is field 1, wire type 2
    // (length-delimited).
    quint64 key = 0;
    if (!varint(b, pos, key))
        return false;
    number = key >> 3;
    switch (key & 7) {
    case 0:
        return varint(b, pos, value);
    // Fixed 64-bit and (case 5) 32-bit values are skipped by moving pos; a value cut short leaves
    // pos past the end and returns false.
    case 1:
        pos += 8;
        return pos <= b.size();
    case 2: {
        quint64 len = 0;
        // The length is checked against what remains before slicing, so bytes always views inside
        // b without copying.
        if (!varint(b, pos, len) || len > quint64(b.size() - pos))
            return false;
        bytes = b.sliced(pos, qsizetype(len));
        pos += qsizetype(len);
        return true;
    }
    case 5:
        pos += 4;
        return pos <= b.size();
    }
    // Group wire types 3 and 4 and the unassigned types 6 and 7 make the message malformed.
    return false;
}

// The newest packages list their media as a protocol buffer message: entries
// (field 1), each with its name (1) and, when the zip entry is not numbered by the
// entry's position, that number (255).
std::optional<QHash<QString, QByteArray>> mediaFromEntries(QByteArrayView b)
{
    // Media name to zip entry name, the same shape mediaMap returns for the older JSON map.
    QHash<QString, QByteArray> map;
    qsizetype pos = 0;
    // Counts only field-1 entries, so a top-level field of another number does not shift the
    // default entry numbers.
    int index = 0;
    while (pos < b.size()) {
        quint64 number = 0, value = 0;
        QByteArrayView entry;
        if (!field(b, pos, number, entry, value))
            return std::nullopt;
        // field has already consumed any other top-level field, so skipping it needs no more work.
        if (number != 1)
            continue;
        QString name;
        // Without field 255 an entry's zip name is its position: the third entry is stored in zip
        // entry "2".
        qint64 zipName = index;
        for (qsizetype p = 0; p < entry.size();) {
            QByteArrayView text;
            quint64 n = 0, v = 0;
            if (!field(entry, p, n, text, v))
                return std::nullopt;
            // Fields other than 1 and 255 inside an entry are skipped; a later field 1 replaces an
            // earlier name.
            if (n == 1)
                name = QString::fromUtf8(text);
            else if (n == 255)
                zipName = qint64(v);
        }
        // An entry without a name is stored under the empty name, and a repeated name keeps the
        // last entry's number.
        map.insert(name, QByteArray::number(zipName));
        ++index;
    }
    return map;
}

// Media name -> zip entry name.
QHash<QString, QByteArray> mediaMap(const Package& pkg, QList<Diagnostic>& warnings)
{
    // With no "media" entry the map is empty and no warning is given; both the read and any
    // decompression stop at 64 MiB.
    QHash<QString, QByteArray> map;
    if (!pkg.has("media"))
        return map;
    const std::optional<QByteArray> raw = pkg.read("media", 64 * 1024 * 1024);
    const std::optional<QByteArray> bytes = raw ? maybeUnzstd(*raw, 64 * 1024 * 1024) : std::nullopt;
    // A map that starts with "{" after trimming is the older JSON object of entry number to media
    // name, e.g. {"0": "cat.jpg"}, inverted here to cat.jpg -> "0"; JSON that does not parse
    // yields an empty object and so an empty map, without the warning.
    if (bytes && bytes->trimmed().startsWith('{')) {
        const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
        for (auto it = o.begin(); it != o.end(); ++it)
            map.insert(it.value().toString(), it.key().toUtf8());
        return map;
    }
    // Otherwise the bytes are tried as the protocol buffer list; only when that also fails, or the
    // entry could not be read at all, is the warning added.
    if (bytes)
        if (const auto entries = mediaFromEntries(*bytes))
            return *entries;
    warnings.append({0, QStringLiteral("画像などの一覧 (media) が読めないので、画像は使いません")});
    return map;
}

// ---- the collection ----

struct NoteType {
    // Field names in order of position; a note's values line up with them by index.
    QString name;
    QStringList fields;
    bool cloze = false;
};

struct Note {
    // type is a note type id looked up in Collection::types; deck is taken from the note's first
    // card, 0 when it has none.
    qint64 type = 0;
    qint64 deck = 0;
    // The note's values split on 0x1F, in the order of its note type's fields.
    QStringList fields;
};

struct Collection {
    // Keyed by note type id and by deck id; deck names use "::" between levels under both schemas.
    std::map<qint64, NoteType> types;
    std::map<qint64, QString> decks;
    QList<Note> notes;
};

// Opens one SQLite file read-only; copying is deleted because the destructor closes the handle and
// because the progress handler holds a pointer to started_.
class Db {
public:
    explicit Db(const QString& path)
    {
        // immutable: no lock and no journal files next to our temporary copy.
        const QByteArray uri = "file:" + QUrl::fromLocalFile(path).path(QUrl::FullyEncoded).toUtf8() + "?immutable=1";
        // SQLite may hand back a handle even when opening fails, so it is closed here and db_
        // nulled for isOpen.
        if (sqlite3_open_v2(uri.constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        // The database comes from a stranger: no functions run from its schema, and a
        // view or trigger made to keep us busy is stopped.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        // SQLite calls the handler every 100,000 virtual machine steps; returning 1 once 60
        // seconds have passed since construction interrupts the running statement, and each then
        // reports failure.
        sqlite3_progress_handler(
            db_, 100000,
            [](void* started) {
                return QDateTime::currentMSecsSinceEpoch() - *static_cast<qint64*>(started) > 60000 ? 1 : 0;
            },
            &started_);
    }
    // sqlite3_close on a null handle does nothing, so a failed open needs no special case here.
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    bool isOpen() const { return db_ != nullptr; }

    // Runs a query and hands every row to `row`; false on an error.
    bool each(const char* sql, const std::function<bool(sqlite3_stmt*)>& row) const
    {
        // Only the first statement in sql is prepared. A row callback that returns false, or any
        // step result other than a row or done (busy, interrupted, error), ends with false; the
        // statement is finalized on every return.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            return false;
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> closer(st, sqlite3_finalize);
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE)
                return true;
            if (rc != SQLITE_ROW || !row(st))
                return false;
        }
    }
    bool hasTable(const char* name) const
    {
        bool found = false;
        // The name is pasted into the SQL text, so it must be a plain table name; the callers pass
        // only literals.
        const QByteArray sql = QByteArray("SELECT 1 FROM sqlite_master WHERE type='table' AND name='") + name + "'";
        // A query that fails leaves found false, so an unreadable database reads as lacking the
        // table.
        each(sql.constData(), [&found](sqlite3_stmt*) { return found = true; });
        return found;
    }

private:
    sqlite3* db_ = nullptr;
    // Time of construction in milliseconds; the progress handler measures the 60-second budget
    // from it.
    qint64 started_ = QDateTime::currentMSecsSinceEpoch();
};

QString text(sqlite3_stmt* st, int col)
{
    // sqlite3_column_text is called before sqlite3_column_bytes so the count is that of the UTF-8
    // text; an SQL NULL gives a null QString.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
}

bool readOldSchema(const Db& db, Collection& c)
{
    // The old schema keeps one row in col whose models and decks columns are JSON objects keyed by
    // id strings; a key that does not parse as a number becomes id 0.
    return db.each("SELECT models, decks FROM col", [&c](sqlite3_stmt* st) {
        const QJsonObject models = QJsonDocument::fromJson(text(st, 0).toUtf8()).object();
        for (auto it = models.begin(); it != models.end(); ++it) {
            const QJsonObject m = it.value().toObject();
            NoteType t;
            t.name = m.value(QLatin1StringView("name")).toString();
            t.cloze = m.value(QLatin1StringView("type")).toInt() == 1;
            std::map<int, QString> ordered;
            const QJsonArray flds = m.value(QLatin1StringView("flds")).toArray();
            for (qsizetype i = 0; i < flds.size(); ++i) {
                const QJsonObject f = flds[i].toObject();
                // Fields are put in order of their ord, falling back to array position: [{ord 1,
                // Back}, {ord 0, Front}] gives Front, Back. Two fields with the same ord keep only
                // the later one.
                ordered[f.value(QLatin1StringView("ord")).toInt(int(i))]
                    = f.value(QLatin1StringView("name")).toString();
            }
            for (const auto& [ord, name] : ordered)
                t.fields << name;
            c.types[it.key().toLongLong()] = t;
        }
        const QJsonObject decks = QJsonDocument::fromJson(text(st, 1).toUtf8()).object();
        for (auto it = decks.begin(); it != decks.end(); ++it)
            c.decks[it.key().toLongLong()] = it.value().toObject().value(QLatin1StringView("name")).toString();
        return true;
    });
}

// The newer schema keeps note types, their fields and the decks in tables; deck
// names separate their levels with 0x1F.
bool readNewSchema(const Db& db, Collection& c)
{
    // A failed query stops the later ones; a field row whose ntid has no notetypes row still
    // creates an unnamed type through operator[].
    bool ok = db.each("SELECT id, name FROM notetypes", [&c](sqlite3_stmt* st) {
        c.types[sqlite3_column_int64(st, 0)].name = text(st, 1);
        return true;
    });
    // ORDER BY ntid, ord appends each type's field names in position order.
    ok = ok && db.each("SELECT ntid, name FROM fields ORDER BY ntid, ord", [&c](sqlite3_stmt* st) {
        c.types[sqlite3_column_int64(st, 0)].fields << text(st, 1);
        return true;
    });
    ok = ok && db.each("SELECT id, name FROM decks", [&c](sqlite3_stmt* st) {
        // "Lang\x1FJapanese" becomes "Lang::Japanese", the form the old schema stores, which the
        // --deck match on the last level in readApkg splits on.
        c.decks[sqlite3_column_int64(st, 0)] = text(st, 1).replace(QChar(0x1F), QStringLiteral("::"));
        return true;
    });
    // Cloze note types say so in their protocol buffer config; the markup in the
    // fields tells as well, which is what the reader goes by.
    return ok;
}

// Opens the collection entry, decompressing the newest format, into a private file.
bool extractCollection(const Package& pkg, qint64 limit, QTemporaryFile& file, QString& error)
{
    // The temporary file gets a unique name and is removed when the QTemporaryFile is destroyed in
    // readApkg.
    if (!file.open()) {
        error = QStringLiteral("一時ファイルを作れません");
        return false;
    }
    // A short write makes the sink return false, which stops the read or the decompression.
    auto write = [&file](const char* d, qint64 n) { return file.write(d, n) == n; };
    bool ok = false;
    // The zstd-compressed collection is preferred, then collection.anki21, then collection.anki2;
    // limit bounds the compressed read and the decompressed output separately.
    if (pkg.has("collection.anki21b")) {
        const std::optional<QByteArray> packed = pkg.read("collection.anki21b", limit);
        ok = packed && unzstd(*packed, limit, write);
    } else {
        const QByteArray name = pkg.has("collection.anki21") ? "collection.anki21" : "collection.anki2";
        ok = pkg.stream(name, limit, write);
    }
    // Flushed so that SQLite, opening the file by its name, sees every byte written through this
    // handle.
    file.flush();
    if (!ok)
        error = QStringLiteral("パッケージのデータが壊れているか、大きすぎます");
    return ok;
}

// Field by name or 1-based number in the main note type; other note types take the
// field of the same name, else the same position.
int fieldIndex(const QString& wanted, int fallback, const NoteType& main, QString& error)
{
    // An empty choice takes the fallback position if the main type has that field, else -1 with
    // error left empty, which readApkg reports as fewer than two fields.
    if (wanted.isEmpty())
        return fallback < main.fields.size() ? fallback : -1;
    bool isNumber = false;
    // A number is tried first, so a field actually named "2" can only be chosen by position; 0 or
    // a number past the last field falls through to the error.
    const int n = wanted.trimmed().toInt(&isNumber);
    if (isNumber) {
        if (n >= 1 && n <= main.fields.size())
            return n - 1;
    } else {
        // Names match case-insensitively after trimming, and the first match wins.
        for (qsizetype i = 0; i < main.fields.size(); ++i)
            if (main.fields[i].compare(wanted.trimmed(), Qt::CaseInsensitive) == 0)
                return int(i);
    }
    error = QStringLiteral("フィールド「%1」がありません (フィールド: %2)")
                .arg(wanted, main.fields.join(QStringLiteral(", ")));
    return -1;
}

// Maps the main type's field at index to another note type: the field of the same name there, else
// the same index, which may lie past that type's fields and then yields an empty value from
// QStringList::value.
int sameField(const NoteType& main, int index, const NoteType& other)
{
    const qsizetype byName = other.fields.indexOf(main.fields.value(index));
    return int(byName >= 0 ? byName : index);
}

// A Source that carries only the reason why nothing could be read.
Source fatal(const QString& why)
{
    Source s;
    s.fatal = why;
    return s;
}

} // namespace

// Checks run cheapest first and no entry's contents are read until hostility has passed; the
// package stays open to the end because pictures are read from it while rows are built.
QList<Source> readApkg(const QString& path, const ApkgOptions& options, const Progress& progress)
{
    if (!librariesProblem().isEmpty())
        return {fatal(librariesProblem())};
    const Package pkg(path);
    if (!pkg.isOpen())
        return {fatal(kNotAnki)};
    if (const QString why = pkg.hostility(options.maxEntryBytes); !why.isEmpty())
        return {fatal(why)};
    if (!pkg.has("collection.anki21b") && !pkg.has("collection.anki21") && !pkg.has("collection.anki2"))
        return {fatal(QStringLiteral("Anki のパッケージではありません (collection.anki2 がありません)"))};

    // file is declared before db, so the database is closed before the temporary copy is removed.
    QTemporaryFile file;
    QString error;
    if (!extractCollection(pkg, options.maxEntryBytes, file, error))
        return {fatal(error)};
    const Db db(file.fileName());
    Collection c;
    // Both tables must exist for the new schema; anything else is read as the old one.
    const bool newSchema = db.isOpen() && db.hasTable("notetypes") && db.hasTable("fields");
    if (!db.isOpen() || !(newSchema ? readNewSchema(db, c) : readOldSchema(db, c)))
        return {fatal(QStringLiteral("パッケージのデータベースが読めません (Anki の新しすぎる形式か、壊れています)"))};

    // The deck of a note is the deck of its first card (its home deck when the card
    // sits in a filtered deck for now).
    QHash<qint64, std::pair<int, qint64>> deckOf;
    // Keeps per note the card with the lowest ord, and a card in a filtered deck counts for its
    // original deck: cards ord 1 in deck 5 and ord 0 in deck 7 give deck 7. If this query fails,
    // notes fall to deck 0.
    db.each("SELECT nid, ord, CASE WHEN odid != 0 THEN odid ELSE did END FROM cards", [&deckOf](sqlite3_stmt* st) {
        const qint64 nid = sqlite3_column_int64(st, 0);
        const int ord = sqlite3_column_int(st, 1);
        const auto it = deckOf.constFind(nid);
        if (it == deckOf.constEnd() || ord < it->first)
            deckOf.insert(nid, {ord, sqlite3_column_int64(st, 2)});
        return true;
    });
    bool huge = false;
    // The raw byte count is checked before decoding, bounding the work for any one note; the
    // per-field character check follows. huge tells an oversize stop apart from a read failure,
    // since both make each return false.
    const bool read = db.each("SELECT id, mid, flds FROM notes ORDER BY id", [&](sqlite3_stmt* st) {
        if (sqlite3_column_bytes(st, 2) > kMaxFieldChars * 4) {
            huge = true;
            return false;
        }
        Note n;
        n.type = sqlite3_column_int64(st, 1);
        n.deck = deckOf.value(sqlite3_column_int64(st, 0), {0, 0}).second;
        n.fields = text(st, 2).split(QChar(0x1F));
        for (const QString& f : n.fields)
            if (f.size() > kMaxFieldChars) {
                huge = true;
                return false;
            }
        c.notes.append(std::move(n));
        // The callback is told the count at every thousandth note.
        if (progress && c.notes.size() % 1000 == 0)
            progress(int(c.notes.size()));
        return true;
    });
    if (huge)
        return {fatal(QStringLiteral("パッケージに大きすぎるフィールド (%1 文字を超える) があるので、読みこみません")
                          .arg(kMaxFieldChars))};
    if (!read)
        return {fatal(QStringLiteral("パッケージのノートが読めません (壊れています)"))};
    if (c.notes.isEmpty())
        return {fatal(QStringLiteral("パッケージにノートが一つもありません"))};

    // Decks that hold notes, in the order of their names.
    std::map<QString, qint64> deckIds;
    QHash<qint64, int> perDeck;
    for (const Note& n : c.notes)
        ++perDeck[n.deck];
    for (auto it = perDeck.begin(); it != perDeck.end(); ++it) {
        const auto name = c.decks.find(it.key());
        deckIds[name == c.decks.end() ? QStringLiteral("Default") : name->second] = it.key();
    }
    QStringList deckNames;
    for (const auto& [name, id] : deckIds)
        deckNames << name;
    QList<qint64> chosen;
    // --deck matches a whole name or its last level, ignoring case, and must find exactly one
    // deck: "動物" against decks "Lang::動物" and "動物" matches both and is refused as ambiguous.
    if (!options.deck.isEmpty()) {
        for (const auto& [name, id] : deckIds)
            if (name.compare(options.deck, Qt::CaseInsensitive) == 0
                || name.section(QStringLiteral("::"), -1).compare(options.deck, Qt::CaseInsensitive) == 0)
                chosen << id;
        if (chosen.size() != 1)
            return {fatal(QStringLiteral("デッキ「%1」が%2 (デッキ: %3)")
                              .arg(options.deck,
                                   chosen.isEmpty() ? QStringLiteral("ありません") : QStringLiteral("複数あります"),
                                   deckNames.join(QStringLiteral(", "))))};
    } else {
        // Without --deck every deck that holds notes gives its own Source, in name order.
        for (const auto& [name, id] : deckIds)
            chosen << id;
    }

    QList<Diagnostic> mediaWarnings;
    // The media map is read once, only when pictures are wanted, and its warnings are copied into
    // every Source.
    const QHash<QString, QByteArray> media
        = options.pictures ? mediaMap(pkg, mediaWarnings) : QHash<QString, QByteArray>();
    QList<Source> sources;
    for (qint64 deck : chosen) {
        Source src;
        src.encodingName = QStringLiteral("UTF-8");
        src.decks = deckNames;
        src.warnings = mediaWarnings;
        src.description = c.decks.count(deck) ? c.decks[deck] : QStringLiteral("Default");
        // The note type most notes of the deck use names the fields.
        QHash<qint64, int> typeCount;
        for (const Note& n : c.notes)
            if (n.deck == deck)
                ++typeCount[n.type];
        // mainType starts at 0, counted as zero notes unless a type 0 is present; only a strictly
        // larger count replaces it, so among ties the one the hash visits first wins.
        qint64 mainType = 0;
        for (auto it = typeCount.begin(); it != typeCount.end(); ++it)
            if (it.value() > typeCount.value(mainType))
                mainType = it.key();
        // An unknown main type gives a type with no fields, so fieldIndex fails and the deck gets
        // the fields message.
        const NoteType main = c.types.count(mainType) ? c.types[mainType] : NoteType{};
        src.columns = main.fields;
        QString why;
        // The question defaults to the first field and the answer to the second, or to the first
        // when -q chose another, e.g. -q 3 gives answer field 1; when the question fails the
        // answer is not looked up, so why keeps the question's reason.
        const int q = fieldIndex(options.question, 0, main, why);
        const int a = q < 0 ? -1 : fieldIndex(options.answer, q == 0 ? 1 : 0, main, why);
        // A deck that fails still yields a Source carrying the reason, and the remaining decks go
        // on.
        if (q < 0 || a < 0) {
            src.fatal = why.isEmpty() ? QStringLiteral("ノートのフィールドが二つ以上ありません") : why;
            sources << src;
            continue;
        }
        int sounds = 0, answerPictures = 0, mixed = 0, line = 0;
        for (const Note& n : c.notes) {
            if (n.deck != deck)
                continue;
            // line numbers the deck's notes from 1; every card made from one cloze note shares it.
            ++line;
            // A note whose type is not in the collection is read with the main type's positions.
            const NoteType& type = c.types.count(n.type) ? c.types[n.type] : main;
            const int qi = n.type == mainType ? q : sameField(main, q, type);
            const int ai = n.type == mainType ? a : sameField(main, a, type);
            const QString qHtml = n.fields.value(qi);
            const QString aHtml = n.fields.value(ai);
            const FieldText qt = ankiFieldText(qHtml, true, true, options.furiganaBase);
            const FieldText at = ankiFieldText(aHtml, true, true, options.furiganaBase);
            sounds += qt.soundDropped + at.soundDropped;
            // Answer pictures are never carried over; this only counts the notes that lose one,
            // for the warning below.
            answerPictures += !imageSources(aHtml).isEmpty();
            // Cloze markup is looked for in the question text after HTML and furigana are handled;
            // a note that has any yields one row per cloze number, and its answer field and
            // pictures are not used.
            const QList<Cloze> cards = clozeCards(qt.text);
            if (!cards.isEmpty()) {
                for (const Cloze& cl : cards)
                    src.rows.append(RawRecord{line, cl.question, cl.answer, {}, {}, {}, {}});
                continue;
            }
            RawRecord r{line, qt.text, at.text, {}, {}, {}, {}};
            const QStringList images = imageSources(qHtml);
            // Only the first picture of the question is used, and only when no text remains after
            // stripping; a question with both text and a picture is counted as mixed and keeps its
            // text.
            if (!images.isEmpty() && options.pictures) {
                const auto entry = media.constFind(images.first());
                if (!qt.text.isEmpty()) {
                    ++mixed;
                } else if (entry == media.constEnd()) {
                    src.warnings.append(
                        {line, QStringLiteral("画像「%1」がパッケージにありません").arg(images.first())});
                } else if (const auto bytes = pkg.read(*entry, kMaxPictureBytes)) {
                    if (const auto plain = maybeUnzstd(*bytes, kMaxPictureBytes)) {
                        r.pictureData = *plain;
                        r.pictureName = QFileInfo(images.first()).fileName();
                    }
                }
            }
            src.rows.append(std::move(r));
        }
        if (sounds > 0)
            src.warnings.append(
                {0, QStringLiteral("音声 ([sound:…]) は使えないので、%1 か所から取り除きました").arg(sounds)});
        if (answerPictures > 0)
            src.warnings.append(
                {0, QStringLiteral("解答の画像は表示できないので、%1 問の解答から取り除きました").arg(answerPictures)});
        if (mixed > 0)
            src.warnings.append({0, QStringLiteral("文字と画像の両方がある問題 %1 問は、文字で出題します").arg(mixed)});
        // More than one note type in the deck means some notes took their fields through
        // sameField.
        if (typeCount.size() > 1)
            src.warnings.append({0,
                                 QStringLiteral("このデッキには種類の違うノートがあります。「%"
                                                "1」以外のノートは同じ名前 (なければ同じ位置) のフィールドを使います")
                                     .arg(main.name)});
        sources << src;
    }
    return sources;
}

} // namespace tqimport
