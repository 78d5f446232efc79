#pragma once
// The entry points shared by the libFuzzer targets and the corpus regression test.
// Each one writes the input bytes to a file in the current program folder, runs the
// routine that reads it and checks what must hold for any input. A non-empty result
// names a broken property; crashes and sanitizer reports speak for themselves.
#include "core/datafile.h"
#include "core/progress.h"
#include "core/settings.h"
#include "help/helpfile.h"
#include "import/importcore.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

namespace tqfuzz {

inline void putFile(const QString& path, QByteArrayView bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes.data(), bytes.size());
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The settings file: loading never writes it, and whatever loading made of it survives
// a save and a second load unchanged.
inline QString settings(QByteArrayView input)
{
    const QString path = tq::settingsFilePath();
    putFile(path, input);
    tq::resetSettings();
    if (const tq::Problem p = tq::loadSettings(); !p.ok())
        return QStringLiteral("loadSettings failed on a readable file: ") + p.text();
    if (fileBytes(path) != input)
        return QStringLiteral("loadSettings changed the file");
    const tq::Settings first = tq::settings();
    if (const tq::Problem p = tq::saveSettings(); !p.ok())
        return QStringLiteral("saveSettings failed: ") + p.text();
    tq::resetSettings();
    if (!tq::loadSettings().ok())
        return QStringLiteral("second loadSettings failed");
    const tq::Settings& s = tq::settings();
    const bool same = s.resumeAtStartup == first.resumeAtStartup && s.soundOn == first.soundOn
        && s.questionsPerLesson == first.questionsPerLesson && s.colourScheme == first.colourScheme
        && s.questionFontSize == first.questionFontSize && s.questionFontColour == first.questionFontColour
        && s.answerFontSize == first.answerFontSize && s.answerFontColour == first.answerFontColour
        && s.questionMode == first.questionMode && s.dataFilePath == first.dataFilePath
        && s.gradeFilePath == first.gradeFilePath && s.launchCount == first.launchCount
        && s.windowTop == first.windowTop && s.windowLeft == first.windowLeft && s.windowWidth == first.windowWidth;
    return same ? QString() : QStringLiteral("settings changed by a save and a load");
}

inline const QString kDataName = QStringLiteral("fuzz.tqd");

// Counting, and fetches before, inside and far beyond the records; reading never changes
// the file. Counting leaves out a record on line 1 when line 2 is a description, so the
// records fetched are the counted ones or one more.
inline QString readData(QByteArrayView input)
{
    const QString path = platform::programPath(kDataName);
    putFile(path, input);
    const tq::Result<tq::datafile::Summary> counted = tq::datafile::count(path);
    if (!counted.ok())
        return QStringLiteral("count failed on a readable file: ") + counted.problem.text();
    const int n = counted.value.count;
    if (n < 0)
        return QStringLiteral("negative question count");
    for (int current : {INT_MIN, -1, 0, 1, 2, 3, 4, 1000, INT_MAX, n, n + 1, n + 2}) {
        const tq::Result<tq::datafile::Record> r = tq::datafile::fetch(path, current);
        const bool held = current >= 1 && current <= n;
        const bool beyond = current < 1 || current > n + 1;
        if ((held && !r.ok()) || (beyond && r.ok()))
            return QStringLiteral("fetch %1 of %2 counted records: %3")
                .arg(current)
                .arg(n)
                .arg(r.ok() ? QStringLiteral("a record") : r.problem.text());
        // The index finds records by their bytes; what it finds must be a record as text too.
        if (r.ok() && !tq::datafile::isRecord(tq::datafile::recordLine(r.value)))
            return QStringLiteral("fetch %1 gave \"%2\", which is no record")
                .arg(current)
                .arg(tq::datafile::recordLine(r.value));
        if (!r.ok() && r.value != tq::datafile::Record{})
            return QStringLiteral("fetch %1 failed but gave text").arg(current);
    }
    if (tq::datafile::count(path).value.count != n)
        return QStringLiteral("a second count differs");
    return fileBytes(path) == input ? QString() : QStringLiteral("reading changed the file");
}

inline int countRecords() { return tq::datafile::count(platform::programPath(kDataName)).value.count; }

struct Pair {
    QString question;
    QString answer;
};

// No decoded text holds a lone surrogate: it marks "no such record".
inline const QString kNone = QString(QChar(0xD800));

inline Pair fetchRecord(int n)
{
    const tq::Result<tq::datafile::Record> r = tq::datafile::fetch(platform::programPath(kDataName), n);
    return r.ok() ? Pair{r.value.question, r.value.answer} : Pair{kNone, kNone};
}

// Rewrites and appends with texts inside and outside CP932. A refused rewrite leaves the
// file byte for byte; an accepted one changes exactly the record it was asked to change
// and keeps every other record's text.
inline QString writeData(QByteArrayView input)
{
    static const Pair kTexts[] = {
        {QStringLiteral("犬"), QStringLiteral("いぬ")},     {QStringLiteral("𠮷野家"), QStringLiteral("☃")},
        {QStringLiteral("―－～∥"), QStringLiteral("€uro")}, {QStringLiteral("ﾃｽﾄ"), QStringLiteral("ä")},
        {QStringLiteral("a"), QStringLiteral("b")},
    };
    const unsigned char pick = input.isEmpty() ? 0 : static_cast<unsigned char>(input.front());
    const Pair& text = kTexts[pick % std::size(kTexts)];
    const QString path = platform::programPath(kDataName);
    putFile(path, input);
    const auto change = [&text](int count, int record, bool append) {
        return tq::datafile::Change{.description = QStringLiteral("説明☃"),
                                    .heights = {1116, -372, 1},
                                    .count = count,
                                    .record = record,
                                    .text = {text.question, text.answer},
                                    .append = append};
    };
    if (const tq::Result<int> first = tq::datafile::rewrite(path, change(0, 1, false)); !first.ok()) {
        if (first.problem.text().isEmpty())
            return QStringLiteral("refused rewrite without a reason");
        return fileBytes(path) == input ? QString() : QStringLiteral("refused rewrite changed the file");
    }

    // The file now has its description and heights lines in place: from here on the
    // numbering of the fetch and of the rewrite agree. Counting starts again at the
    // description line, so a record on line 1 is numbered but not counted.
    const int counted = countRecords();
    const int n = fetchRecord(counted + 1).question == kNone ? counted : counted + 1;
    // Such a file (line 1 is the header in every file the editor makes) is counted one
    // short, and an append after the counted number lands elsewhere: nothing to compare.
    if (n != counted)
        return {};
    const int checked = std::min(n, 64);
    std::vector<Pair> before;
    for (int i = 1; i <= checked; ++i)
        before.push_back(fetchRecord(i));
    const int target = n == 0 ? 0 : 1 + (pick / 5) % n;
    const tq::Result<int> appended = tq::datafile::rewrite(path, change(n, target, true));
    if (!appended.ok())
        return QStringLiteral("second rewrite failed: ") + appended.problem.text();
    if (appended.value != n + 1)
        return QStringLiteral("append did not count the new record: %1 counted, %2 numbered, now %3, target %4")
            .arg(counted)
            .arg(n)
            .arg(appended.value)
            .arg(target);
    if (const int recounted = countRecords(); recounted != counted + 1)
        return QStringLiteral("append: %1 counted records became %2").arg(counted).arg(recounted);
    for (int i = 1; i <= checked; ++i) {
        const Pair got = fetchRecord(i);
        const Pair want = i == target ? text : before[static_cast<size_t>(i - 1)];
        if (got.question != want.question || got.answer != want.answer)
            return QStringLiteral("record %1 reads back as \"%2*%3\" instead of \"%4*%5\"")
                .arg(i)
                .arg(got.question, got.answer, want.question, want.answer);
    }
    const Pair placeholder = fetchRecord(n + 1);
    if (placeholder.question != QStringLiteral("    ") || placeholder.answer != QStringLiteral("    "))
        return QStringLiteral("the appended record is not the placeholder");
    return {};
}

inline QString gradeKey() { return QStringLiteral("[") + kDataName + u']'; }

// The lines a store of our record must leave alone: everything but our key lines and
// the line after each.
inline QStringList otherGradeLines(const QString& path)
{
    QStringList lines;
    platform::readLines(path, lines);
    QStringList kept;
    bool skip = false;
    for (const QString& line : lines) {
        if (line == gradeKey())
            skip = true;
        else if (skip)
            skip = false;
        else
            kept.append(line);
    }
    return kept;
}

// Bytes as the grade file beside a fixed data file of 12 records.
inline QString progress(QByteArrayView input)
{
    static const QString kStored = QStringLiteral("012345678900☃112233445566778899001122");
    const QString dataPath = platform::programPath(kDataName);
    QByteArray data = "[h]\r\n[d]\r\n[ 1* 2] 0\r\n";
    for (int i = 1; i <= 12; ++i)
        data += QByteArray::number(i) + "*a\r\n";
    putFile(dataPath, data);
    const QString path = platform::programPath(QStringLiteral("fuzz.obe"));
    putFile(path, input);

    const tq::Result<tq::progress::Stored> loaded = tq::progress::load(path, dataPath, 12);
    if (!loaded.ok())
        return QStringLiteral("load failed on a readable file: ") + loaded.problem.text();
    if (loaded.value.position < 1 || loaded.value.position > 12)
        return QStringLiteral("position %1 out of range").arg(loaded.value.position);
    if (!loaded.value.found && loaded.value.record != tq::progress::fresh(12))
        return QStringLiteral("no record found, yet \"%1\" given").arg(loaded.value.record);
    if (fileBytes(path) != input)
        return QStringLiteral("load changed the grade file");

    const QStringList others = otherGradeLines(path);
    if (const tq::Problem p = tq::progress::store(path, dataPath, kStored, 5); !p.ok()) {
        if (p.text().isEmpty())
            return QStringLiteral("refused store without a reason");
        return fileBytes(path) == input ? QString() : QStringLiteral("refused store changed the grade file");
    }
    if (otherGradeLines(path) != others)
        return QStringLiteral("storing our record changed other lines");
    const tq::Result<tq::progress::Stored> back = tq::progress::load(path, dataPath, 12);
    if (!back.ok())
        return QStringLiteral("load failed after the store");
    if (!back.value.found || back.value.record != kStored || back.value.position != 5)
        return QStringLiteral("stored record reads back as \"%1\" at %2")
            .arg(back.value.record)
            .arg(back.value.position);
    return fileBytes(platform::programPath(kDataName)) == data ? QString()
                                                               : QStringLiteral("the data file was changed");
}

// The help viewer's readers, index and chapters.
inline QString help(QByteArrayView input)
{
    const QString path = platform::programPath(QStringLiteral("fuzz.tqh"));
    putFile(path, input);
    QString list;
    QString body;
    if (!tqhelp::loadindex(path, list, body))
        return QStringLiteral("loadindex failed on a readable file");
    // The introduction chapter, the ordinary ones at their first and last section, and
    // numbers no chapter has.
    const qint16 clicks[][2] = {{1, 1}, {1, 3}, {2, 1}, {4, 3}, {6, 6}, {7, 1}, {0, 0}, {-1, -1}, {32767, 32767}};
    for (const auto& click : clicks)
        if (!tqhelp::loadchapter(path, click[0], click[1], list, body))
            return QStringLiteral("loadchapter failed on a readable file");
    return {};
}

// Whatever the import keeps as records is written as a data file that the program's own
// reader gives back record for record.
inline QString importedRecordsRoundTrip(const tqimport::Source& source)
{
    if (!source.fatal.isEmpty())
        return {};
    QList<tqimport::Record> records;
    QList<tqimport::Diagnostic> skipped;
    tqimport::checkRows(source.rows, records, skipped);
    const QByteArray bytes
        = tqimport::buildDataFile(source.description, source.heights.value_or(tq::datafile::withDefaults({})), records);
    const QString path = platform::programPath(QStringLiteral("import.tqd"));
    putFile(path, bytes);
    tqimport::DataFile back;
    if (tqimport::readDataFile(path, back) != platform::FileStatus::Ok)
        return QStringLiteral("imported data file unreadable");
    if (back.records.size() != records.size())
        return QStringLiteral("%1 imported records read back as %2").arg(records.size()).arg(back.records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        if (back.records[i].question != records[i].question || back.records[i].answer != records[i].answer)
            return QStringLiteral("imported record %1 \"%2*%3\" reads back as \"%4*%5\"")
                .arg(i + 1)
                .arg(records[i].question, records[i].answer, back.records[i].question, back.records[i].answer);
    return {};
}

inline QString importCsv(QByteArrayView input)
{
    const QByteArray bytes = input.toByteArray();
    tqimport::CsvOptions plain;
    tqimport::CsvOptions tab;
    tab.delimiter = u'\t';
    tab.html = true;
    tqimport::CsvOptions named;
    named.headerRow = true;
    named.questionColumn = QStringLiteral("2");
    named.answerColumn = QStringLiteral("answer");
    named.encoding = tqimport::InputEncoding::Cp932;
    for (const tqimport::CsvOptions& options : {plain, tab, named})
        if (const QString problem = importedRecordsRoundTrip(tqimport::readCsv(bytes, options)); !problem.isEmpty())
            return problem;
    return {};
}

inline QString importKvtml(QByteArrayView input)
{
    const QByteArray bytes = input.toByteArray();
    tqimport::KvtmlOptions plain;
    tqimport::KvtmlOptions chosen;
    chosen.question = QStringLiteral("ja");
    chosen.answer = QStringLiteral("1:comment");
    chosen.pictures = true;
    chosen.baseFolder = platform::programFolder();
    for (const tqimport::KvtmlOptions& options : {plain, chosen}) {
        tqimport::Source source = tqimport::readKvtml(bytes, options);
        QList<tqimport::Diagnostic> warnings;
        tqimport::planPictures(source.rows, platform::programPath(QStringLiteral("tqpic")), warnings);
        if (const QString problem = importedRecordsRoundTrip(source); !problem.isEmpty())
            return problem;
    }
    return {};
}

// The import tool's own reader of data files, and its export.
inline QString exportData(QByteArrayView input)
{
    const QString path = platform::programPath(kDataName);
    putFile(path, input);
    tqimport::DataFile data;
    if (tqimport::readDataFile(path, data) != platform::FileStatus::Ok)
        return QStringLiteral("readDataFile failed on a readable file");
    tqimport::exportTable(data, {});
    tqimport::exportTable(data, {u'\t', false});
    return {};
}

struct Entry {
    const char* name;
    QString (*run)(QByteArrayView);
};

inline const Entry kEntries[] = {
    {"loadsettings", settings}, {"readdata", readData}, {"writedata", writeData},
    {"progress", progress},     {"help", help},         {"csv", importCsv},
    {"kvtml", importKvtml},     {"export", exportData},
};

} // namespace tqfuzz
