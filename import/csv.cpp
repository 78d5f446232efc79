/*
 * Reads the bytes of a delimited text file into a Source of question and answer records. readCsv
 * decodes the text and reads any '#' header lines at the top into a Header. It then picks a
 * delimiter and parses every row into a list before deciding whether the first row names the
 * columns. Question and answer columns are resolved against those names. Each chosen field is
 * cleaned by ankiFieldText and expanded into one record per cloze card where clozeCards finds any.
 * Warnings carry line numbers; a failure sets Source::fatal and returns at once.
 */
#include "import/importcore.h"
#include <QHash>

namespace tqimport {
namespace {

bool isLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

// Past one line end: CR LF, CR or LF.
const QChar* skipLineEnd(const QChar* p, const QChar* end)
{
    // CR is taken before LF, so "\r\n" is one line end, while "\n\r" stops after the LF and leaves
    // the CR to end the next line.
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
    const QChar candidates[] = {u'\t', u',', u';'};
    int lines[3] = {0, 0, 0};
    bool seen[3] = {false, false, false};
    bool inQuotes = false;
    int lineCount = 0;
    // Only the first 200 line ends are scanned, and each CR and each LF counts toward that limit.
    // Line ends inside quotes end no line, and a doubled quote toggles twice, so it leaves the
    // state unchanged.
    for (; p < end && lineCount < 200; ++p) {
        const QChar c = *p;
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
    // Credits a last line that has no line end.
    for (int i = 0; i < 3; ++i)
        lines[i] += seen[i];
    int best = -1;
    for (int i = 0; i < 3; ++i)
        if (lines[i] > 0 && (best < 0 || lines[i] > lines[best]))
            best = i;
    return best < 0 ? QChar() : candidates[best];
}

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
    // The line still holds its leading '#', so the key starts at index 1. A line without a colon
    // is skipped.
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return; // a comment
    const QString key = line.mid(1, colon - 1).trimmed().toLower();
    const QString value = line.mid(colon + 1);
    if (key == u"separator") {
        h.separator = delimiterFromName(value);
        if (!h.separator)
            warnings.append({lineNo, QStringLiteral("区切り文字「%1」がわからないので、推測します").arg(value)});
    } else if (key == u"html") {
        // Any value other than "true" stores false. Because the optional is now set, readCsv skips
        // its HTML sniffing.
        h.html = value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
    } else if (key == u"columns") {
        h.columnsRaw = value;
    } else if (key == u"notetype column" || key == u"deck column" || key == u"tags column" || key == u"guid column") {
        bool ok = false;
        const int n = value.trimmed().toInt(&ok);
        // Header numbers count from 1. All four keys feed one list of columns that are excluded
        // from the default question and answer choice, and zero, negative or non-numeric values
        // are dropped without a warning.
        if (ok && n >= 1)
            h.specialColumns.append(n - 1);
    } else if (key == u"tqd-description") {
        h.description = value;
    } else if (key == u"tqd-heights") {
        // At least two integers are required; for example, "120, 80" sets question 120 and answer
        // 80. An optional third value becomes fit 1 only when it equals 1. Fewer parts, or any
        // unreadable part, leaves heights unset and adds a warning.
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
    bool ok = false;
    // A number always wins over a name, so a column named "2" is taken as index 1, never looked up
    // by name.
    const int n = wanted.trimmed().toInt(&ok);
    if (ok) {
        if (n < 1) {
            error = QStringLiteral("列の番号は 1 から数えます: %1").arg(wanted);
            return -1;
        }
        return n - 1;
    }
    if (names.isEmpty()) {
        error = QStringLiteral("列名「%1」を使うには、先頭行が列名であること (--header) か「#columns:」行が必要です")
                    .arg(wanted);
        return -1;
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].trimmed().compare(wanted.trimmed(), Qt::CaseInsensitive) == 0)
            return int(i);
    error = QStringLiteral("列「%1」がありません (列: %2)").arg(wanted, names.join(QStringLiteral(", ")));
    return -1;
}

// Words spreadsheets and flashcard programs put above their columns.
bool looksLikeColumnNames(const QStringList& fields)
{
    static const QStringList words
        = {"question",   "answer",     "front",   "back",     "word",  "words",   "meaning",     "meanings",
           "term",       "definition", "english", "japanese", "kanji", "reading", "translation", "text",
           "expression", "vocabulary", "example", "problem",  "英語",  "日本語",  "問題",        "解答",
           "答え",       "質問",       "表",      "裏",       "単語",  "意味",    "漢字",        "読み",
           "訳",         "例文",       "語句",    "用語",     "説明",  "ことば",  "よみ",        "いみ"};
    int named = 0;
    int filled = 0;
    for (const QString& f : fields) {
        const QString t = f.trimmed();
        if (t.isEmpty())
            continue;
        ++filled;
        named += words.contains(t, Qt::CaseInsensitive);
    }
    // At least one known word is needed, and known words must make up at least half of the
    // non-empty fields. ["Front","Back","notes"] gives 2*2 >= 3, which is true; ["front","x","y"]
    // gives 2 >= 3, which is false.
    return named > 0 && named * 2 >= filled;
}

} // namespace

std::optional<QChar> delimiterFromName(const QString& value)
{
    const QString v = value.trimmed().toLower();
    // "\\t" is the two characters backslash and t.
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
    // A raw, untrimmed one-character value is taken as the delimiter itself. A quote or a line end
    // would break the parser, so neither is accepted.
    if (value.size() == 1 && value[0] != u'"' && !isLineEnd(value[0]))
        return value[0];
    return std::nullopt;
}

Source readCsv(const QByteArray& bytes, const CsvOptions& options, const Progress& progress)
{
    Source src;
    Decoded decoded = decodeInput(bytes, options.encoding);
    src.encodingName = decoded.encodingName;
    src.encodingCertain = decoded.certain;
    if (!decoded.error.isEmpty()) {
        src.fatal = decoded.error;
        src.fatalLine = decoded.errorLine;
        return src;
    }
    const QString text = std::move(decoded.text);
    QString error;
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    int line = 1;

    // Header lines of flashcard exports stand at the very top.
    Header header;
    bool flashcardExport = false;
    // Header lines are read only before the first non-'#' line. Their presence also tells
    // ankiFieldText that the file is a flashcard export.
    while (p < end && *p == u'#') {
        flashcardExport = true;
        const QChar* e = p;
        while (e < end && !isLineEnd(*e))
            ++e;
        readHeaderLine(QString(p, e - p), header, src.warnings, line);
        p = skipLineEnd(e, end);
        ++line;
    }

    // The delimiter is chosen in this order: the option, the "#separator:" line, the tab flag,
    // then detection.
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
        src.fatal
            = QStringLiteral("区切り文字 (タブ、カンマ、セミコロン) が見つかりません。--delimiter で指定してください");
        return src;
    }
    src.description = header.description;
    src.heights = header.heights;

