/*
 * Reads and changes progress records of three characters a question, and finds, reads and rewrites
 * them in the grade file. The answer functions edit a record in place, fitToCount and count check
 * it against a data file, and lineEnd and positionIn write and parse the "*position" that ends
 * each record line. The grade file holds key lines that start with a bracket, each followed by its
 * record line. load scans for the data file's key and returns a fresh record when it finds none.
 * store copies every line through and replaces that key's record line, or appends key and record
 * at the end.
 */
#include "core/progress.h"
#include "core/datafile.h"
#include "core/linerewrite.h"
#include "platform/filesys.h"
#include "platform/memory.h"
#include "platform/textfile.h"
#include "platform/vbtext.h"
#include <algorithm>

namespace tq::progress {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The caller passes a view of at least three characters, since at(2) is read; fitToCount gives it
// whole triples only.
bool isTriple(QStringView t)
{
    const QStringView pair = t.left(2);
    return (pair == u"00" || pair == u"10" || pair == u"20" || pair == u"30") && isDigit(t.at(2));
}

struct ModeNames {
    const char16_t* listed;
    const char16_t* toolTip;
};
// Indexed by settingOf(mode), so the rows must stay in the Mode numbers' order, 0 to 4.
constexpr ModeNames kModeNames[kModeCount] = {
    {u"順番に出題", u"「順番に出題する」"},
    {u"徹底的にする", u"「徹底的にする」"},
    {u"誤解答問題のみ", u"「誤解答問題のみ」"},
    {u"３回以上誤解答のみ", u"「３回誤解答問題のみ」"},
    {u"２回以上誤解答のみ", u"「２回誤解答問題のみ」"},
};

} // namespace

QString keyOf(const QString& dataPath) { return u'[' + platform::nameOnDisk(dataPath) + u']'; }

// For example, 7 or -1 both give InOrder.
Mode modeFromSetting(int value) { return value >= 0 && value < kModeCount ? Mode(value) : Mode::InOrder; }

// Relies on the three wrong-only modes having the numbers 2, 3 and 4.
bool asksOnlyWrong(Mode mode) { return settingOf(mode) >= settingOf(Mode::WrongOnly); }

QString modeName(Mode mode) { return QString::fromUtf16(kModeNames[settingOf(mode)].listed); }
QString modeToolTipName(Mode mode) { return QString::fromUtf16(kModeNames[settingOf(mode)].toolTip); }

// A negative n gives an empty record. n = 4 gives twelve '0' characters.
QString fresh(int n)
{
    const qsizetype length = 3 * qsizetype(std::max(0, n));
    // Six megabytes at a million questions: its pages made present at once.
    QString record(length, Qt::Uninitialized);
    platform::populate(record.data(), size_t(length) * sizeof(QChar));
    record.fill(u'0');
    return record;
}

QStringView runPair(const QString& record, int q)
{
    // A 12-character record has questions 1 to 4. For q = 4, 3·4 = 12 is not above 12, so the pair
    // is characters 9 and 10. q = 5 gives an empty view.
    if (q < 1 || 3 * qsizetype(q) > record.size())
        return {};
    return QStringView(record).mid(3 * qsizetype(q) - 3, 2);
}

QChar wrongChar(const QString& record, int q)
{
    if (q < 1 || 3 * qsizetype(q) > record.size())
        return {};
    return record.at(3 * qsizetype(q) - 1);
}

int wrongCount(const QString& record, int q)
{
    const QChar c = wrongChar(record, q);
    return isDigit(c) ? c.digitValue() : 0;
}

bool isAchievedPair(QStringView pair) { return pair.size() == 2 && pair[0] == u'3' && pair[1] == u'0'; }

bool achieved(const QString& record, int q) { return isAchievedPair(runPair(record, q)); }

int achievedAmong(const QString& record, int n)
{
    // Counts only whole triples, so a trailing partial triple is never read.
    const qsizetype end = std::min<qsizetype>(record.size() / 3, std::max(n, 0));
    int count = 0;
    for (qsizetype i = 0; i < end; ++i)
        count += isAchievedPair(QStringView(record).sliced(3 * i, 2));
    return count;
}

