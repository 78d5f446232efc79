/*
 * Turns checked rows into the bytes of a question data file, reads such a file back by the same
 * line rules, and exports records as a delimited table. Rows pass through checkRows, which uses
 * recordProblem, and the records that survive go to buildDataFile. buildDataFile asks for CP932
 * first and, when another encoding was used, finds the first description or record character that
 * did not fit. readDataFile turns the file's lines back into a DataFile. exportTable quotes the
 * fields, and encodeTable refuses any encoding that would lose a character, naming that character
 * through `misfit`.
 */
#include "import/importcore.h"
#include "platform/vbtext.h"
#include <QStringDecoder>
#include <QStringEncoder>

namespace tqimport {

namespace df = tq::datafile;

// The first pass only looks for a control character other than tab; without one the text is
// returned as it is. Example: "a\r\nb" gives "a b", and a lone "\r" or "\n" becomes one blank.
QString flattenLine(const QString& text)
{
    bool needs = false;
    for (QChar c : text)
        if (c.unicode() < 0x20 && c != u'\t') {
            needs = true;
            break;
        }
    if (!needs)
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The CR is dropped so that a CR LF pair becomes one blank, not two.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // CR LF is one line break
        out += (c.unicode() < 0x20 && c != u'\t') ? QChar(u' ') : c;
    }
    return out;
}

namespace {
// Half of a UTF-16 surrogate pair without its other half is no character: written out it
// would read back as "?".
bool hasLoneSurrogate(const QString& text)
{
    // A high surrogate followed by a low one is a pair, and both are stepped over; any other
    // surrogate is lone, for example a low surrogate first.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}
} // namespace

// The checks run in order: lone surrogates in either text, then a question of only white space,
// then such an answer, then the data file's own question rule. An empty result means the pair can
// be written.
QString recordProblem(const QString& question, const QString& answer)
{
    if (hasLoneSurrogate(question) || hasLoneSurrogate(answer))
        return QStringLiteral("対になっていない UTF-16 のサロゲートがあります (文字として読めません)");
    if (question.trimmed().isEmpty())
        return QStringLiteral("問題が空です");
    if (answer.trimmed().isEmpty())
        return QStringLiteral("解答が空です");
    // A question the program would read as something else: the editor's rule, in its words.
    return df::questionProblem(question, df::Wording::Brief);
}

// Both lists are appended to, never cleared. A problem the reader already found is kept in place
// of recordProblem's, and every kept or skipped entry keeps its input line.
void checkRows(const QList<RawRecord>& rows, QList<Record>& records, QList<Diagnostic>& skipped)
{
    records.reserve(records.size() + rows.size());
    for (const RawRecord& r : rows) {
        QString why = r.problem;
        if (why.isEmpty())
            why = recordProblem(r.question, r.answer);
        if (!why.isEmpty()) {
            skipped.append({r.line, why});
            continue;
        }
        records.append({r.line, r.question, r.answer});
    }
}

namespace {

// The first character of a text that CP932 cannot hold.
QString firstMisfitChar(const QString& text)
{
    // Tries one character at a time, a surrogate pair as one unit, so a character outside the BMP
    // is reported whole. Returns "" when every character fits.
    QByteArray scratch;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, n);
        if (!platform::encodeCp932(one, scratch))
            return one;
        // Together with the loop's ++i this steps past both halves of a pair.
        i += n - 1;
    }
    return {};
}

// Example: "é" gives "U+00E9", padded to four hex digits. toUcs4 joins pairs, so U+1F600 appears
// as one code point.
QString codePoints(const QString& s)
{
    QStringList parts;
    for (char32_t u : s.toUcs4())
        parts << QStringLiteral("U+") + QString::number(uint(u), 16).toUpper().rightJustified(4, u'0');
    return parts.join(u' ');
}

} // namespace

