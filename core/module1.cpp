#include "core/module1.h"
#include "core/recordindex.h"
#include "platform/filesys.h"
#include "platform/memory.h"
#include "platform/textfile.h"
#include "platform/vbtext.h"
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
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

QString lossyFileProblem(const QString& path)
{
    return QStringLiteral("ファイル「%1」には文字として読めない部分があります。"
                          "その部分を書きかえると元に戻せなくなるため、書きこみをやめました。")
        .arg(path);
}

bool startsWithBracket(QByteArrayView line) { return !line.isEmpty() && line.front() == '['; }

bool isRecord(const RawText& raw, QByteArrayView line) { return recordindex::isRecord(line, raw.encoding); }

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

// 0 stays "not set" (the screens put their defaults there); any other height is brought
// into the range of the editor's height bars, so no drill is laid out off screen.
int heightInRange(int value, int minimum) { return value == 0 ? 0 : std::clamp(value, minimum, kHeightBarMax); }

void readHeightsLine(const QString& line, SharedState& s)
{
    s.questionHeight = heightInRange(platform::leadingNumber(QStringView(line).mid(1)), kQuestionHeightMin);
    const qsizetype star = line.indexOf(u'*');
    s.answerHeight = star < 0 ? 0 : heightInRange(platform::leadingNumber(QStringView(line).mid(star + 1)), kAnswerHeightMin);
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

    // Lines that follow each other with CR LF between them are copied as one range.
    void raw(QByteArrayView line)
    {
        if (!pieces_.empty() && pieces_.back().text < 0) {
            QByteArrayView& last = pieces_.back().raw;
            const char* gap = last.data() + last.size();
            if (gap + 2 == line.data() && gap[0] == '\r' && gap[1] == '\n') {
                last = QByteArrayView(last.data(), line.data() + line.size() - last.data());
                return;
            }
        }
        pieces_.push_back({line, -1});
    }
    void text(const QString& line)
    {
        pieces_.push_back({{}, static_cast<int>(texts_.size())});
        texts_.append(line);
    }
    // A line that becomes `line`: when it reads as that already, its bytes stay (bytes
    // that are no text included). Otherwise bytes that did not read as text would be
    // lost; unless `typed` (the user saw the line and wrote it anew), that refuses the write.
    void replace(QByteArrayView old, const QString& line, bool typed = false)
    {
        bool clean = true;
        if (source_.decode(old, &clean) == line)
            return raw(old);
        if (!clean && !typed)
            lossy_ = true;
        text(line);
    }

    // Every line ends with CR LF. False when a line that would have to be decoded and
    // written again holds bytes that are no text.
    bool bytes(QByteArray& out) const
    {
        if (lossy_)
            return false;
        Encoding used = source_.encoding;
        if (!build(used, out))
            return false;
        // A file without a mark must read back in the encoding it was written in: CP932
        // made only of half-width katakana pairs that form UTF-8 by chance, or UTF-8 whose
        // only long sequences were in a line replaced. Such a file takes the mark.
        if (used != Encoding::Utf8Bom && platform::detectEncoding(out) != used) {
            used = Encoding::Utf8Bom;
            return build(used, out);
        }
        return true;
    }

private:
    bool build(Encoding& enc, QByteArray& out) const
    {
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
        const bool transcode = enc != Encoding::Cp932 && source_.encoding == Encoding::Cp932;

        out.clear();
        out.reserve(source_.bytes.size() + 64 + static_cast<qsizetype>(pieces_.size()) * (transcode ? 2 : 0));
        if (enc == Encoding::Utf8Bom)
            out += "\xEF\xBB\xBF";
        for (const Piece& p : pieces_) {
            if (p.text >= 0) {
                out += encoded[static_cast<size_t>(p.text)];
            } else if (transcode) {
                bool clean = true;
                out += source_.decode(p.raw, &clean).toUtf8();
                if (!clean)
                    return false;
            } else {
                out += p.raw;
            }
            out += "\r\n";
        }
        if (pieces_.empty())
            out += "\r\n";
        return true;
    }

    struct Piece {
        QByteArrayView raw;
        int text;
    };
    const RawText& source_;
    std::vector<Piece> pieces_;
    QStringList texts_;
    bool lossy_ = false;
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
    const int op = s.dataFileOp;
    if (op != 1 && op != 2) {
        // Only whether the file can be read.
        int fd = -1;
        struct stat info {};
        const FileStatus st = platform::openForReading(s.dataFilePath, fd, info);
        if (fd >= 0)
            ::close(fd);
        if (st != FileStatus::Ok) {
            s.lastFileProblem = platform::describeFileProblem(st, s.dataFilePath);
            return false;
        }
        s.lastFileProblem.clear();
        return true;
    }
    recordindex::Reader file(s.dataFilePath);
    if (file.status() != FileStatus::Ok) {
        s.lastFileProblem = platform::describeFileProblem(file.status(), s.dataFilePath);
        return false;
    }
    s.lastFileProblem.clear();
    const recordindex::Index& index = file.index();

    if (op == 1) {
        // As a reading from line 1 counts: a description line on line 2 starts the count
        // again, so only a record on line 1 is left out then.
        if (index.line2 && startsWithBracket(*index.line2)) {
            s.questionText = innerText(file.decode(*index.line2));
            s.questionCount = file.records() - (index.line1IsRecord ? 1 : 0);
        } else {
            s.questionCount += file.records();
        }
        if (index.line3 && startsWithBracket(*index.line3))
            readHeightsLine(file.decode(*index.line3), s);
        return true;
    }

    QString record;
    if (!file.record(s.currentQuestion, record)) {
        if (file.status() != FileStatus::Ok) {
            s.lastFileProblem = platform::describeFileProblem(file.status(), s.dataFilePath);
            return false;
        }
        return true;
    }
    const qsizetype star = record.indexOf(u'*');
    s.questionText = record.left(star);
    s.answerText = record.mid(star + 1);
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
    // NUL is in no text: such a file is something else named like a data file, and its
    // bytes are not ours to rewrite (line ends included).
    if (raw.bytes.contains('\0')) {
        s.lastFileProblem = QStringLiteral("ファイル「%1」は文字のファイルではないため、書きこみをやめました。").arg(s.dataFilePath);
        return false;
    }

    const QString description = u'[' + s.chosenAnswer + u']';
    const QString heights = u'[' + platform::signSpaced(s.questionHeight) + u'*' + platform::signSpaced(s.answerHeight)
                          + u']' + platform::signSpaced(s.fitToPicture);
    const QString record = s.questionText + u'*' + s.answerText;

    Rewrite out(raw);
    platform::LineCursor cursor(raw);
    QByteArrayView line;
    int lineNumber = 0;
    int recordNumber = 0;
    bool appended = false;
    // A file without records takes the new one after its heights line.
    auto appendPlaceholder = [&] {
        if (op == 4 && !appended) {
            out.text(kPlaceholderRecord);
            appended = true;
        }
    };
    while (cursor.next(line)) {
        ++lineNumber;
        const bool isRec = isRecord(raw, line);
        // Lines 1 to 3 are the header, description and heights lines after a rewrite. A
        // record there (a file made by hand without them) keeps its place among the
        // records, as counting numbered it: the missing lines go in before it, once.
        if (lineNumber <= 3 && isRec) {
            if (lineNumber == 1)
                out.text(kDataFileHeader);
            if (lineNumber <= 2)
                out.text(description);
            out.text(heights);
            lineNumber = 3;
            if (s.questionCount == 0)
                appendPlaceholder();
        } else if (lineNumber == 2 || lineNumber == 3) {
            out.replace(line, lineNumber == 2 ? description : heights);
            if (lineNumber == 3 && s.questionCount == 0)
                appendPlaceholder();
            continue;
        }
        if (!isRec) {
            out.raw(line);
            continue;
        }
        if (++recordNumber == s.currentQuestion)
            out.replace(line, record, true);
        else
            out.raw(line);
        if (recordNumber == s.questionCount)
            appendPlaceholder();
    }
    if (s.questionCount == 0 && lineNumber > 0)
        appendPlaceholder();

    QByteArray bytes;
    if (!out.bytes(bytes)) {
        s.lastFileProblem = lossyFileProblem(s.dataFilePath);
        return false;
    }
    if (!writeFile(s.dataFilePath, bytes, s))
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
                QString record = raw.decode(line);
                const qsizetype star = record.indexOf(u'*');
                if (star >= 0) {
                    s.currentQuestion = platform::leadingNumber(QStringView(record).mid(star + 1));
                    if (s.currentQuestion < 1 || s.currentQuestion > s.questionCount)
                        s.currentQuestion = 1;
                    record.truncate(star); // in place: a million questions' record is six megabytes
                } else {
                    s.currentQuestion = 1;
                }
                s.progressString = std::move(record);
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

    // No record yet (or no grade file to look in): a fresh one in memory, "000" per
    // question, filled into the string's own memory when it has the size already (with a
    // million questions it is six megabytes, and the drill asks twice as it starts).
    s.dataFileOp = 1;
    s.currentQuestion = 1;
    const bool counted = readdata();
    const qsizetype length = 3 * qsizetype(std::max(0, s.questionCount));
    if (s.progressString.size() != length || !s.progressString.isDetached()) {
        s.progressString = QString(length, Qt::Uninitialized);
        platform::populate(s.progressString.data(), size_t(length) * sizeof(QChar));
    }
    s.progressString.fill(u'0');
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
    QByteArray bytes;
    if (!out.bytes(bytes)) {
        s.lastFileProblem = lossyFileProblem(s.gradeFilePath);
        return false;
    }
    return writeFile(s.gradeFilePath, bytes, s);
}

} // namespace tq