bool qualifies(Mode mode, const QString& record, int q)
{
    switch (mode) {
    case Mode::WrongOnly:
        // Any character other than '0' counts here, including a non-digit that wrongCount would
        // read as 0.
        return wrongChar(record, q) != u'0';
    case Mode::WrongThrice:
        return wrongCount(record, q) >= 2;
    case Mode::WrongTwice:
        return wrongCount(record, q) >= 1;
    default:
        return false;
    }
}

// Only the first character changes, and the wrong count is left alone. "00" becomes "10" (or stays
// "00" on a retry), "10" becomes "20", "20" becomes "30" and reports achievement, and "30" stays.
Step answerRight(QString& record, int q, bool retry)
{
    Step step;
    const QStringView pair = runPair(record, q);
    if (pair.isEmpty())
        return step;
    QChar* t = record.data() + 3 * qsizetype(q) - 3;
    if (pair == u"00") {
        if (!retry)
            t[0] = u'1';
    } else if (pair == u"10") {
        t[0] = u'2';
    } else if (pair == u"20") {
        t[0] = u'3';
        step.becameAchieved = true;
    }
    return step;
}

// For example, "302" becomes "203" and reports the lost achievement, while "105" becomes "006".
Step answerWrong(QString& record, int q)
{
    Step step;
    const QStringView pair = runPair(record, q);
    if (pair.isEmpty())
        return step;
    QChar* t = record.data() + 3 * qsizetype(q) - 3;
    if (isDigit(t[2]))
        t[2] = t[2] == u'9' ? u'9' : QChar(t[2].unicode() + 1);
    else
        t[2] = u'1';
    if (pair == u"00" || pair == u"10" || pair == u"20") {
        t[0] = u'0';
        t[1] = u'0';
    } else if (pair == u"30") {
        t[0] = u'2';
        t[1] = u'0';
        step.lostAchievement = true;
    }
    return step;
}

Fit fitToCount(QString& record, int n)
{
    const qsizetype stored = record.size();
    if (stored == 3 * qsizetype(n))
        return Fit::Fits;
    // Example: a 6-character record of valid triples and n = 4 grows to 12 characters, with
    // questions 3 and 4 added as "000". A 7-character record, or a record longer than 3n, is
    // reset.
    bool grown = stored % 3 == 0 && stored < 3 * qsizetype(n);
    for (qsizetype i = 0; grown && i < stored; i += 3)
        grown = isTriple(QStringView(record).mid(i, 3));
    if (grown) {
        record += QStringLiteral("000").repeated(n - stored / 3);
        return Fit::Grown;
    }
    record = fresh(n);
    return Fit::Reset;
}

// A trailing partial triple is skipped. Any wrong character other than '0' to '3', a non-digit
// included, lands in wrongMore.
Counts count(const QString& record)
{
    Counts c;
    for (qsizetype i = 0; i + 3 <= record.size(); i += 3) {
        if (!isAchievedPair(QStringView(record).mid(i, 2)))
            continue;
        ++c.achieved;
        switch (record.at(i + 2).unicode()) {
        case u'0':
            ++c.excellent;
            break;
        case u'1':
            ++c.wrongOnce;
            break;
        case u'2':
            ++c.wrongTwice;
            break;
        case u'3':
            ++c.wrongThree;
            break;
        default:
            ++c.wrongMore;
        }
    }
    return c;
}

QString triple(const QString& record, int q)
{
    // With q below 1 or past the record's end, mid returns fewer than three characters, so "000"
    // is returned.
    const QString t = record.mid(3 * qsizetype(q - 1), 3);
    return t.size() == 3 ? t : QStringLiteral("000");
}

QString lineEnd(int position) { return u'*' + platform::signSpaced(position); }

int positionIn(QStringView lineEnd, qsizetype questionCount)
{
    // A missing "*", or a number outside 1 … questionCount, gives question 1.
    const int p = lineEnd.startsWith(u'*') ? platform::leadingNumber(lineEnd.sliced(1)) : 1;
    return p >= 1 && p <= questionCount ? p : 1;
}

