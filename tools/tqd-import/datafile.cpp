/*
 * Handles the encodings, the checks and the data-file text layout for the import tool.
 * parseEncodingName and decodeInput turn input bytes into text, reporting the line of the first
 * byte that cannot be decoded. unsafeNameReason, recordProblem and checkRows decide which names
 * and records are refused, and why. buildDataFile writes records as a header line, a bracketed
 * description, a bracketed heights line and "question*answer" lines, asking for CP932 and naming
 * the first character that does not fit when another encoding is used. readDataFile reads that
 * layout back, and exportTable writes records as a UTF-8 table whose '#' lines readCsv reads.
 */
#include "importcore.h"
#include "platform/vbtext.h"
#include <QStringDecoder>

namespace tqimport {

std::optional<InputEncoding> parseEncodingName(const QString& name)
{
    // Dashes and underscores are removed and case ignored, so "Shift_JIS", "shift-jis" and "SJIS"
    // all give Cp932. A bare "utf16" means little-endian. An unknown name gives nullopt.
    const QString n = name.trimmed().toLower().remove(u'-').remove(u'_');
    if (n.isEmpty() || n == u"auto")
        return InputEncoding::Auto;
    if (n == u"utf8")
        return InputEncoding::Utf8;
    if (n == u"cp932" || n == u"sjis" || n == u"shiftjis" || n == u"ms932" || n == u"windows31j")
        return InputEncoding::Cp932;
    if (n == u"utf16" || n == u"utf16le")
        return InputEncoding::Utf16LE;
    if (n == u"utf16be")
        return InputEncoding::Utf16BE;
    if (n == u"latin1" || n == u"iso88591")
        return InputEncoding::Latin1;
    return std::nullopt;
}

namespace {

// 1-based line of a position in decoded text (CR LF, CR and LF each end a line).
int lineOf(const QString& text, qsizetype pos)
{
    int line = 1;
    for (qsizetype i = 0; i < pos && i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
            ++line;
    }
    return line;
}

// Same for raw bytes in an ASCII-compatible encoding.
int lineOfBytes(QByteArrayView bytes, qsizetype pos)
{
    int line = 1;
    for (qsizetype i = 0; i < pos && i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// First byte offset where UTF-8 goes wrong.
qsizetype firstBadUtf8(QByteArrayView b)
{
    // The chunk length comes from the lead byte: 0xF0 and up is 4, 0xE0 is 3, 0xC0 is 2, anything
    // else 1. Each chunk, cut short at the end of the buffer, goes to platform::isValidUtf8, and
    // the first one it rejects is returned. Example: "ab\xE3\x81" checks a two-byte chunk at index
    // 2. The size is returned when no chunk is rejected.
    for (qsizetype i = 0; i < b.size();) {
        qsizetype len = 1;
        const auto c = static_cast<unsigned char>(b[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        if (!platform::isValidUtf8(b.sliced(i, std::min(len, b.size() - i))))
            return i;
        i += len;
    }
    return b.size();
}

bool decodeUtf16(QByteArrayView bytes, QStringConverter::Encoding enc, QString& text)
{
    // An odd byte count would leave half a code unit, so it is refused before decoding.
    if (bytes.size() % 2 != 0)
        return false;
    // The stateless decoder takes the whole buffer in one call, and hasError reports any invalid
    // sequence in it.
    QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
    text = dec.decode(bytes);
    return !dec.hasError();
}

} // namespace

bool decodeInput(const QByteArray& bytes, InputEncoding enc, QString& text, QString& encodingName, QString& error,
                 int& errorLine)
{
    error.clear();
    errorLine = 0;
    QByteArrayView body(bytes);
    // A byte-order mark decides first; otherwise platform::detectEncoding picks between CP932 and
    // UTF-8, and anything it does not call CP932 is read as UTF-8. Latin-1 is never chosen
    // automatically.
    if (enc == InputEncoding::Auto) {
        if (body.startsWith("\xFF\xFE"))
            enc = InputEncoding::Utf16LE;
        else if (body.startsWith("\xFE\xFF"))
            enc = InputEncoding::Utf16BE;
        else if (platform::detectEncoding(body) == platform::Encoding::Cp932)
            enc = InputEncoding::Cp932;
        else
            enc = InputEncoding::Utf8;
    }
    switch (enc) {
    case InputEncoding::Utf16LE:
    case InputEncoding::Utf16BE: {
        const bool le = enc == InputEncoding::Utf16LE;
        encodingName = le ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE");
        // The mark is removed only when it matches the chosen byte order; with utf-16le chosen, a
        // leading FE FF stays and is decoded as text.
        if (body.startsWith(le ? "\xFF\xFE" : "\xFE\xFF"))
            body = body.sliced(2);
        if (!decodeUtf16(body, le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, text)) {
            error = QStringLiteral("%1 として読めないバイトがあります").arg(encodingName);
            return false;
        }
        break;
    }
    case InputEncoding::Utf8:
        encodingName = QStringLiteral("UTF-8");
        if (body.startsWith("\xEF\xBB\xBF")) {
            body = body.sliced(3);
            encodingName = QStringLiteral("UTF-8 (BOM)");
        }
        if (!platform::isValidUtf8(body)) {
            // The line is counted in raw bytes, which holds for UTF-8 because its line-end bytes
            // are plain ASCII.
            errorLine = lineOfBytes(body, firstBadUtf8(body));
            error = QStringLiteral("UTF-8 として読めないバイトがあります");
            return false;
        }
        text = QString::fromUtf8(body);
        break;
    case InputEncoding::Cp932: {
        encodingName = QStringLiteral("CP932");
        bool clean = true;
        text = platform::decodeCp932(body, &clean);
        if (!clean) {
            // Bad CP932 bytes show up as U+FFFD in the decoded text, and the first one gives the
            // reported line.
            errorLine = lineOf(text, text.indexOf(QChar(0xFFFD)));
            error = QStringLiteral("CP932 (シフトJIS) として読めないバイトがあります");
            return false;
        }
        break;
    }
    case InputEncoding::Latin1:
        encodingName = QStringLiteral("Latin-1");
        text = QString::fromLatin1(body);
        break;
    // Auto was replaced above, so this case only completes the switch.
    case InputEncoding::Auto:
        break;
    }
    // An unmarked UTF-16 file looks like text with a NUL after every letter.
    if (text.contains(QChar(0))) {
        errorLine = lineOf(text, text.indexOf(QChar(0)));
        error = QStringLiteral("NUL 文字があります (BOM のない UTF-16 なら --encoding utf-16le を指定してください)");
        return false;
    }
    return true;
}

QString unsafeNameReason(const QString& name)
{
    // An empty result means the name is accepted; otherwise the reason is returned as text to show
    // the user.
    if (name.isEmpty())
        return QStringLiteral("名前が空です");
    // ".." is refused anywhere in the name, so "a..b" is refused too.
    if (name.contains(u"..") || name == u".")
        return QStringLiteral("「..」や「.」は使えません");
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("制御文字は使えません");
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            return QStringLiteral("「%1」は使えません (\\ / : * ? \" < > | はファイル名に使えません)").arg(c);
    }
    if (name.endsWith(u' ') || name.endsWith(u'.'))
        return QStringLiteral("空白や「.」で終わる名前は使えません");
    // Device names that Windows reserves whatever the extension.
    static const QStringList reserved = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5",
                                         "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4",
                                         "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    // Only the part before the first dot is compared, trimmed and in any case, so "con.txt" and
    // "NUL .tqd" are both refused.
    if (reserved.contains(platform::nameBeforeFirstDot(name).trimmed(), Qt::CaseInsensitive))
        return QStringLiteral("装置名 (CON, NUL など) は使えません");
    return {};
}

QString flattenLine(const QString& text)
{
    // The fast path returns the text unchanged when it holds no control character other than tab.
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
        // CR LF becomes one space and any other control character becomes a space; tabs stay.
        // "a\r\nb" gives "a b".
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
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A valid pair is stepped over whole; any other surrogate is a lone half.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}
} // namespace

QString recordProblem(const QString& question, const QString& answer)
{
    // The checks run in this order, so a record with a lone surrogate is reported for that even
    // when it is also empty.
    if (hasLoneSurrogate(question) || hasLoneSurrogate(answer))
        return QStringLiteral("対になっていない UTF-16 のサロゲートがあります (文字として読めません)");
    if (question.trimmed().isEmpty())
        return QStringLiteral("問題が空です");
    if (answer.trimmed().isEmpty())
        return QStringLiteral("解答が空です");
    // readDataFile treats any line that starts with '[' as a bracketed line, not a record.
    if (question.startsWith(u'['))
        return QStringLiteral("問題が「[」で始まっています");
    // readDataFile splits at the first '*', so the question may not hold one, while the answer
    // may.
    if (question.contains(u'*'))
        return QStringLiteral("問題に「*」があります (問題と解答はこの記号で分けられます)");
    return {};
}

void checkRows(const QList<RawRecord>& rows, QList<Record>& records, QList<Diagnostic>& skipped)
{
    // Appends to records and skipped without clearing them, so several inputs can be collected
    // into one list.
    records.reserve(records.size() + rows.size());
    for (const RawRecord& r : rows) {
        // A problem set by the reader, such as a missing column, wins over the checks in
        // recordProblem.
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

QString heightsLine(const Heights& h)
{
    return u'[' + platform::signSpaced(h.question) + u'*' + platform::signSpaced(h.answer) + u']'
        + platform::signSpaced(h.fit);
}

// The first character of a text that CP932 cannot hold.
QString firstMisfitChar(const QString& text)
{
    QByteArray scratch;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is tested as one character, so a character outside the BMP is reported
        // whole.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, n);
        if (!platform::encodeCp932(one, scratch))
            return one;
        i += n - 1;
    }
    return {};
}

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
    // Only a capacity guess: 3 per record for the '*' and CR LF, and 40 for the brackets and the
    // heights line.
    qsizetype size = kDataFileHeader.size() + description.size() + 40;
    for (const Record& r : records)
        size += r.question.size() + r.answer.size() + 3;
    text.reserve(size);
    text += kDataFileHeader;
    text += u"\r\n[";
    text += flattenLine(description);
    text += u"]\r\n";
    text += heightsLine(heights);
    text += u"\r\n";
    for (const Record& r : records) {
        text += r.question;
        text += u'*';
        text += r.answer;
        text += u"\r\n";
    }
    platform::Encoding enc;
    // CP932 is asked for, and enc reports the encoding that encodeText actually used.
    QByteArray bytes = platform::encodeText(text, platform::Encoding::Cp932, &enc);
    if (used)
        *used = enc;
    // misfit is only filled in when the encoding is not CP932. The description is checked first,
    // then each record as its whole written line; the first failure is named with its 1-based
    // record number and its input line.
    if (misfit) {
        misfit->clear();
        if (enc != platform::Encoding::Cp932) {
            QByteArray scratch;
            if (!platform::encodeCp932(description, scratch)) {
                const QString c = firstMisfitChar(description);
                *misfit = QStringLiteral("説明の「%1」(%2)").arg(c, codePoints(c));
            } else {
                for (qsizetype i = 0; i < records.size(); ++i) {
                    const Record& r = records[i];
                    const QString whole = r.question + u'*' + r.answer;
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
    // Reset first, so that a failed read returns a DataFile holding nothing from an earlier call.
    out = DataFile{};
    platform::RawText raw;
    const platform::FileStatus st = platform::readRaw(path, raw);
    if (st != platform::FileStatus::Ok)
        return st;
    out.encoding = raw.encoding;
    // Without a heights line the program reads both heights as 0 and the flag as 0.
    out.heights = Heights{0, 0, 0};
    platform::LineCursor cur(raw);
    QByteArrayView bytes;
    int lineNo = 0;
    while (cur.next(bytes)) {
        ++lineNo;
        bool ok = true;
        const QString line = raw.decode(bytes, &ok);
        out.lossless = out.lossless && ok;
        if (line.startsWith(u'[')) {
            if (lineNo == 2) {
                // The first and last characters are dropped, on the assumption that the line ends
                // with ']'.
                out.description = line.size() < 2 ? QString() : line.mid(1, line.size() - 2);
            } else if (lineNo == 3) {
                out.heights.question = platform::leadingNumber(QStringView(line).mid(1));
                const qsizetype star = line.indexOf(u'*');
                out.heights.answer = star < 0 ? 0 : platform::leadingNumber(QStringView(line).mid(star + 1));
                const qsizetype close = line.indexOf(u']');
                const int fit = close < 0 ? 0 : platform::leadingNumber(QStringView(line).mid(close + 1));
                out.heights.fit = fit == 1 ? 1 : 0;
            } else if (lineNo > 3) {
                ++out.otherLines;
            }
            continue;
        }
        const qsizetype star = line.indexOf(u'*');
        if (line.size() < 3 || star < 0) {
            if (lineNo > 3 && !line.isEmpty())
                ++out.otherLines;
            continue;
        }
        // The split is at the first '*', so any later stars belong to the answer.
        out.records.append({lineNo, line.left(star), line.mid(star + 1)});
    }
    return st;
}

namespace {

QString quoted(const QString& field, QChar delimiter)
{
    // A field is quoted when it starts with '#', which readCsv would read as a header line at the
    // top, or with a quote, or when it holds the delimiter, a quote, CR or LF. Quotes are doubled:
    // a"b gives "a""b".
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

QString separatorName(QChar d)
{
    // These names are the ones delimiterFromName accepts, so "#separator:" reads back; any other
    // character is written as itself.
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

} // namespace

QByteArray exportTable(const DataFile& data, const ExportOptions& options)
{
    const QChar d = options.delimiter;
    QString text;
    text.reserve(data.records.size() * 24 + 256);
    // These are the keys that readHeaderLine reads, so the description and heights survive being
    // imported again.
    if (options.headerLines) {
        text += QStringLiteral("#separator:") + separatorName(d) + QStringLiteral("\r\n");
        text += u"#html:false\r\n";
        text += QStringLiteral("#columns:") + quoted(QStringLiteral("問題"), d) + d + quoted(QStringLiteral("解答"), d) + QStringLiteral("\r\n");
        text += QStringLiteral("#tqd-description:") + data.description + QStringLiteral("\r\n");
        // Written as three numbers joined by commas, the form the tqd-heights branch of
        // readHeaderLine parses.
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
    // The mark lets spreadsheets tell UTF-8 from the system code page.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace tqimport