QByteArray buildDataFile(const QString& description, const Heights& heights, const QList<Record>& records,
                         platform::Encoding* used, QString* misfit)
{
    QString text;
    // This is only a reserve: the header, the description and 40 characters for the three line
    // breaks and the heights line, plus 3 per record for its separator and CR LF.
    qsizetype size = df::kHeader.size() + description.size() + 40;
    for (const Record& r : records)
        size += r.question.size() + r.answer.size() + 3;
    text.reserve(size);
    text += df::kHeader;
    text += u"\r\n";
    // The description is flattened because it must stay on its one line.
    text += df::descriptionLine(flattenLine(description));
    text += u"\r\n";
    text += df::heightsLine(heights);
    text += u"\r\n";
    for (const Record& r : records) {
        text += df::recordLine({r.question, r.answer});
        text += u"\r\n";
    }
    platform::Encoding enc;
    // `enc` reports what was actually written; it is something other than Cp932 only when the
    // whole text did not fit CP932.
    QByteArray bytes = platform::encodeText(text, platform::Encoding::Cp932, &enc);
    if (used)
        *used = enc;
    if (misfit) {
        misfit->clear();
        // The culprit is searched for only when CP932 was given up: the description first, then
        // each record's line in order, stopping at the first. The message gives the 1-based
        // question number and its input line.
        if (enc != platform::Encoding::Cp932) {
            QByteArray scratch;
            if (!platform::encodeCp932(description, scratch)) {
                const QString c = firstMisfitChar(description);
                *misfit = QStringLiteral("説明の「%1」(%2)").arg(c, codePoints(c));
            } else {
                for (qsizetype i = 0; i < records.size(); ++i) {
                    const Record& r = records[i];
                    const QString whole = df::recordLine({r.question, r.answer});
                    if (!platform::encodeCp932(whole, scratch)) {
                        const QString c = firstMisfitChar(whole);
                        *misfit = QStringLiteral("%1 問目 (入力の %2 行) の「%3」(%4)")
                                      .arg(i + 1)
                                      .arg(r.line)
                                      .arg(c, codePoints(c));
                        break;
                    }
                }
            }
        }
    }
    return bytes;
}

platform::FileStatus readDataFile(const QString& path, DataFile& out)
{
    // `out` is reset first, so a failed read leaves an empty DataFile, and readRaw's status is
    // returned unchanged.
    out = DataFile{};
    platform::RawText raw;
    const platform::FileStatus st = platform::readRaw(path, raw);
    if (st != platform::FileStatus::Ok)
        return st;
    out.encoding = raw.encoding;
    // Without a heights line the program reads both heights as 0 and the flag as 0.
    out.heights = Heights{};
    platform::LineCursor cur(raw);
    QByteArrayView bytes;
    int lineNo = 0;
    while (cur.next(bytes)) {
        ++lineNo;
        bool ok = true;
        const QString line = raw.decode(bytes, &ok);
        // Once any line decodes with errors, lossless stays false.
        out.lossless = out.lossless && ok;
        if (line.startsWith(u'[')) {
            if (lineNo == 2) {
                out.description = df::descriptionOf(line);
                // The drill counts from a description on line 2: a record on line 1 (a file
                // made by hand) is never asked, so it is no question of the file.
                out.records.clear();
            } else if (lineNo == 3)
                out.heights = df::parseHeightsLine(line);
            else if (lineNo > 3)
                ++out.otherLines;
            continue;
        }
        if (!df::isRecord(line)) {
            if (lineNo > 3 && !line.isEmpty())
                ++out.otherLines;
            continue;
        }
        const df::Record r = df::splitRecord(line);
        // Each record keeps its line number in the file.
        out.records.append({lineNo, r.question, r.answer});
    }
    return st;
}