Result<Stored> load(const QString& gradePath, const QString& dataPath, int questionCount)
{
    Result<Stored> out;
    Stored& s = out.value;
    const QString key = keyOf(dataPath);
    // A name that cannot be a key sets the problem, which skips the read below, and the result is
    // a fresh record.
    if (const QString name = platform::nameOnDisk(dataPath); !datafile::keyableName(name))
        out.problem = Problem(datafile::unkeyableName(name));
    platform::RawText raw;
    if (out.problem.ok())
        out.problem = detail::readWhole(gradePath, raw);
    if (out.problem.ok()) {
        platform::LineCursor cursor(raw);
        QByteArrayView line;
        while (cursor.next(line)) {
            if (!datafile::startsWithBracket(line))
                continue;
            // Keys and records come in pairs: the line after any key is that key's record,
            // never a key, so a key written broken over two lines gives nobody its record.
            const bool mine = raw.decode(line) == key;
            QByteArrayView recordLine;
            if (!cursor.next(recordLine)) {
                if (mine) {
                    // The key was the last line: the marker stays, and the drill replaces a
                    // record that does not fit the data file.
                    s.record = QStringLiteral("1");
                    s.found = true;
                    return out;
                }
                break;
            }
            if (!mine)
                continue;
            QString record = raw.decode(recordLine);
            // Everything from the first "*" on is kept as the tail, and the record proper ends
            // before it.
            const qsizetype star = record.indexOf(u'*');
            if (star >= 0) {
                s.tail = record.sliced(star);
                s.position = positionIn(s.tail, questionCount);
                record.truncate(star); // in place: a million questions' record is six megabytes
            }
            s.record = std::move(record);
            s.found = true;
            return out;
        }
    }
    // No record yet (or no grade file to look in): a fresh one.
    s.record = fresh(questionCount);
    return out;
}

Problem create(const QString& gradePath, const QString& name)
{
    // The whole file is written anew in CP932, so an existing file at gradePath is replaced by
    // these two lines.
    const QString text = u'[' + name + QStringLiteral("のＴＱおぼえ道場の成績]\r\n")
        + QStringLiteral("[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n");
    QString error;
    if (platform::writeTextAtomic(gradePath, text, platform::Encoding::Cp932, nullptr, &error)
        != platform::FileStatus::Ok)
        return Problem(error);
    return {};
}

Problem store(const QString& gradePath, const QString& dataPath, const QString& record, int position)
{
    if (const QString name = platform::nameOnDisk(dataPath); !datafile::keyableName(name))
        return Problem(datafile::unkeyableName(name));
    const QString key = keyOf(dataPath);
    platform::RawText raw;
    // The whole grade file is read before anything is written. A read failure returns its problem
    // with nothing written.
    if (Problem p = detail::readWhole(gradePath, raw); !p.ok())
        return p;

    detail::LineRewrite out(raw);
    platform::LineCursor cursor(raw);
    QByteArrayView line;
    bool found = false;
    while (cursor.next(line)) {
        // Every line, key lines included, is copied through as read, so unrelated lines survive
        // byte for byte.
        out.raw(line);
        if (!datafile::startsWithBracket(line))
            continue;
        // The line after a key is its record line, whatever it holds: the key's own is
        // replaced, another key's kept as it is.
        const bool mine = raw.decode(line) == key;
        QByteArrayView recordLine;
        // When the key is the file's last line, there is no record line to copy. A matching key
        // still gets its record line written after it.
        const bool more = cursor.next(recordLine);
        if (mine) {
            found = true;
            // Every occurrence of a matching key gets its record line replaced, and the old line
            // is dropped.
            out.text(record + lineEnd(position));
        } else if (more) {
            out.raw(recordLine);
        }
    }
    if (!found) {
        // With its position, as every later store: a learner who stops on the first day
        // goes on where they stopped.
        out.text(key);
        out.text(record + lineEnd(position));
    }
    QByteArray bytes;
    // When bytes() fails, nothing is written and the problem names the grade file.
    if (!out.bytes(bytes))
        return detail::lossyFile(gradePath);
    return detail::writeWhole(gradePath, bytes);
}

} // namespace tq::progress