    QStringList names;
    // "#columns:" is split by the chosen delimiter, so it must use the same one as the rows.
    if (!header.columnsRaw.isEmpty())
        names = header.columnsRaw.split(d);

    // Parse every row first: the column names may come from the first one.
    struct Row {
        int line;
        QStringList fields;
    };
    QList<Row> rows;
    // The reserve assumes roughly 24 characters per row; it only sizes the list.
    rows.reserve(text.size() / 24 + 1);
    QString field;
    while (p < end) {
        Row row{line, {}};
        for (;;) {
            field.clear();
            // A field is quoted only when its first character is a quote; a quote later in the
            // field is kept as text.
            if (p < end && *p == u'"') {
                const int openLine = line;
                ++p;
                for (;;) {
                    const QChar* q = p;
                    while (q < end && *q != u'"') {
                        // Inside quotes, an LF or a lone CR counts as one line, so "\r\n" advances
                        // line once.
                        if (*q == u'\n' || (*q == u'\r' && (q + 1 >= end || q[1] != u'\n')))
                            ++line;
                        ++q;
                    }
                    field.append(p, q - p);
                    // An unclosed quote ends the whole read, and the error names the line where
                    // the quote opened.
                    if (q >= end) {
                        src.fatal = QStringLiteral("引用符 (\") が閉じられていません");
                        src.fatalLine = openLine;
                        return src;
                    }
                    // A doubled quote stands for one literal quote and keeps the field open.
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
            // A delimiter starts another field, even at the end of a line: "a,b," gives three
            // fields, the last one empty.
            if (p < end && *p == d) {
                ++p;
                continue;
            }
            break;
        }
        p = skipLineEnd(p, end);
        ++line;
        rows.append(std::move(row));
        // Progress reports the count of parsed rows at every 1000th row.
        if (progress && rows.size() % 1000 == 0)
            progress(int(rows.size()));
    }

    qsizetype first = 0;
    // With headerRow set to true, the first row is always skipped and only gives names if
    // "#columns:" supplied none. When headerRow is unset, the row is sniffed by
    // looksLikeColumnNames.
    if (options.headerRow.value_or(false) && !rows.isEmpty()) {
        if (names.isEmpty())
            names = rows.first().fields;
        first = 1;
    } else if (!options.headerRow && names.isEmpty() && !rows.isEmpty() && looksLikeColumnNames(rows.first().fields)) {
        names = rows.first().fields;
        first = 1;
        src.headerSkipped = true;
        src.warnings.append(
            {rows.first().line,
             QStringLiteral("列名のようなので、問題にしません (問題にするには「1 行目は列名」を外すか、--no-header)")});
    } else if (names.isEmpty() && !rows.isEmpty()) {
        // Names in the question/answer options mean the first row holds them.
        bool ok1 = true, ok2 = true;
        // A column option that is not a number can only be a name, so the first row is then taken
        // as names and skipped.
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
    // Takes the first two indices not claimed by a special column; for example, special {0, 2}
    // gives question 1 and answer 3.
    for (int i = 0; plain.size() < 2; ++i)
        if (!header.specialColumns.contains(i))
            plain.append(i);
    int qcol = plain[0];
    int acol = plain[1];
    // The resolved index is assigned inside the condition; a negative result carries the error
    // text out as fatal.
    if (!options.questionColumn.isEmpty() && (qcol = resolveColumn(options.questionColumn, names, error)) < 0) {
        src.fatal = error;
        return src;
    }
    if (!options.answerColumn.isEmpty() && (acol = resolveColumn(options.answerColumn, names, error)) < 0) {
        src.fatal = error;
        return src;
    }

    int widest = 0;
    // Only the first 200 rows set the width. Columns beyond the known names get numbered
    // placeholder names.
    for (qsizetype i = 0; i < std::min<qsizetype>(rows.size(), 200); ++i)
        widest = std::max(widest, int(rows[i].fields.size()));
    src.columns = names;
    for (int i = int(src.columns.size()); i < widest; ++i)
        src.columns << QStringLiteral("%1 列目").arg(i + 1);

    // An export without a "#html:" line whose fields hold tags was written by an
    // editor that keeps HTML: shown as it is, the drill would show the tags.
    bool html = options.html.value_or(header.html.value_or(false));
    // Sniffing runs only when neither the option nor the header decided. Only the question and
    // answer fields are checked, and the scan stops at the first hit.
    if (!options.html && !header.html) {
        for (qsizetype i = first; i < rows.size() && !html; ++i)
            for (int c : {qcol, acol})
                if (c < rows[i].fields.size() && looksLikeHtml(rows[i].fields[c])) {
                    html = true;
                    src.warnings.append(
                        {rows[i].line,
                         QStringLiteral(
                             "欄に HTML のタグがあるので、HTML として読みます (そのまま読むには --no-html)")});
                    break;
                }
    }
    int sounds = 0;
    // Counts every [sound:…] that ankiFieldText drops, for the single warning at the end.
    auto clean = [&](const QString& f) {
        const FieldText t = ankiFieldText(f, html, flashcardExport, options.furiganaBase);
        sounds += t.soundDropped;
        return t.text;
    };
    src.rows.reserve(rows.size() - first);
    for (qsizetype i = first; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // A row whose fields are all whitespace is counted in blankRows and produces no record.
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
        // A row too short for either column is kept as a record with a problem, not dropped.
        if (qcol >= row.fields.size())
            r.problem = QStringLiteral("問題の列 (%1 列目) がありません").arg(qcol + 1);
        else if (acol >= row.fields.size())
            r.problem = QStringLiteral("解答の列 (%1 列目) がありません").arg(acol + 1);
        else {
            r.question = clean(row.fields[qcol]);
            r.answer = clean(row.fields[acol]);
            // A question with cloze markers is replaced by one record per card, and each record
            // keeps the row's line.
            const QList<Cloze> cards = clozeCards(r.question);
            if (!cards.isEmpty()) {
                for (const Cloze& c : cards)
                    src.rows.append(RawRecord{r.line, c.question, c.answer, {}, {}, {}, {}});
                continue;
            }
        }
        src.rows.append(std::move(r));
    }
    if (sounds > 0)
        src.warnings.append(
            {0, QStringLiteral("音声 ([sound:…]) は使えないので、%1 か所から取り除きました").arg(sounds)});
    return src;
}

} // namespace tqimport
