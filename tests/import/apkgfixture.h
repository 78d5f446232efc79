/*
 * Builds Anki package files for tests with libzip, SQLite and zstd. collection() creates an SQLite
 * database in a temporary folder with col, notes and cards tables and gives back its bytes.
 * Depending on the schema, note types and decks go either as JSON into the col row or into their
 * own notetypes, fields and decks tables. write() then numbers the media and adds the collection
 * entry, a media list and, for Anki21b, a meta entry. It zips them, compressing the collection and
 * media with zstd for Anki21b only, followed by any extra entries as given. Each note gets exactly
 * one card.
 */
#pragma once
// Anki packages made here for the tests and the benchmark, with the same libraries
// a flashcard program uses: a zip (libzip) holding an SQLite collection, zstd-
// compressed in the newest format, a media map and the numbered media.
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <zip.h>
#include <zstd.h>

namespace tqapkg {

// Anki2 and Anki21 differ only in the name of the collection entry. Anki21b switches to the table
// layout, zstd and the varint media list.
enum class Schema { Anki2, Anki21, Anki21b };

// fields give the field order: a field's index becomes its "ord".
struct NoteType {
    qint64 id;
    QString name;
    QStringList fields;
};

// type is stored as the note's mid and deck as its card's did; fields are joined with 0x1F.
struct Note {
    qint64 type;
    qint64 deck;
    QStringList fields;
};

// By default there is one "Basic" note type (id 1001, Front and Back) and deck 1 "Default", so a
// test often only fills in notes.
struct Contents {
    Schema schema = Schema::Anki21;
    QList<NoteType> types = {{1001, QStringLiteral("Basic"), {QStringLiteral("Front"), QStringLiteral("Back")}}};
    QMap<qint64, QString> decks = {{1, QStringLiteral("Default")}};
    QList<Note> notes;
    // QMap iterates in key order, so media numbers follow the sorted names.
    QMap<QString, QByteArray> media; // name -> bytes
    // Added after all other entries, without compression.
    QList<QPair<QByteArray, QByteArray>> extraEntries; // zip name -> bytes, as they are
};

inline QByteArray zstd(const QByteArray& in)
{
    // Reserves the worst-case compressed size, compresses at level 3, then shrinks the array to
    // the bytes actually written.
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(in.size()))), Qt::Uninitialized);
    const size_t n = ZSTD_compress(out.data(), size_t(out.size()), in.constData(), size_t(in.size()), 3);
    out.resize(qsizetype(n));
    return out;
}