namespace {

QString quoted(const QString& field, QChar delimiter)
{
    // A field is quoted when it starts with "#" (it would read as a header line) or with a quote,
    // or when it holds the delimiter, a quote, CR or LF. Example: ab"c becomes "ab""c".
    bool needs = field.startsWith(u'#') || field.startsWith(u'"');
    for (QChar c : field)
        if (c == delimiter || c == u'"' || c == u'\r' || c == u'\n') {
            needs = true;
            break;
        }
    if (!needs)
        return field;
    QString out = field;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

// Gives the names that "#separator:" lines use; any other delimiter is written as itself.
QString separatorName(QChar d)
{
    switch (d.unicode()) {
    case '\t':
        return QStringLiteral("tab");
    case ',':
        return QStringLiteral("comma");
    case ';':
        return QStringLiteral("semicolon");
    case '|':
        return QStringLiteral("pipe");
    case ' ':
        return QStringLiteral("space");
    case ':':
        return QStringLiteral("colon");
    }
    return QString(d);
}

// The mark lets spreadsheets tell UTF-8 and UTF-16 from the system code page.
QByteArray encodeTable(const QString& text, InputEncoding enc, QString* misfit)
{
    // Auto and Utf8 always succeed as UTF-8 with a byte order mark, and Cp932 goes through the
    // platform encoder. The others go through Qt and a round trip; on failure the result is empty
    // and `misfit` holds the first character that did not fit.
    const char* name = nullptr;
    switch (enc) {
    case InputEncoding::Auto:
    case InputEncoding::Utf8:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case InputEncoding::Utf16LE:
        name = "UTF-16LE";
        break;
    case InputEncoding::Utf16BE:
        name = "UTF-16BE";
        break;
    case InputEncoding::Cp932: {
        QByteArray out;
        if (platform::encodeCp932(text, out))
            return out;
        if (misfit)
            *misfit = firstMisfitChar(text);
        return {};
    }
    case InputEncoding::EucJp:
        name = "EUC-JP";
        break;
    case InputEncoding::Windows1252:
        name = "windows-1252";
        break;
    case InputEncoding::Latin1:
        name = "ISO-8859-1";
        break;
    }
    QStringEncoder encoder(name, QStringConverter::Flag::Stateless);
    QByteArray out = encoder.encode(text);
    // Characters the encoding lacks come out as "?": refuse rather than lose them.
    if (encoder.hasError() || QStringDecoder(name).decode(out) != text) {
        if (misfit)
            for (qsizetype i = 0; i < text.size(); ++i) {
                // Each character, or surrogate pair, is round-tripped on its own to find the first
                // one that does not come back.
                const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
                const QString one = text.mid(i, n);
                QStringEncoder e(name, QStringConverter::Flag::Stateless);
                if (QStringDecoder(name).decode(QByteArray(e.encode(one))) != one) {
                    *misfit = one;
                    break;
                }
                i += n - 1;
            }
        return {};
    }
    // The byte order mark is added after the check, so the round trip compares only the text.
    if (enc == InputEncoding::Utf16LE)
        out.prepend("\xFF\xFE", 2);
    else if (enc == InputEncoding::Utf16BE)
        out.prepend("\xFE\xFF", 2);
    return out;
}

} // namespace

// Header lines are written only when asked for. The heights line holds question, answer and fit in
// that order, and the column names are quoted against the same delimiter as the data.
QByteArray exportTable(const DataFile& data, const ExportOptions& options, QString* misfit)
{
    const QChar d = options.delimiter;
    QString text;
    text.reserve(data.records.size() * 24 + 256);
    if (options.headerLines) {
        text += QStringLiteral("#separator:") + separatorName(d) + QStringLiteral("\r\n");
        text += u"#html:false\r\n";
        text += QStringLiteral("#columns:") + quoted(QStringLiteral("問題"), d) + d + quoted(QStringLiteral("解答"), d)
            + QStringLiteral("\r\n");
        text += QStringLiteral("#tqd-description:") + data.description + QStringLiteral("\r\n");
        text += QStringLiteral("#tqd-heights:%1,%2,%3\r\n")
                    .arg(data.heights.question)
                    .arg(data.heights.answer)
                    .arg(data.heights.fit);
    }
    for (const Record& r : data.records) {
        text += quoted(r.question, d);
        text += d;
        text += quoted(r.answer, d);
        text += u"\r\n";
    }
    return encodeTable(text, options.encoding, misfit);
}

} // namespace tqimport
