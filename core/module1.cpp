#include "core/module1.h"
#include "platform/filesys.h"
#include "platform/textfile.h"
#include "platform/vbtext.h"
#include <QStringList>
#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace tq {
namespace {
SharedState g_state;
}

SharedState& shared() { return g_state; }
void resetSharedState() { g_state = SharedState{}; }

bool fileexists(const QString& path) { return platform::fileexists(path); }

namespace {

using platform::Encoding;
using platform::FileStatus;
using platform::RawText;

const QString kDataFileHeader = QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]");
const QString kPlaceholderRecord = QStringLiteral("    *    ");

// Which CP932 byte sequences glibc's converter accepts, so that a whole file can be
// checked for bad bytes without converting it. Built once from the converter itself.
class Cp932Validity {
public:
    static const Cp932Validity& get()
    {
        static const Cp932Validity table;
        return table;
    }

    bool clean(QByteArrayView bytes) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const qsizetype n = bytes.size();
        for (qsizetype i = 0; i < n;) {
            const unsigned c = p[i];
            if (single_[c]) {
                ++i;
            } else if (i + 1 < n && pair_[c << 8 | p[i + 1]]) {
                i += 2;
            } else {
                return false;
            }
        }
        return true;
    }

private:
    Cp932Validity()
    {
        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        auto oneChar = [&](const char* in, size_t n) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char* ip = const_cast<char*>(in);
            size_t il = n;
            char out[16];
            char* op = out;
            size_t ol = sizeof out;
            return iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 && ol == sizeof out - 2;
        };
        for (unsigned c = 0; c < 0x100; ++c) {
            const char one = static_cast<char>(c);
            single_[c] = c < 0x80 || oneChar(&one, 1);
            if (single_[c])
                continue;
            for (unsigned t = 0; t < 0x100; ++t) {
                const char two[2] = {static_cast<char>(c), static_cast<char>(t)};
                pair_[c << 8 | t] = oneChar(two, 2);
            }
        }
        iconv_close(cd);
    }

    std::array<bool, 256> single_{};
    std::bitset<65536> pair_;
};

// A file with bytes that are not valid in its encoding was shown with replacement
// characters; writing it back would destroy those bytes for good.
bool readsCleanly(const RawText& raw)
{
    const QByteArrayView body = QByteArrayView(raw.bytes).sliced(raw.bodyStart);
    if (raw.encoding == Encoding::Cp932)
        return Cp932Validity::get().clean(body);
    return platform::isValidUtf8(body);
}

QString lossyFileProblem(const QString& path)
{
    return QStringLiteral("ファイル「%1」には文字として読めない部分があります。"
                          "書きかえると元に戻せなくなるため、書きこみをやめました。")
        .arg(path);
}

bool startsWithBracket(QByteArrayView line) { return !line.isEmpty() && line.front() == '['; }

qsizetype codePoints(const QString& s)
{
    return s.size() - std::count_if(s.begin(), s.end(), [](QChar c) { return c.isLowSurrogate(); });
}

// The shared record rule. Only the first byte can be "[" (a line never starts with a trail
// byte) and "*" is never a trail byte, so bytes suffice; characters are counted only for
// lines short enough to hold fewer than three (no character takes more than four bytes).
bool isRecord(const RawText& raw, QByteArrayView line)
{
    if (line.size() < 3 || line.front() == '[')
        return false;
    if (!std::memchr(line.data(), '*', static_cast<size_t>(line.size())))
        return false;
    return line.size() >= 12 || codePoints(raw.decode(line)) >= 3;
}

// The line without its first and last character ("[description]" -> "description").
QString innerText(const QString& line)
{
    if (line.size() < 2)
        return {};
    qsizetype last = line.size() - 1;
    if (line.at(last).isLowSurrogate() && line.at(last - 1).isHighSurrogate())
        --last;
    return line.mid(1, std::max<qsizetype>(0, last - 1));
}

void readHeightsLine(const QString& line, SharedState& s)
{
    s.questionHeight = platform::leadingNumber(QStringView(line).mid(1));
    const qsizetype star = line.indexOf(u'*');
    s.answerHeight = star < 0 ? 0 : platform::leadingNumber(QStringView(line).mid(star + 1));
    const qsizetype bracket = line.indexOf(u']');
    const int flag = bracket < 0 ? 0 : platform::leadingNumber(QStringView(line).mid(bracket + 1));
    s.fitToPicture = flag == 1 ? 1 : 0;
}

// A new version of a file, line by line: untouched lines stay the bytes they were, new
// lines are encoded in the file's encoding. A CP932 file that a new line does not fit in
// becomes UTF-8 with a byte order mark as a whole, so no character is ever lost.
class Rewrite {
public:
    explicit Rewrite(const RawText& source) : source_(source) {}

