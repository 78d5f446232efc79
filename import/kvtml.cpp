/*
 * Reads a KVTML 2 vocabulary file into a Source of question and answer rows. readKvtml first
 * decides whether the bytes must be decoded before the XML reader sees them. It then streams the
 * XML once, collecting identifiers and entries; each entry keeps one translation per identifier
 * id. While streaming it tracks the open-element path and pointers to the current identifier,
 * entry and translation. Afterwards resolveChoice picks which identifier and field serve as
 * question and answer, and each entry becomes a row, optionally with a picture file that passed
 * existence and folder checks.
 */
#include "import/importcore.h"
#include "platform/filesys.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>
#include <map>

namespace tqimport {
namespace {

// The id comes from the element's attribute and is trimmed; locale and name come from child
// elements and either may stay empty.
struct Identifier {
    QString id;
    QString name;
    QString locale;
};

// Only child elements whose names are in kFields land in fields; a repeated field element
// overwrites the earlier one, so the last one wins.
struct Translation {
    QHash<QString, QString> fields; // text, comment, pronunciation, example, paraphrase
    QString image;
};

// line is the reader's line number at the entry's start tag and is used in warnings. The std::map
// keeps translations sorted by id string, so "10" comes before "2" when the picture fallback walks
// them.
struct Entry {
    int line = 0;
    std::map<QString, Translation> translations; // by identifier id
    QString entryImage;
};

// Serves both as the set of translation children that are stored and as the field names accepted
// after ":" in a choice.
const QStringList kFields = {"text", "comment", "pronunciation", "example", "paraphrase"};

// field stays "text" unless resolveChoice finds a ":" suffix in the wanted string.
struct Choice {
    QString id;
    QString field = QStringLiteral("text");
};

// Normalises so that "en-GB " and "en_gb" compare equal.
QString normLocale(QString l) { return l.trimmed().toLower().replace(u'-', u'_'); }

// "0", "en", "ja:comment", "1:pronunciation": an identifier by id, locale or name,
// then which part of its translation.
bool resolveChoice(const QString& wanted, const QList<Identifier>& ids, Choice& out, QString& error)
{
    // The split is at the last colon, so "ja:comment" gives who "ja" and field "comment"; without
    // a colon the field keeps its prior value.
    QString who = wanted.trimmed();
    const qsizetype colon = who.lastIndexOf(u':');
    if (colon >= 0) {
        out.field = who.mid(colon + 1).trimmed().toLower();
        who = who.left(colon).trimmed();
        if (!kFields.contains(out.field)) {
            error = QStringLiteral("「%1」はわかりません (使えるもの: %2)")
                        .arg(out.field, kFields.join(QStringLiteral(", ")));
            return false;
        }
    }
    // Builds the "0=en, 1=ja" listing for error messages, showing the name when an identifier has
    // no locale.
    auto listing = [&ids] {
        QStringList l;
        for (const Identifier& i : ids)
            l << QStringLiteral("%1=%2").arg(i.id, i.locale.isEmpty() ? i.name : i.locale);
        return l.join(QStringLiteral(", "));
    };
    // An exact id match is tried first, so an identifier whose id equals the wanted text wins over
    // locale or name matches.
    for (const Identifier& i : ids)
        if (i.id == who) {
            out.id = i.id;
            return true;
        }
    // Second pass compares the normalised locale or the name without case; the first identifier in
    // file order wins, and duplicates are not reported.
    const QString want = normLocale(who);
    for (const Identifier& i : ids)
        if (normLocale(i.locale) == want || i.name.trimmed().compare(who, Qt::CaseInsensitive) == 0) {
            out.id = i.id;
            return true;
        }
    // "en" finds "en_GB" when it is the only English one.
    QList<const Identifier*> partial;
    // Only the language part counts here: "en_gb" and "sr@latin" reduce to "en" and "sr". A wanted
    // "en_us" therefore never matches partially.
    for (const Identifier& i : ids) {
        const QString l = normLocale(i.locale);
        if (l.section(u'_', 0, 0).section(u'@', 0, 0) == want)
            partial << &i;
    }
    // Exactly one partial hit is accepted; "en" against both en_GB and en_US is ambiguous and
    // gives the second error message.
    if (partial.size() == 1) {
        out.id = partial.first()->id;
        return true;
    }
    error = partial.isEmpty() ? QStringLiteral("言語「%1」がありません (言語: %2)").arg(who, listing())
                              : QStringLiteral("言語「%1」に当たるものが複数あります (言語: %2)").arg(who, listing());
    return false;
}

// An <image> holds a URL or a path relative to the vocabulary file.
QString picturePath(const QString& ref, const QString& baseFolder)
{
    // Returns an empty string for a blank reference and for non-file URLs, which readKvtml reports
    // as not on this computer.
    const QString r = ref.trimmed();
    if (r.isEmpty())
        return {};
    const QUrl url(r);
    QString local;
    // A file: URL is turned straight into a local path.
    if (url.isLocalFile())
        local = url.toLocalFile();
    else if (url.scheme().size() > 1) // http: and friends; a drive letter is no scheme
        return {};
    else
        local = QUrl::fromPercentEncoding(r.toUtf8());
    // Relative paths are joined to the vocabulary file's folder and cleaned: "../img/a.png" with
    // base "/v/w" gives "/v/img/a.png". Whether that lands inside the folder is checked later by
    // readKvtml.
    return QDir::isAbsolutePath(local) ? QDir::cleanPath(local) : QDir::cleanPath(QDir(baseFolder).filePath(local));
}

} // namespace

Source readKvtml(const QByteArray& bytes, const KvtmlOptions& options, const Progress& progress)
{
    // "XML" stays as the encoding name when the XML reader is given raw bytes and detects the
    // encoding itself.
    Source src;
    src.encodingName = QStringLiteral("XML");
    QXmlStreamReader xml;
    // Only the first 200 bytes are examined; the declaration is taken up to the first '>' and
    // lowercased.
    const QByteArrayView head = QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 200));
    const qsizetype lineEnd = head.indexOf('>');
    const QByteArray declaration = head.first(lineEnd < 0 ? 0 : lineEnd).toByteArray().toLower();
    // True when there is no declaration, no encoding attribute, or it names UTF-8. A declaration
    // with encoding="ISO-8859-1" gives false, and the XML reader handles that file itself.
    const bool saysUtf8 = !declaration.startsWith("<?xml") || !declaration.contains("encoding")
        || declaration.contains("utf-8") || declaration.contains("utf8");
    // Bytes starting with a UTF-16 byte order mark are never valid UTF-8, but the XML reader reads
    // them, so they skip the UTF-8 validity test.
    const bool marked = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // Decoding is done here when the user forced an encoding, or in Auto mode when a file claiming
    // UTF-8 holds invalid UTF-8; Auto then decodes as UTF-8.
    if (options.encoding != InputEncoding::Auto || (saysUtf8 && !marked && !platform::isValidUtf8(bytes))) {
        const InputEncoding enc = options.encoding == InputEncoding::Auto ? InputEncoding::Utf8 : options.encoding;
        const Decoded d = decodeInput(bytes, enc);
        src.encodingName = d.encodingName;
        if (!d.error.isEmpty()) {
            // In Auto mode the decoder's error is replaced by a message asking for an explicit
            // --encoding.
            src.fatal = options.encoding == InputEncoding::Auto
                ? QStringLiteral(
                    "UTF-8 と書かれていますが、UTF-8 として読めないバイトがあります "
                    "(--encoding latin1、--encoding windows-1252 か --encoding cp932 で読み方を指定してください)")
                : d.error;
            src.fatalLine = d.errorLine;
            return src;
        }
        xml.addData(d.text);
    } else {
        xml.addData(bytes);
    }
    QList<Identifier> ids;
    QList<Entry> entries;
    QString title;
    QStringList path; // open elements

    // readNextStartElement skips the prolog; the first element must be kvtml, otherwise an XML
    // error or "not KVTML" is reported.
    if (!xml.readNextStartElement() || xml.name() != u"kvtml") {
        src.fatal = xml.hasError() ? QStringLiteral("XML の誤り: %1").arg(xml.errorString())
                                   : QStringLiteral("KVTML ファイルではありません");
        src.fatalLine = int(xml.lineNumber());
        return src;
    }
    const QString version = xml.attributes().value(QLatin1StringView("version")).toString();
    // A missing version attribute reads as empty and is rejected like version 1.
    if (!version.startsWith(u'2')) {
        src.fatal = QStringLiteral("KVTML 2 ではありません (古い KVTML 1 には対応していません。KDE の Parley "
                                   "で開いて保存し直すと KVTML 2 になります)");
        src.fatalLine = int(xml.lineNumber());
        return src;
    }
    // The root element was consumed above, so path is seeded with it; path.size() == 2 later means
    // the parent sits directly under kvtml.
    path << QStringLiteral("kvtml");
    // Each pointer is set at its start tag and cleared at its end tag; leaf handlers need it
    // non-null, so stray elements are ignored. tr points into a std::map value, which stays valid
    // as more translations are added.
    Identifier* ident = nullptr;
    Entry* entry = nullptr;
    Translation* tr = nullptr;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!path.isEmpty())
                path.removeLast();
            if (xml.name() == u"entry") {
                entry = nullptr;
                tr = nullptr;
                // entries.size() is the count so far, so progress fires after the 1000th, 2000th,
                // … entry.
                if (progress && entries.size() % 1000 == 0)
                    progress(int(entries.size()));
            } else if (xml.name() == u"translation") {
                tr = nullptr;
            } else if (xml.name() == u"identifier") {
                ident = nullptr;
            }
            continue;
        }
        // Text, comments and other tokens between elements are skipped; leaf text is taken by
        // readElementText.
        if (token != QXmlStreamReader::StartElement)
            continue;
        // readElementText() moves the reader on, and xml.name() with it.
        const QString ownName = xml.name().toString();
        const QStringView name = ownName;
        const QString parent = path.isEmpty() ? QString() : path.last();
        // Leaf elements are read whole (readElementText consumes their end tag).
        if (parent == u"information" && name == u"title" && path.size() == 2) {
            title = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            continue;
        }
        if (ident && parent == u"identifier" && (name == u"locale" || name == u"name")) {
            const QString v = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            (name == u"locale" ? ident->locale : ident->name) = v;
            continue;
        }
        // Translation text is kept untrimmed here and trimmed when rows are built; only the image
        // reference is trimmed now.
        if (tr && parent == u"translation" && (kFields.contains(name.toString()) || name == u"image")) {
            const QString v = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (name == u"image")
                tr->image = v.trimmed();
            else
                tr->fields.insert(name.toString(), v);
            continue;
        }
        // An image directly under entry is the last fallback when no translation has one.
        if (entry && parent == u"entry" && name == u"image") {
            entry->entryImage = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            continue;
        }
        // Duplicate ids are all appended; resolveChoice matches the first.
        if (name == u"identifier" && parent == u"identifiers") {
            ids.append({xml.attributes().value(QLatin1StringView("id")).toString().trimmed(), {}, {}});
            ident = &ids.last();
        } else if (name == u"entry" && parent == u"entries") {
            entries.append(Entry{int(xml.lineNumber()), {}, {}});
            entry = &entries.last();
        } else if (name == u"translation" && entry && parent == u"entry") {
            // operator[] creates the translation on first sight; a second translation element with
            // the same id reuses and merges into it.
            tr = &entry->translations[xml.attributes().value(QLatin1StringView("id")).toString().trimmed()];
        }
        // Only elements not read whole are pushed; readElementText consumes the end tag, so those
        // never reach the EndElement branch to be popped.
        path << name.toString();
    }
    // A reader error after the loop, such as an unclosed tag, discards everything read so far.
    if (xml.hasError()) {
        src.fatal = QStringLiteral("XML の誤り: %1").arg(xml.errorString());
        src.fatalLine = int(xml.lineNumber());
        return src;
    }

    Choice q, a;
    QString error;
    if (ids.isEmpty()) {
        src.fatal = QStringLiteral("言語 (identifier) が一つもありません");
        return src;
    }
    if (options.question.isEmpty() && options.answer.isEmpty() && ids.size() == 1) {
        // One language: such word lists give a hint in the comment and the word itself.
        q = {ids[0].id, QStringLiteral("comment")};
        a = {ids[0].id, QStringLiteral("text")};
        src.warnings.append(
            {0, QStringLiteral("言語が一つだけなので、問題に説明 (comment)、解答に単語 (text) を使います")});
    } else {
        // Without a question option the first identifier is used, with field "text".
        if (!resolveChoice(options.question.isEmpty() ? ids[0].id : options.question, ids, q, error)) {
            src.fatal = error;
            return src;
        }
        QString as = options.answer;
        // The answer defaults to the first identifier whose id differs from the question's: ids 0
        // and 1 with question "1" gives answer "0".
        for (qsizetype i = 0; as.isEmpty() && i < ids.size(); ++i)
            if (ids[i].id != q.id)
                as = ids[i].id;
        // With a single identifier the other field of that same identifier is used: question "0"
        // (text) gives answer "0:comment", and "0:comment" gives "0:text".
        if (as.isEmpty())
            as = q.id + (q.field == u"text" ? QStringLiteral(":comment") : QStringLiteral(":text"));
        if (!resolveChoice(as, ids, a, error)) {
            src.fatal = error;
            return src;
        }
    }
    // Rejects, for example, --question 0 with --answer en when identifier 0 has locale en.
    if (q.id == a.id && q.field == a.field) {
        src.fatal = QStringLiteral("問題と解答に同じものが選ばれています");
        return src;
    }

    src.description = title;
    for (const Identifier& i : ids)
        src.columns << (i.locale.isEmpty() ? i.name.isEmpty() ? i.id : i.name : i.locale);
    // Pictures come from the vocabulary file's own folder and below unless told
    // otherwise: a file naming /proc/self/environ or a key file gets nothing copied.
    const QString root = QFileInfo(options.baseFolder).canonicalFilePath();
    // Canonical paths resolve links, so a link inside the folder that points outside is refused.
    // Adding '/' keeps "/v/words2" from passing for root "/v/words"; a root of "/" allows
    // everything.
    auto allowed = [&](const QString& file) {
        if (options.picturesAnywhere)
            return true;
        const QString real = QFileInfo(file).canonicalFilePath();
        return !root.isEmpty() && !real.isEmpty() && (real.startsWith(root + u'/') || root == u"/");
    };
    src.rows.reserve(entries.size());
    for (const Entry& e : entries) {
        RawRecord r;
        r.line = e.line;
        // A row is added even when either translation is missing and its text stays empty;
        // makeOutput's checkRows call decides which rows to skip.
        const auto qt = e.translations.find(q.id);
        const auto at = e.translations.find(a.id);
        if (qt != e.translations.end())
            r.question = flattenLine(qt->second.fields.value(q.field)).trimmed();
        if (at != e.translations.end())
            r.answer = flattenLine(at->second.fields.value(a.field)).trimmed();
        if (options.pictures) {
            // Picture order: the question translation's image, then the first image of any
            // translation in id order, then the entry's own image.
            QString ref = qt != e.translations.end() ? qt->second.image : QString();
            for (auto it = e.translations.begin(); ref.isEmpty() && it != e.translations.end(); ++it)
                ref = it->second.image;
            if (ref.isEmpty())
                ref = e.entryImage;
            if (!ref.isEmpty()) {
                // The checks run in order and the first failure gives a warning; the row keeps its
                // text but has no picture.
                const QString file = picturePath(ref, options.baseFolder);
                // Only the file name is kept, without its folder; planPictures later renames it if
                // it clashes.
                const QString pictureName = QFileInfo(file).fileName();
                if (file.isEmpty()) {
                    src.warnings.append(
                        {e.line,
                         QStringLiteral("画像「%1」はこのコンピューターのファイルではないので使えません").arg(ref)});
                } else if (!QFileInfo(file).isFile()) {
                    src.warnings.append({e.line, QStringLiteral("画像「%1」が見つかりません").arg(file)});
                } else if (!allowed(file)) {
                    src.warnings.append(
                        {e.line,
                         QStringLiteral(
                             "画像「%1」は単語帳のフォルダーの外にあるので使いません (使うには --pictures-anywhere)")
                             .arg(file)});
                } else if (const QString why = platform::fileNameProblem(pictureName, QString()); !why.isEmpty()) {
                    src.warnings.append({e.line, QStringLiteral("画像名「%1」は使えません: %2").arg(pictureName, why)});
                } else {
                    // Only the source path and name are recorded here; planPictures reads and
                    // decodes the file.
                    r.pictureSource = file;
                    r.pictureName = pictureName;
                }
            }
        }
        src.rows.append(std::move(r));
    }
    return src;
}

} // namespace tqimport
