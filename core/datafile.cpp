/*
 * Reads and writes question data files, sorting each line into a record or a bracketed line,
 * parsing and printing the description and heights lines, and splitting records at the first "*";
 * count, fetch, rewrite and create all share these rules. count and fetch open the file through
 * recordindex::Reader and decode only the lines they need. rewrite reads the whole raw text, walks
 * it with platform::LineCursor and hands each line to detail::LineRewrite, unchanged or replaced,
 * so lines the change does not touch keep their bytes. create builds a new file's text as one
 * string and writes it in CP932.
 */
#include "core/datafile.h"
#include "core/linerewrite.h"
#include "core/recordindex.h"
#include "platform/filesys.h"
#include "platform/vbtext.h"
#include <algorithm>
#include <cstring>

namespace tq::datafile {

namespace {

using platform::Encoding;
using platform::FileStatus;
using platform::RawText;

// The blank record that rewrite appends: nine characters with a "*" and no leading "[", so it
// passes isRecord and is counted as a question.
const QString kPlaceholderRecord = QStringLiteral("    *    ");

// Zero passes through as "not set"; anything else is clamped, so with minimum 372 a value of 100
// becomes 372 and 9000 becomes kHeightMax, 7000.
int inRange(int value, int minimum) { return value == 0 ? 0 : std::clamp(value, minimum, kHeightMax); }

Problem fileProblem(FileStatus status, const QString& path)
{
    return Problem(platform::describeFileProblem(status, path));
}

} // namespace

// Each low surrogate is taken as the second half of a pair and is not counted, so "a" followed by
// one surrogate pair gives 2.
qsizetype codePoints(QStringView s)
{
    return s.size() - std::count_if(s.begin(), s.end(), [](QChar c) { return c.isLowSurrogate(); });
}

QString tooFewQuestions() { return QStringLiteral("データ－数が少ない問題データ－ですので、読みこみません。"); }

int questionHeightInRange(int value) { return inRange(value, kQuestionHeightMin); }
int answerHeightInRange(int value) { return inRange(value, kAnswerHeightMin); }

Heights withDefaults(Heights h)
{
    h.question = h.question == 0 ? kDefaultQuestionHeight : questionHeightInRange(h.question);
    h.answer = h.answer == 0 ? kDefaultAnswerHeight : answerHeightInRange(h.answer);
    return h;
}

Heights parseHeightsLine(QStringView line)
{
    Heights h;
    // The question height is the number read right after the first character, the "["; a line
    // without "*" has no answer height, and fit is 1 only when the number after "]" is exactly 1,
    // any other value reading as 0; "[1116*372]1" gives 1116, 372 and 1.
    h.question = questionHeightInRange(platform::leadingNumber(line.mid(1)));
    const qsizetype star = line.indexOf(u'*');
    h.answer = star < 0 ? 0 : answerHeightInRange(platform::leadingNumber(line.mid(star + 1)));
    const qsizetype bracket = line.indexOf(u']');
    h.fit = bracket >= 0 && platform::leadingNumber(line.mid(bracket + 1)) == 1 ? 1 : 0;
    return h;
}

QString heightsLine(const Heights& h)
{
    // Writes the three values in the order parseHeightsLine reads them back.
    return u'[' + platform::signSpaced(h.question) + u'*' + platform::signSpaced(h.answer) + u']'
        + platform::signSpaced(h.fit);
}

QString descriptionLine(const QString& description) { return u'[' + description + u']'; }

QString descriptionOf(const QString& line)
{
    // Drops the first and the last character, and a last character made of a surrogate pair is
    // dropped whole, so "[abc]" gives "abc" and a line shorter than two units gives "".
    if (line.size() < 2)
        return {};
    qsizetype last = line.size() - 1;
    if (line.at(last).isLowSurrogate() && line.at(last - 1).isHighSurrogate())
        --last;
    return line.mid(1, std::max<qsizetype>(0, last - 1));
}

bool isRecord(QStringView line)
{
    // The "*" may stand anywhere, but "a*" has only two code points and is no record.
    return !line.startsWith(u'[') && line.contains(u'*') && codePoints(line) >= kRecordMinCharacters;
}

bool isRecord(QByteArrayView line, Encoding encoding)
{
    // Fewer than three bytes cannot hold three characters, and a leading "[" marks a header,
    // description or heights line.
    if (line.size() < 3 || line.front() == '[')
        return false;
    if (!std::memchr(line.data(), '*', static_cast<size_t>(line.size())))
        return false;
    // "*" is never a trail byte, and no character takes more than four bytes.
    return line.size() >= 12 || codePoints(platform::decode(line, encoding)) >= kRecordMinCharacters;
}

Record splitRecord(const QString& line)
{
    const auto [question, answer] = splitRecordView(line);
    return {question.toString(), answer.toString()};
}

std::pair<QStringView, QStringView> splitRecordView(QStringView line)
{
    // Without a "*" the whole line is the question and the answer is empty; with several, "a*b*c"
    // splits into "a" and "b*c".
    const qsizetype star = line.indexOf(u'*');
    if (star < 0)
        return {line, {}};
    return {line.first(star), line.sliced(star + 1)};
}

QString recordLine(const Record& record) { return record.question + u'*' + record.answer; }

QString questionProblem(QStringView question, Wording wording)
{
    const bool brief = wording == Wording::Brief;
    // The "*" check comes first, so a question with both a "*" and a leading "[" is reported only
    // for its "*".
    if (question.contains(u'*'))
        return brief
            ? QStringLiteral("問題に「*」（半角のアスタリスク）は使えません")
            : QStringLiteral("問題に「*」（半角のアスタリスク）は使えません。\n"
                             "「*」は問題と答えの区切りなので、このまま保存すると別の問題と答えに分かれてしまいます。\n"
                             "全角の「＊」などに書きかえてください。");
    if (question.startsWith(u'['))
        return brief ? QStringLiteral("問題の先頭に「[」（半角のかっこ）は使えません")
                     : QStringLiteral("問題の先頭に「[」（半角のかっこ）は使えません。\n"
                                      "「[」で始まる行は問題として読まれないため、この問題が消えてしまいます。\n"
                                      "全角の「［」などに書きかえてください。");
    return {};
}

bool keyableName(QStringView fileName) { return !platform::hasControlCharacter(fileName) && !fileName.contains(u']'); }

QString unkeyableName(const QString& fileName)
{
    // Shown on one line: a line break in it would make two names of one.
    QString shown = fileName;
    // Each control character becomes "?" in the shown copy only; fileName itself is used as given.
    for (QChar& c : shown)
        if (platform::hasControlCharacter(QStringView(&c, 1)))
            c = u'?';
    // When a name holds both a control character and "]", only the control characters are named.
    const QString what = platform::hasControlCharacter(fileName) ? QStringLiteral("改行などの制御文字")
                                                                 : QStringLiteral("「]」（半角のかっこ）");
    return QStringLiteral("問題データ―「%1」は名前に%2があるため、成績を記録できません。\n\r"
                          "ファイルの名前を変えてから使ってください。")
        .arg(shown, what);
}

QString typedNameProblem(const QString& name, const QString& extension)
{
    // The general file-name rule reports first, and anything keyableName still rejects afterwards
    // is given the "]" message.
    if (QString problem = platform::fileNameProblem(name, extension); !problem.isEmpty())
        return problem;
    if (!keyableName(name))
        return QStringLiteral("名前に「]」（半角のかっこ）は使えません。");
    return {};
}

Result<Summary> count(const QString& path)
{
    Result<Summary> out;
    // The name is checked before the file is opened, so a file that cannot key a grade record is
    // never read.
    if (const QString name = platform::nameOnDisk(path); !keyableName(name)) {
        out.problem = Problem(unkeyableName(name));
        return out;
    }
    recordindex::Reader file(path);
    if (file.status() != FileStatus::Ok) {
        out.problem = fileProblem(file.status(), path);
        return out;
    }
    const recordindex::Index& index = file.index();
    Summary& s = out.value;
    if (index.line2 && startsWithBracket(*index.line2))
        s.description = descriptionOf(file.decode(*index.line2));
    s.count = questionCount(index);
    if (index.line3 && startsWithBracket(*index.line3))
        s.heights = parseHeightsLine(file.decode(*index.line3));
    return out;
}

int questionCount(const recordindex::Index& index)
{
    // As a reading from line 1 counts: a description line on line 2 starts the count
    // again, so only a record on line 1 is left out then.
    if (index.line2 && startsWithBracket(*index.line2))
        return index.records - (index.line1IsRecord ? 1 : 0);
    return index.records;
}

Result<Record> fetch(const QString& path, int n)
{
    Result<Record> out;
    recordindex::Reader file(path);
    QString line;
    // The status is checked first, so with the file open, a false from record(n) means the file
    // holds fewer than n records, and that is the message given.
    if (file.status() == FileStatus::Ok && file.record(n, line)) {
        out.value = splitRecord(line);
        return out;
    }
    if (file.status() != FileStatus::Ok)
        out.problem = fileProblem(file.status(), path);
    else
        out.problem = Problem(QStringLiteral("ファイル「%1」には %2 問目がありません。"
                                             "ほかのプログラムで書きかえられたのかもしれません。")
                                  .arg(path)
                                  .arg(n));
    return out;
}

Result<int> rewrite(const QString& path, const Change& change)
{
    Result<int> out;
    // The count grows only when the placeholder was appended and the write succeeded; every early
    // return hands back change.count with the problem.
    out.value = change.count;
    RawText raw;
    if (out.problem = detail::readWhole(path, raw); !out.problem.ok())
        return out;
    // NUL is in no text: such a file is something else named like a data file, and its
    // bytes are not ours to rewrite (line ends included).
    if (raw.bytes.contains('\0')) {
        out.problem
            = Problem(QStringLiteral("ファイル「%1」は文字のファイルではないため、書きこみをやめました。").arg(path));
        return out;
    }

    const QString description = descriptionLine(change.description);
    const QString heights = heightsLine(change.heights);
    const QString record = recordLine(change.text);

    detail::LineRewrite w(raw);
    platform::LineCursor cursor(raw);
    QByteArrayView line;
    int lineNumber = 0;
    int recordNumber = 0;
    bool appended = false;
    // A file without records takes the new one after its heights line.
    auto appendPlaceholder = [&] {
        // The appended flag lets the placeholder go in at most once, whichever of the three calls
        // comes first, and nothing goes in without change.append.
        if (change.append && !appended) {
            w.text(kPlaceholderRecord);
            appended = true;
        }
    };
    while (cursor.next(line)) {
        ++lineNumber;
        const bool isRec = isRecord(line, raw.encoding);
        // Lines 1 to 3 are the header, description and heights lines after a rewrite. A
        // record there (a file made by hand without them) keeps its place among the
        // records, as counting numbered it: the missing lines go in before it, once.
        if (lineNumber <= 3 && isRec) {
            if (lineNumber == 1)
                w.text(kHeader);
            if (lineNumber <= 2)
                w.text(description);
            w.text(heights);
            lineNumber = 3;
            if (change.count == 0)
                appendPlaceholder();
        } else if (lineNumber == 2 || lineNumber == 3) {
            w.replace(line, lineNumber == 2 ? description : heights);
            // With no records counted, the placeholder follows the heights line.
            if (lineNumber == 3 && change.count == 0)
                appendPlaceholder();
            continue;
        }
        if (!isRec) {
            w.raw(line);
            continue;
        }
        if (++recordNumber == change.record)
            w.replace(line, record, true);
        else
            w.raw(line);
        // The placeholder follows the count-th record: with count 5 and seven records it goes
        // between records 5 and 6, and a file with fewer than count records gets none.
        if (recordNumber == change.count)
            appendPlaceholder();
    }
    // A file with fewer than three lines and no record never reached the heights branch, so with
    // count 0 the placeholder goes at its end; an empty file gets none.
    if (change.count == 0 && lineNumber > 0)
        appendPlaceholder();

    QByteArray bytes;
    // When the rebuilt lines cannot be turned into bytes, the rewrite stops before anything is
    // written.
    if (!w.bytes(bytes)) {
        out.problem = detail::lossyFile(path);
        return out;
    }
    if (out.problem = detail::writeWhole(path, bytes); !out.problem.ok())
        return out;
    if (appended)
        ++out.value;
    return out;
}

Problem create(const QString& path, const QString& description, const Heights& heights, const Record& first)
{
    // The heights line of a new file carries no fit flag: it reads as 0.
    const QString text = kHeader + u'\r' + descriptionLine(description) + u'\r' + u'['
        + platform::signSpaced(heights.question) + u'*' + platform::signSpaced(heights.answer) + u']' + u'\r'
        + recordLine(first) + QStringLiteral("\r\n");
    QString error;
    if (platform::writeTextAtomic(path, text, Encoding::Cp932, nullptr, &error) != FileStatus::Ok)
        return Problem(error);
    return {};
}

} // namespace tq::datafile