    void raw(QByteArrayView line) { pieces_.push_back({line, -1}); }
    void text(const QString& line)
    {
        pieces_.push_back({{}, static_cast<int>(texts_.size())});
        texts_.append(line);
    }

    // Every line ends with CR LF.
    QByteArray bytes() const
    {
        QByteArray out = build(false);
        // The half-width katakana pairs that are also valid UTF-8 ("ﾃ､" = "ä") would read
        // back as UTF-8 once no other byte says CP932: such a file becomes UTF-8 as a whole.
        if (source_.encoding == Encoding::Cp932 && !out.startsWith("\xEF\xBB\xBF")
            && platform::detectEncoding(out) != Encoding::Cp932)
            out = build(true);
        return out;
    }

private:
    QByteArray build(bool toUtf8) const
    {
        Encoding enc = toUtf8 ? Encoding::Utf8Bom : source_.encoding;
        std::vector<QByteArray> encoded;
        encoded.reserve(texts_.size());
        if (enc == Encoding::Cp932) {
            for (const QString& t : texts_) {
                QByteArray b;
                if (!platform::encodeCp932(t, b)) {
                    enc = Encoding::Utf8Bom;
                    encoded.clear();
                    break;
                }
                encoded.push_back(std::move(b));
            }
        }
        if (enc != Encoding::Cp932)
            for (const QString& t : texts_)
                encoded.push_back(t.toUtf8());
        const bool transcode = enc != source_.encoding && source_.encoding == Encoding::Cp932;

        QByteArray out;
        out.reserve(source_.bytes.size() + 64 + static_cast<qsizetype>(pieces_.size()) * (transcode ? 2 : 0));
        if (enc == Encoding::Utf8Bom)
            out += "\xEF\xBB\xBF";
        for (const Piece& p : pieces_) {
            if (p.text >= 0)
                out += encoded[static_cast<size_t>(p.text)];
            else if (transcode)
                out += source_.decode(p.raw).toUtf8();
            else
                out += p.raw;
            out += "\r\n";
        }
        if (pieces_.empty())
            out += "\r\n";
        return out;
    }

    struct Piece {
        QByteArrayView raw;
        int text;
    };
    const RawText& source_;
    std::vector<Piece> pieces_;
    QStringList texts_;
};

bool readFile(const QString& path, RawText& raw, SharedState& s)
{
    const FileStatus st = platform::readRaw(path, raw);
    if (st != FileStatus::Ok) {
        s.lastFileProblem = platform::describeFileProblem(st, path);
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes, SharedState& s)
{
    QString error;
    if (platform::writeBytesAtomic(path, bytes, &error) != FileStatus::Ok) {
        s.lastFileProblem = error;
        return false;
    }
    s.lastFileProblem.clear();
    return true;
}

// The key of a data file's progress record: its name as the folder lists it.
QString progressKey(const QString& dataFilePath) { return u'[' + platform::nameOnDisk(dataFilePath) + u']'; }

} // namespace

bool readdata()
{
    SharedState& s = shared();
    RawText raw;
    if (!readFile(s.dataFilePath, raw, s))
        return false;
    s.lastFileProblem.clear();
    const int op = s.dataFileOp;
    if (op != 1 && op != 2)
        return true;

    platform::LineCursor cursor(raw);
    QByteArrayView line;
    int lineNumber = 0;
    int recordNumber = 0;
    while (cursor.next(line)) {
        ++lineNumber;
        if (startsWithBracket(line)) {
            if (op == 1 && lineNumber == 2) {
                s.questionText = innerText(raw.decode(line));
                s.questionCount = 0;
            } else if (op == 1 && lineNumber == 3) {
                readHeightsLine(raw.decode(line), s);
            }
            continue;
        }
        if (!isRecord(raw, line))
            continue;
        ++recordNumber;
        if (op == 1) {
            ++s.questionCount;
            continue;
        }
        if (recordNumber == s.currentQuestion) {
            const QString record = raw.decode(line);
            const qsizetype star = record.indexOf(u'*');
            s.questionText = record.left(star);
            s.answerText = record.mid(star + 1);
            return true;
        }
    }
    return true;
}

