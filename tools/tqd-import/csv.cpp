/*
 * Reads a delimited text table, possibly a flashcard export that opens with "#key:value" lines,
 * into question and answer rows. readCsv decodes the bytes with decodeInput, passes each leading
 * '#' line to readHeaderLine to fill a Header, and then chooses the delimiter in this order: the
 * option, the header's separator, a tab when options.tabByName is set, detection that honours
 * quotes, and detection that ignores them. It splits every row into fields, with quoted fields
 * that may hold doubled quotes and line breaks. It then decides where column names come from and
 * resolves the question and answer columns. Each field is cleaned with stripHtml or flattenLine
 * into a RawRecord, and blank rows are counted. delimiterFromName and stripHtml are also exported
 * for use on their own.
 */
#include "importcore.h"
#include <QHash>

namespace tqimport {
namespace {

bool isLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

// Past one line end: CR LF, CR or LF.
const QChar* skipLineEnd(const QChar* p, const QChar* end)
{
    // CR and LF are each consumed at most once and in that order, so "\r\n" is one line end; after
    // "\n\r" only the LF is consumed, and the CR then ends an empty line of its own.
    if (p < end && *p == u'\r')
        ++p;
    if (p < end && *p == u'\n')
        ++p;
    return p;
}

// Counts candidate delimiters outside quotes over the first lines; the one found
// on most lines wins, ties in the order tab, comma, semicolon.
QChar detectDelimiter(const QChar* p, const QChar* end, bool respectQuotes)
{
    // The order here breaks ties: the strict ">" in the choice below keeps the earlier index when
    // two counts are equal.
    const QChar candidates[] = {u'\t', u',', u';'};
    // lines[i] counts the lines that hold candidate i at all, and seen[i] marks the current line,
    // so a line with five commas counts once.
    int lines[3] = {0, 0, 0};
    bool seen[3] = {false, false, false};
    bool inQuotes = false;
    int lineCount = 0;
    // Quoted characters, line breaks included, are skipped, so only unquoted line ends count
    // toward the 200-line limit.
    for (; p < end && lineCount < 200; ++p) {
        const QChar c = *p;
        // With respectQuotes false a quote is an ordinary character; readCsv falls back to this
        // when an unclosed quote would swallow the rest of the text.
        if (c == u'"' && respectQuotes) {
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes)
            continue;
        if (isLineEnd(c)) {
            for (int i = 0; i < 3; ++i) {
                lines[i] += seen[i];
                seen[i] = false;
            }
            ++lineCount;
            continue;
        }
        for (int i = 0; i < 3; ++i)
            if (c == candidates[i])
                seen[i] = true;
    }
    // The last line may have no line end, so its flags are added here.
    for (int i = 0; i < 3; ++i)
        lines[i] += seen[i];
    // Example: over three lines, a tab on one and commas on all three gives comma. If no candidate
    // appears on any line the result is a null QChar, which readCsv treats as nothing detected.
    int best = -1;
    for (int i = 0; i < 3; ++i)
        if (lines[i] > 0 && (best < 0 || lines[i] > lines[best]))
            best = i;
    return best < 0 ? QChar() : candidates[best];
}

// Values from the '#' lines; each optional stays empty when its key is absent, so that readCsv can
// fall back to options or detection.
struct Header {
    std::optional<QChar> separator;
    std::optional<bool> html;
    QString columnsRaw;
    QList<int> specialColumns; // 0-based: note type, deck, tags, guid
    QString description;
    std::optional<Heights> heights;
};

void readHeaderLine(const QString& line, Header& h, QList<Diagnostic>& warnings, int lineNo)
{
    // The key is the text between the leading '#' and the first colon, trimmed and lowercased; the
    // value is everything after that colon, untrimmed. "#Separator:Comma" gives key "separator"
    // and value "Comma". A '#' line with no colon is skipped. Keys not listed below are ignored.
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return; // a comment
    const QString key = line.mid(1, colon - 1).trimmed().toLower();
    const QString value = line.mid(colon + 1);
    if (key == u"separator") {
        // An unknown name only warns and leaves separator empty, so delimiter detection still
        // runs.
        h.separator = delimiterFromName(value);
        if (!h.separator)
            warnings.append({lineNo, QStringLiteral("区切り文字「%1」がわからないので、推測します").arg(value)});
    } else if (key == u"html") {
        // Any value other than "true" (in any case) sets false rather than leaving html absent.
        h.html = value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
    } else if (key == u"columns") {
        h.columnsRaw = value;
    } else if (key == u"notetype column" || key == u"deck column" || key == u"tags column" || key == u"guid column") {
        // All four column keys go into one list: "#deck column:3" adds 2. Values that are not
        // numbers, and numbers below 1, are dropped without a warning.
        bool ok = false;
        const int n = value.trimmed().toInt(&ok);
        if (ok && n >= 1)
            h.specialColumns.append(n - 1);
    } else if (key == u"tqd-description") {
        h.description = value;
    } else if (key == u"tqd-heights") {
        // The expected form is "question,answer[,fit]". With fewer than two parts ok1 stays false,
        // so a warning is added. ok3 starts true, so a missing third part is accepted and v.fit
        // keeps its initial value. Any valid third number other than 1 becomes 0.
        const QStringList parts = value.split(u',');
        bool ok1 = false, ok2 = false, ok3 = true;
        Heights v;
        if (parts.size() >= 2) {
            v.question = parts[0].trimmed().toInt(&ok1);
            v.answer = parts[1].trimmed().toInt(&ok2);
            if (parts.size() >= 3)
                v.fit = parts[2].trimmed().toInt(&ok3) == 1 ? 1 : 0;
        }
        if (ok1 && ok2 && ok3)
            h.heights = v;
        else
            warnings.append({lineNo, QStringLiteral("#tqd-heights の値が読めないので無視します")});
    }
    // Other flashcard programs' keys (deck, tags, notetype, if matches …) do not matter here.
}

// Resolves a column given as a 1-based number or a name.
int resolveColumn(const QString& wanted, const QStringList& names, QString& error)
{
    // A number always wins over a name, so a column titled "2" can only be reached as the second
    // column. "0" and negative numbers are errors. A number past the end of a row is not checked
    // here; readCsv marks such rows one by one.
    bool ok = false;
    const int n = wanted.trimmed().toInt(&ok);
    if (ok) {
        if (n < 1) {
            error = QStringLiteral("列の番号は 1 から数えます: %1").arg(wanted);
            return -1;
        }
        return n - 1;
    }
    if (names.isEmpty()) {
        error = QStringLiteral("列名「%1」を使うには、先頭行が列名であること (--header) か「#columns:」行が必要です").arg(wanted);
        return -1;
    }
    // Both sides are trimmed and case is ignored; when names repeat, the first match wins.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].trimmed().compare(wanted.trimmed(), Qt::CaseInsensitive) == 0)
            return int(i);
    error = QStringLiteral("列「%1」がありません (列: %2)").arg(wanted, names.join(QStringLiteral(", ")));
    return -1;
}

} // namespace

std::optional<QChar> delimiterFromName(const QString& value)
{
    // Names are tried first. Then any single character other than a quote or a line end is taken
    // literally, judged on the untrimmed value, so a lone " " gives a space. "\\t" here is the two
    // characters backslash and t.
    const QString v = value.trimmed().toLower();
    if (v == u"tab" || v == u"\\t")
        return QChar(u'\t');
    if (v == u"comma")
        return QChar(u',');
    if (v == u"semicolon")
        return QChar(u';');
    if (v == u"space")
        return QChar(u' ');
    if (v == u"pipe")
        return QChar(u'|');
    if (v == u"colon")
        return QChar(u':');
    if (value.size() == 1 && value[0] != u'"' && !isLineEnd(value[0]))
        return value[0];
    return std::nullopt;
}

QString stripHtml(const QString& html)
{
    // An entity that is not listed here, and not numeric, is left in the text as written.
    static const QHash<QString, char16_t> named = {
        {"amp", u'&'},     {"lt", u'<'},      {"gt", u'>'},       {"quot", u'"'},     {"apos", u'\''},
        {"nbsp", u' '},    {"ensp", u' '},    {"emsp", u' '},     {"thinsp", u' '},   {"ndash", 0x2013},
        {"mdash", 0x2014}, {"hellip", 0x2026}, {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"ldquo", 0x201C},
        {"rdquo", 0x201D}, {"middot", 0x00B7}, {"times", 0x00D7}, {"divide", 0x00F7}, {"copy", 0x00A9},
        {"reg", 0x00AE},   {"deg", 0x00B0},   {"plusmn", 0x00B1}, {"sect", 0x00A7},   {"para", 0x00B6},
        {"yen", 0x00A5},   {"laquo", 0x00AB}, {"raquo", 0x00BB},  {"shy", 0x00AD},    {"zwj", 0x200D},
        {"zwnj", 0x200C},
    };
    // A block tag becomes a space so that text from adjacent cells or lines does not run together:
    // "a<br>b" gives "a b", but "a<b>x</b>b" gives "axb".
    static const QStringList blockTags = {"br", "div", "p", "li", "ul", "ol", "tr", "td", "th", "table",
                                          "h1", "h2", "h3", "h4", "h5", "h6", "hr", "blockquote"};
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = html[i];
        if (c == u'<') {
            // Without a later ">", the "<" is literal text; with one, everything up to that ">" is
            // dropped.
            const qsizetype close = html.indexOf(u'>', i + 1);
            if (close < 0) {
                out += c; // a lone "<" is text
                continue;
            }
            QStringView tag = QStringView(html).mid(i + 1, close - i - 1).trimmed();
            const bool closing = tag.startsWith(u'/');
            if (closing)
                tag = tag.mid(1);
            qsizetype nameEnd = 0;
            // The tag name is the run of letters and digits after an optional "/", lowercased, so
            // "<BR/>" gives "br".
            while (nameEnd < tag.size() && (tag[nameEnd].isLetterOrNumber()))
                ++nameEnd;
            const QString name = tag.left(nameEnd).toString().toLower();
            if ((name == u"style" || name == u"script") && !closing) {
                // Their content is no text for the reader.
                const qsizetype endTag = html.indexOf(QStringLiteral("</") + name, close, Qt::CaseInsensitive);
                const qsizetype endClose = endTag < 0 ? -1 : html.indexOf(u'>', endTag);
                // i lands on the '>' and the loop's ++i steps past it.
                i = endClose < 0 ? n : endClose;
                continue;
            }
            if (blockTags.contains(name))
                out += u' ';
            i = close;
            continue;
        }
        if (c == u'&') {
            const qsizetype semi = html.indexOf(u';', i + 1);
            // An entity needs a non-empty name and a ';' within 12 characters of the '&': "&amp;"
            // gives '&', while "&;" or an '&' far from any ';' stays literal.
            if (semi > i + 1 && semi - i <= 12) {
                const QStringView ent = QStringView(html).mid(i + 1, semi - i - 1);
                char32_t code = 0;
                if (ent.startsWith(u'#')) {
                    bool ok = false;
                    const bool hex = ent.size() > 1 && (ent[1] == u'x' || ent[1] == u'X');
                    // "&#233;" is decimal and "&#xE9;" is hex. Zero, values past U+10FFFF and
                    // surrogate values are rejected and the text is kept. 0xA0 becomes a plain
                    // space, as the literal character does below.
                    const uint v = ent.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
                    if (ok && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                        code = v == 0xA0 ? U' ' : v;
                } else {
                    const auto it = named.constFind(ent.toString());
                    if (it != named.constEnd())
                        code = *it;
                }
                if (code) {
                    out += QString::fromUcs4(&code, 1);
                    i = semi;
                    continue;
                }
            }
            // An unresolved '&' is kept, and the loop goes on with the next character, so the
            // entity's name passes through as text.
            out += c;
            continue;
        }
        // A literal no-break space becomes a space, so that simplified() folds it with its
        // neighbours.
        out += c == QChar(0xA0) ? QChar(u' ') : c;
    }
    // HTML folds white space; a line break in the source is no line break on screen.
    return out.simplified();
}

Source readCsv(const QByteArray& bytes, const CsvOptions& options, const Progress& progress)
{
    Source src;
    QString text;
    QString error;
    int errorLine = 0;
    // A decoding failure returns at once with fatal set and, where known, the line of the first
    // bad byte.
    if (!decodeInput(bytes, options.encoding, text, src.encodingName, error, errorLine)) {
        src.fatal = error;
        src.fatalLine = errorLine;
        return src;
    }
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    int line = 1;

    // Header lines of flashcard exports stand at the very top.
    Header header;
    // Only '#' lines from the very start of the text are headers; the first other line ends them,
    // and a later row that starts with '#' is data. line keeps counting, so row numbers still
    // match the input.
    while (p < end && *p == u'#') {
        const QChar* e = p;
        while (e < end && !isLineEnd(*e))
            ++e;
        readHeaderLine(QString(p, e - p), header, src.warnings, line);
        p = skipLineEnd(e, end);
        ++line;
    }

    QChar d = options.delimiter;
    if (d.isNull() && header.separator)
        d = *header.separator;
    if (d.isNull() && options.tabByName)
        d = u'\t';
    if (d.isNull())
        d = detectDelimiter(p, end, true);
    // A quote that never closes hides everything; the parser will name its line.
    if (d.isNull())
        d = detectDelimiter(p, end, false);
    if (d.isNull()) {
        src.fatal = QStringLiteral("区切り文字 (タブ、カンマ、セミコロン) が見つかりません。--delimiter で指定してください");
        return src;
    }
    // The command-line option beats "#html:", and the default is false.
    const bool html = options.html.value_or(header.html.value_or(false));
    src.description = header.description;
    src.heights = header.heights;

    QStringList names;
    // The "#columns:" value is split on the chosen delimiter with no unquoting.
    if (!header.columnsRaw.isEmpty())
        names = header.columnsRaw.split(d);

    // Parse every row first: the column names may come from the first one.
    struct Row {
        int line;
        QStringList fields;
    };
    QList<Row> rows;
    // Only a capacity guess of one row per 24 characters; it sets no limit.
    rows.reserve(text.size() / 24 + 1);
    QString field;
    while (p < end) {
        // row.line is the line where the row starts. Line breaks inside quotes advance line, so
        // rows after a multi-line field keep their true line numbers.
        Row row{line, {}};
        for (;;) {
            field.clear();
            // A field is quoted only when its very first character is a quote; a quote later in
            // the field is literal.
            if (p < end && *p == u'"') {
                const int openLine = line;
                ++p;
                for (;;) {
                    const QChar* q = p;
                    while (q < end && *q != u'"') {
                        // Quoted line ends are counted by the same CR LF rule as skipLineEnd.
                        if (*q == u'\n' || (*q == u'\r' && (q + 1 >= end || q[1] != u'\n')))
                            ++line;
                        ++q;
                    }
                    field.append(p, q - p);
                    // An unclosed quote is fatal and is reported at the line where it opened.
                    if (q >= end) {
                        src.fatal = QStringLiteral("引用符 (\") が閉じられていません");
                        src.fatalLine = openLine;
                        return src;
                    }
                    // A doubled quote inside quotes stands for one quote: "a""b" gives a"b.
                    if (q + 1 < end && q[1] == u'"') {
                        field += u'"';
                        p = q + 2;
                        continue;
                    }
                    p = q + 1;
                    break;
                }
                // Text after the closing quote is kept, as spreadsheets do.
                const QChar* q = p;
                // Example: "ab"cd,x gives the field abcd and then x.
                while (q < end && *q != d && !isLineEnd(*q))
                    ++q;
                field.append(p, q - p);
                p = q;
            } else {
                const QChar* q = p;
                while (q < end && *q != d && !isLineEnd(*q))
                    ++q;
                field.append(p, q - p);
                p = q;
            }
            row.fields.append(field);
            // A delimiter at the end of a line yields a final empty field: "a,b," gives three
            // fields.
            if (p < end && *p == d) {
                ++p;
                continue;
            }
            break;
        }
        // A blank line in the middle becomes a row with one empty field, which is counted as blank
        // later. A trailing line end at the end of the text adds no row, because the loop stops at
        // end.
        p = skipLineEnd(p, end);
        ++line;
        rows.append(std::move(row));
        // Called after every 1000th parsed row with the count so far, and only when a callback was
        // given.
        if (progress && rows.size() % 1000 == 0)
            progress(int(rows.size()));
    }

    qsizetype first = 0;
    // With headerRow set, the first row is always skipped, but it supplies names only when
    // "#columns:" gave none.
    if (options.headerRow && !rows.isEmpty()) {
        if (names.isEmpty())
            names = rows.first().fields;
        first = 1;
    } else if (names.isEmpty() && !rows.isEmpty()) {
        // Names in the question/answer options mean the first row holds them.
        bool ok1 = true, ok2 = true;
        // Example: a question column given as a name, not a number, means the first row holds
        // names and is not a record. Empty options count as numbers here.
        if (!options.questionColumn.isEmpty())
            options.questionColumn.toInt(&ok1);
        if (!options.answerColumn.isEmpty())
            options.answerColumn.toInt(&ok2);
        if (!ok1 || !ok2) {
            names = rows.first().fields;
            first = 1;
        }
    }

    // By default the first two columns that hold note fields (not a deck or tags column).
    QList<int> plain;
    // The first two indices that are not special columns: with a deck column at index 0, question
    // and answer are indices 1 and 2.
    for (int i = 0; plain.size() < 2; ++i)
        if (!header.specialColumns.contains(i))
            plain.append(i);
    int qcol = plain[0];
    int acol = plain[1];
    // An unresolvable column is fatal and has no line number.
    if (!options.questionColumn.isEmpty() && (qcol = resolveColumn(options.questionColumn, names, error)) < 0) {
        src.fatal = error;
        return src;
    }
    if (!options.answerColumn.isEmpty() && (acol = resolveColumn(options.answerColumn, names, error)) < 0) {
        src.fatal = error;
        return src;
    }

    // stripHtml also folds white space; flattenLine only turns control characters into spaces.
    auto clean = [html](const QString& f) { return html ? stripHtml(f) : flattenLine(f); };
    src.rows.reserve(rows.size() - first);
    for (qsizetype i = first; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // A row whose fields are all white space adds to blankRows and gives no record.
        bool blank = true;
        for (const QString& f : row.fields)
            if (!f.trimmed().isEmpty()) {
                blank = false;
                break;
            }
        if (blank) {
            ++src.blankRows;
            continue;
        }
        RawRecord r;
        r.line = row.line;
        // A short row is not fatal: it stays as a record with its line and a problem, and
        // checkRows later moves it to the skipped list.
        if (qcol >= row.fields.size())
            r.problem = QStringLiteral("問題の列 (%1 列目) がありません").arg(qcol + 1);
        else if (acol >= row.fields.size())
            r.problem = QStringLiteral("解答の列 (%1 列目) がありません").arg(acol + 1);
        else {
            r.question = clean(row.fields[qcol]);
            r.answer = clean(row.fields[acol]);
        }
        src.rows.append(std::move(r));
    }
    return src;
}

} // namespace tqimport