inline void exec(sqlite3* db, const QString& sql)
{
    // Runs the statements and ignores the result.
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

inline void bindText(sqlite3_stmt* st, int i, const QString& s)
{
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because b is destroyed when the
    // function returns.
    sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// The collection file's bytes.
inline QByteArray collection(const Contents& contents)
{
    // The temporary folder is deleted when dir goes out of scope, so the file is read back before
    // the return.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.db"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db,
         QStringLiteral(
             "CREATE TABLE col (id integer primary key, crt integer, mod integer, scm integer, ver integer,"
             " dty integer, usn integer, ls integer, conf text, models text, decks text, dconf text, tags text)"));
    exec(db,
         QStringLiteral("CREATE TABLE notes (id integer primary key, guid text, mid integer, mod integer, usn integer,"
                        " tags text, flds text, sfld text, csum integer, flags integer, data text)"));
    exec(db,
         QStringLiteral(
             "CREATE TABLE cards (id integer primary key, nid integer, did integer, ord integer, mod integer,"
             " usn integer, type integer, queue integer, due integer, ivl integer, factor integer, reps integer,"
             " lapses integer, left integer, odue integer, odid integer, flags integer, data text)"));
    exec(db, QStringLiteral("CREATE INDEX ix_cards_nid on cards (nid)"));
    QJsonObject models, decks;
    // In this branch, models and decks stay empty objects, so the col row still gets "{}" for
    // both.
    if (contents.schema == Schema::Anki21b) {
        exec(db,
             QStringLiteral("CREATE TABLE notetypes (id integer primary key, name text, mtime_secs integer, usn "
                            "integer, config blob)"));
        exec(db,
             QStringLiteral(
                 "CREATE TABLE fields (ntid integer, ord integer, name text, config blob, primary key (ntid, ord))"));
        exec(db,
             QStringLiteral("CREATE TABLE decks (id integer primary key, name text, mtime_secs integer, usn integer, "
                            "common blob, kind blob)"));
        for (const NoteType& t : contents.types) {
            exec(db, QStringLiteral("INSERT INTO notetypes VALUES (%1, '%2', 0, 0, x'')").arg(t.id).arg(t.name));
            // Stored out of order: the reader must go by "ord".
            for (qsizetype i = t.fields.size() - 1; i >= 0; --i)
                exec(db,
                     QStringLiteral("INSERT INTO fields VALUES (%1, %2, '%3', x'')").arg(t.id).arg(i).arg(t.fields[i]));
        }
        for (auto it = contents.decks.begin(); it != contents.decks.end(); ++it)
            exec(db,
                 QStringLiteral("INSERT INTO decks VALUES (%1, '%2', 0, 0, x'', x'')")
                     .arg(it.key())
                     .arg(QString(it.value()).replace(QStringLiteral("::"), QChar(0x1F))));
    } else {
        for (const NoteType& t : contents.types) {
            QJsonArray flds;
            for (qsizetype i = 0; i < t.fields.size(); ++i)
                flds.append(QJsonObject{{"name", t.fields[i]}, {"ord", int(i)}});
            // JSON note types are keyed by their id as a string, with each field's index as its
            // ord.
            models.insert(QString::number(t.id),
                          QJsonObject{{"id", t.id}, {"name", t.name}, {"flds", flds}, {"type", 0}});
        }
        for (auto it = contents.decks.begin(); it != contents.decks.end(); ++it)
            decks.insert(QString::number(it.key()), QJsonObject{{"id", it.key()}, {"name", it.value()}});
    }
    sqlite3_stmt* st = nullptr;
    // Only id, models and decks are filled; the other col columns are left NULL.
    sqlite3_prepare_v2(db, "INSERT INTO col (id, models, decks) VALUES (1, ?, ?)", -1, &st, nullptr);
    bindText(st, 1, QString::fromUtf8(QJsonDocument(models).toJson(QJsonDocument::Compact)));
    bindText(st, 2, QString::fromUtf8(QJsonDocument(decks).toJson(QJsonDocument::Compact)));
    sqlite3_step(st);
    sqlite3_finalize(st);
    // One transaction holds all note and card inserts.
    exec(db, QStringLiteral("BEGIN"));
    sqlite3_stmt* note = nullptr;
    sqlite3_stmt* card = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO notes (id, guid, mid, flds) VALUES (?, ?, ?, ?)", -1, &note, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO cards (id, nid, did, ord, odid) VALUES (?, ?, ?, 0, 0)", -1, &card, nullptr);
    // Note i gets id 1000 + i and guid "g" + i, and its card gets id 5000 + i with ord 0. For
    // example, the third note is 1002, "g2" and card 5002.
    for (qsizetype i = 0; i < contents.notes.size(); ++i) {
        const Note& n = contents.notes[i];
        sqlite3_bind_int64(note, 1, 1000 + i);
        bindText(note, 2, QStringLiteral("g%1").arg(i));
        sqlite3_bind_int64(note, 3, n.type);
        bindText(note, 4, n.fields.join(QChar(0x1F)));
        sqlite3_step(note);
        // Reset lets the prepared statement run again; the next round binds new values over the
        // old ones.
        sqlite3_reset(note);
        sqlite3_bind_int64(card, 1, 5000 + i);
        sqlite3_bind_int64(card, 2, 1000 + i);
        sqlite3_bind_int64(card, 3, n.deck);
        sqlite3_step(card);
        sqlite3_reset(card);
    }
    sqlite3_finalize(note);
    sqlite3_finalize(card);
    exec(db, QStringLiteral("COMMIT"));
    // The database is closed before its file is read, so every write is in the file.
    sqlite3_close(db);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The newest packages' media list: entries (1) of name (1) and size (2).
inline QByteArray mediaEntries(const QStringList& names, const QList<qsizetype>& sizes)
{
    // Seven bits per byte, lowest first, with the high bit set while more follow. For example, 300
    // becomes 0xAC 0x02.
    auto varint = [](QByteArray& out, quint64 v) {
        do {
            out += char((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
            v >>= 7;
        } while (v);
    };
    QByteArray all;
    // Each entry is written as 0x0A, its byte length and its bytes. The entry itself is 0x0A, the
    // name's length, the name, 0x10 and the size.
    for (qsizetype i = 0; i < names.size(); ++i) {
        QByteArray entry;
        const QByteArray name = names[i].toUtf8();
        entry += char(0x0A);
        varint(entry, quint64(name.size()));
        entry += name;
        entry += char(0x10);
        varint(entry, quint64(sizes[i]));
        all += char(0x0A);
        varint(all, quint64(entry.size()));
        all += entry;
    }
    return all;
}

// Returns false when the archive cannot be created, an entry cannot be added, or the final write
// fails.
inline bool write(const QString& path, const Contents& contents)
{
    QList<QPair<QByteArray, QByteArray>> entries;
    const QByteArray col = collection(contents);
    QStringList names;
    QList<qsizetype> sizes;
    QJsonObject map;
    int number = 0;
    for (auto it = contents.media.begin(); it != contents.media.end(); ++it, ++number) {
        names << it.key();
        // Sizes are those of the uncompressed bytes, even when the media are stored compressed.
        sizes << it.value().size();
        // The media map pairs each zip name "0", "1", … with its file name.
        map.insert(QString::number(number), it.key());
        entries.append(
            {QByteArray::number(number), contents.schema == Schema::Anki21b ? zstd(it.value()) : it.value()});
    }
    // The collection is prepended so that it comes first. For Anki21b the second prepend puts
    // collection.anki21b ahead of the empty collection.anki2.
    switch (contents.schema) {
    case Schema::Anki2:
        entries.prepend({"collection.anki2", col});
        entries.append({"media", QJsonDocument(map).toJson(QJsonDocument::Compact)});
        break;
    case Schema::Anki21:
        entries.prepend({"collection.anki21", col});
        entries.append({"media", QJsonDocument(map).toJson(QJsonDocument::Compact)});
        break;
    case Schema::Anki21b:
        // Older programs find a stand-in collection that asks to update.
        entries.prepend({"collection.anki2", QByteArray()});
        entries.prepend({"collection.anki21b", zstd(col)});
        entries.append({"media", zstd(mediaEntries(names, sizes))});
        entries.append({"meta", QByteArray("\x08\x03", 2)});
        break;
    }
    entries += contents.extraEntries;
    // Any earlier file at path is deleted before the archive is created; ZIP_TRUNCATE also empties
    // an existing one.
    QFile::remove(path);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto& [name, bytes] : entries) {
        // With freep 0, libzip neither copies nor frees the buffer, so bytes must stay alive until
        // zip_close.
        zip_source_t* src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            // The source is freed here because zip_file_add took no ownership of it when it
            // failed. zip_discard then drops the archive without writing.
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    // The buffers above live until here, where the archive is written.
    return zip_close(z) == 0;
}

} // namespace tqapkg