bool writedata()
{
    SharedState& s = shared();
    const int op = s.dataFileOp;
    if (op != 3 && op != 4)
        return true;
    RawText raw;
    if (!readFile(s.dataFilePath, raw, s))
        return false;
    if (!readsCleanly(raw)) {
        s.lastFileProblem = lossyFileProblem(s.dataFilePath);
        return false;
    }

    const QString description = u'[' + s.chosenAnswer + u']';
    const QString heights = u'[' + platform::signSpaced(s.questionHeight) + u'*' + platform::signSpaced(s.answerHeight) + u']';
    const QString heightsWithFlag = heights + platform::signSpaced(s.fitToPicture);
    const QString record = s.questionText + u'*' + s.answerText;

    Rewrite out(raw);
    platform::LineCursor cursor(raw);
    QByteArrayView line;
    int lineNumber = 0;
    int recordNumber = 0;
    bool appended = false;
    while (cursor.next(line)) {
        ++lineNumber;
        if (!isRecord(raw, line)) {
            if (lineNumber == 2)
                out.text(description);
            else if (lineNumber == 3)
                out.text(heightsWithFlag);
            else
                out.raw(line);
        } else {
            // Lines 2 and 3 are always the description and heights lines after a rewrite,
            // even in a file that held records there; they take no record number (so the
            // record being edited never lands on them).
            const QString* replacement = nullptr;
            if (lineNumber == 2)
                replacement = &description;
            else if (lineNumber == 3)
                replacement = &heights;
            else if (++recordNumber == s.currentQuestion)
                replacement = &record;
            if (replacement)
                out.text(*replacement);
            else
                out.raw(line);
        }
        if (op == 4 && !appended && recordNumber == s.questionCount) {
            out.text(kPlaceholderRecord);
            appended = true;
        }
    }

    if (!writeFile(s.dataFilePath, out.bytes(), s))
        return false;
    if (appended)
        ++s.questionCount;
    return true;
}

bool writeNewDataFile(const QString& path, const QString& description, int questionHeight, int answerHeight,
                      const QString& question, const QString& answer)
{
    SharedState& s = shared();
    const QString text = kDataFileHeader + u'\r' + u'[' + description + u']' + u'\r' + u'['
                       + platform::signSpaced(questionHeight) + u'*' + platform::signSpaced(answerHeight) + u']'
                       + u'\r' + question + u'*' + answer + QStringLiteral("\r\n");
    QString error;
    if (platform::writeTextAtomic(path, text, Encoding::Cp932, nullptr, &error) != FileStatus::Ok) {
        s.lastFileProblem = error;
        return false;
    }
    s.lastFileProblem.clear();
    return true;
}

bool readprogress()
{
    SharedState& s = shared();
    const QString key = progressKey(s.dataFilePath);
    RawText raw;
    QString gradeProblem;
    if (readFile(s.gradeFilePath, raw, s)) {
        platform::LineCursor cursor(raw);
        QByteArrayView line;
        bool afterKey = false;
        while (cursor.next(line)) {
            if (afterKey) {
                const QString record = raw.decode(line);
                const qsizetype star = record.indexOf(u'*');
                if (star >= 0) {
                    s.progressString = record.left(star);
                    s.currentQuestion = platform::leadingNumber(QStringView(record).mid(star + 1));
                    if (s.currentQuestion < 1 || s.currentQuestion > s.questionCount)
                        s.currentQuestion = 1;
                } else {
                    s.progressString = record;
                    s.currentQuestion = 1;
                }
                s.lastFileProblem.clear();
                return true;
            }
            if (startsWithBracket(line) && raw.decode(line) == key)
                afterKey = true;
        }
        if (afterKey) {
            // The key was the last line: the marker stays, and the drill screen replaces a
            // progress string that does not fit the data file.
            s.progressString = QStringLiteral("1");
            s.lastFileProblem.clear();
            return true;
        }
    } else {
        gradeProblem = s.lastFileProblem;
    }

    // No record yet (or no grade file to look in): a fresh one in memory.
    s.progressString.clear();
    s.dataFileOp = 1;
    s.currentQuestion = 1;
    const bool counted = readdata();
    s.progressString = QStringLiteral("000").repeated(std::max(0, s.questionCount));
    if (!gradeProblem.isEmpty()) {
        s.lastFileProblem = gradeProblem;
        return false;
    }
    return counted;
}

bool writeprogress()
{
    SharedState& s = shared();
    if (s.gradeFileOp != 2)
        return true;
    const QString key = progressKey(s.dataFilePath);
    RawText raw;
    // A grade file is only ever created by the registration; a missing one is not made up here.
    if (!readFile(s.gradeFilePath, raw, s))
        return false;
    if (!readsCleanly(raw)) {
        s.lastFileProblem = lossyFileProblem(s.gradeFilePath);
        return false;
    }

    Rewrite out(raw);
    platform::LineCursor cursor(raw);
    QByteArrayView line;
    bool found = false;
    bool skip = false;
    while (cursor.next(line)) {
        if (!(startsWithBracket(line) && raw.decode(line) == key)) {
            if (!skip)
                out.raw(line);
            skip = false;
            continue;
        }
        // The line after a key is its record line, whatever it holds: it is replaced.
        found = true;
        out.raw(line);
        out.text(s.progressString + u'*' + platform::signSpaced(s.currentQuestion));
        skip = true;
    }
    if (!found) {
        out.text(key);
        out.text(s.progressString);
    }
    return writeFile(s.gradeFilePath, out.bytes(), s);
}

} // namespace tq
