#include "core/datafile.h"
#include "core/progress.h"
#include "core/settings.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "screens/tell.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using tqtest::crlf;
using tqtest::kDataHeader;
using tqtest::sjis;

// What the file routines do when the disk does not behave: the folder cannot be written,
// files vanish or change under a screen that is open, a data file is no text at all. In
// every case the routine says so in Japanese and no file changes but the one it was asked
// to write, and that one only whole.
class TestFileFaults : public QObject {
    Q_OBJECT

private slots:
    void readOnlyFolder_data();
    void readOnlyFolder();
    void fileChangedBetweenCalls_data();
    void fileChangedBetweenCalls();
    void unusableFile_data();
    void unusableFile();
    void hundredThousandRecords();
    void rewriteKeepsHowOtherLinesRead_data();
    void rewriteKeepsHowOtherLinesRead();
};

using tqtest::kFifoMark;
using tqtest::kFolderMark;
using tqtest::snapshot;

namespace {

const QString kData = QStringLiteral("県.tqd");
const QString kGrade = QStringLiteral("花子.obe");
const QByteArray kHugeMark = "<huge>";

QByteArray dataFile(int records)
{
    QStringList lines{kDataHeader, "[県庁所在地]", "[ 1116* 372] 0"};
    for (int i = 1; i <= records; ++i)
        lines << QStringLiteral("県%1*市%1").arg(i);
    return crlf(lines);
}

QByteArray gradeFile(const QStringList& records)
{
    return crlf(QStringList{"[花子のＴＱおぼえ道場の成績]", "[これは【ＴＱおぼえ道場】の成績ファイルです。]"}
                + records);
}

// The program folder as a user without write permission sees it. Root passes every
// permission check, so as root the routines run as "nobody" meanwhile (the effective
// user only; the saved one takes root back).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder)
    {
        QFile::setPermissions(folder_,
                              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                  | QFile::ExeOther);
        if (geteuid() == 0)
            dropped_ = seteuid(65534) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (dropped_ && seteuid(0) != 0)
            qFatal("cannot take back root");
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Whether writing really fails here, checked with a file of our own.
    bool writesFail() const
    {
        QFile probe(folder_ + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        return false;
    }

private:
    QString folder_;
    bool dropped_ = false;
};

enum Routine { LoadSettings, SaveSettings, Count, Fetch, Rewrite, Append, ReadProgress, Store, NewDataFile };

// What a routine gave back.
struct Outcome {
    bool ok = false;
    QString problem;
    int count = -1; // the number of questions it gives (counted, or after a rewrite); -1: none
    QString text; // the record fetched as "question*answer", or the progress record loaded
};

Outcome outcome(const tq::Problem& problem)
{
    Outcome out;
    out.ok = problem.ok();
    out.problem = problem.text();
    return out;
}

// A routine as a screen calls it: `count` is what the screen counted before, `position`
// the question it shows.
Outcome call(Routine routine, int count, int position = 1)
{
    const QString data = tq::settings().dataFilePath;
    const QString grade = tq::settings().gradeFilePath;
    switch (routine) {
    case LoadSettings: {
        // A missing file is written first; what goes wrong is told in a box.
        Outcome out;
        out.ok = tq::tell::loadSettings();
        return out;
    }
    case SaveSettings:
        return outcome(tq::tell::saveSettings());
    case Count: {
        const tq::Result<tq::datafile::Summary> r = tq::datafile::count(data);
        Outcome out = outcome(r.problem);
        out.count = r.value.count;
        return out;
    }
    case Fetch: {
        const tq::Result<tq::datafile::Record> r = tq::datafile::fetch(data, position);
        Outcome out = outcome(r.problem);
        if (r.value != tq::datafile::Record{})
            out.text = tq::datafile::recordLine(r.value);
        return out;
    }
    case Rewrite:
    case Append: {
        const tq::Result<int> r = tq::datafile::rewrite(data,
                                                        {.description = QStringLiteral("県庁所在地"),
                                                         .heights = {1116, 372, 0},
                                                         .count = count,
                                                         .record = position,
                                                         .text = {QStringLiteral("新"), QStringLiteral("しん")},
                                                         .append = routine == Append});
        Outcome out = outcome(r.problem);
        out.count = r.value;
        return out;
    }
    case ReadProgress: {
        const tq::Result<tq::progress::Stored> r = tq::progress::load(grade, data, count);
        Outcome out = outcome(r.problem);
        out.text = r.value.record;
        return out;
    }
    case Store:
        return outcome(tq::progress::store(grade, data, QStringLiteral("000111222"), 2));
    case NewDataFile:
        return outcome(tq::datafile::create(platform::programPath(QStringLiteral("新しい.tqd")), "説明", {1116, 372, 0},
                                            {"問", "答"}));
    }
    return {};
}

// The files every case starts from: settings, a data file of three records and a grade
// file with another data file's record.
void standardFiles(const tqtest::Sandbox& box)
{
    tq::Settings& s = tq::settings();
    s.dataFilePath = box.path(kData);
    s.gradeFilePath = box.path(kGrade);
    s.questionsPerLesson = 15;
    QVERIFY(tq::saveSettings().ok());
    box.write(kData, dataFile(3));
    box.write(kGrade, gradeFile({"[他.tqd]", "111* 1"}));
}

} // namespace

void TestFileFaults::readOnlyFolder_data()
{
    QTest::addColumn<int>("routine");
    QTest::addColumn<bool>("settingsFileThere");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("problem"); // "" when none
    QTest::addColumn<int>("messages"); // boxes shown by the routine itself

    const QString cannotWrite = QStringLiteral("ファイルに書きこめません");
    QTest::newRow("settings saved") << int(SaveSettings) << true << false << cannotWrite << 1;
    QTest::newRow("settings loaded") << int(LoadSettings) << true << true << QString() << 0;
    QTest::newRow("first start: no settings file to make") << int(LoadSettings) << false << false << cannotWrite << 1;
    QTest::newRow("data file counted") << int(Count) << true << true << QString() << 0;
    QTest::newRow("data record rewritten") << int(Rewrite) << true << false << cannotWrite << 0;
    QTest::newRow("data record appended") << int(Append) << true << false << cannotWrite << 0;
    QTest::newRow("progress read") << int(ReadProgress) << true << true << QString() << 0;
    QTest::newRow("progress stored") << int(Store) << true << false << cannotWrite << 0;
    QTest::newRow("new data file") << int(NewDataFile) << true << false << cannotWrite << 0;
}

void TestFileFaults::readOnlyFolder()
{
    QFETCH(int, routine);
    QFETCH(bool, settingsFileThere);
    QFETCH(bool, ok);
    QFETCH(QString, problem);
    QFETCH(int, messages);

    tqtest::Sandbox box;
    standardFiles(box);
    if (!settingsFileThere)
        QVERIFY(QFile::remove(box.path(tq::kSettingsFileName)));
    const auto before = snapshot(box.folder());

    Outcome result;
    {
        ReadOnlyFolder readOnly(box.folder());
        if (!readOnly.writesFail())
            QSKIP("this machine lets us write into a read-only folder");
        result = call(Routine(routine), 3);
    }
    QCOMPARE(result.ok, ok);
    QCOMPARE(box.shown.size(), messages);
    if (messages)
        QVERIFY(box.shown[0].text.contains(QStringLiteral("設定を保存できませんでした")));
    // The settings' load tells its reason only in the box, which gives it after its first line.
    const QString reason = routine == LoadSettings && messages ? box.shown[0].text.section(u'\n', 1) : result.problem;
    if (problem.isEmpty()) {
        QCOMPARE(reason, QString());
    } else {
        QVERIFY2(reason.startsWith(problem), qPrintable(reason));
        QVERIFY(reason.contains(box.folder()));
        if (messages)
            QVERIFY(box.shown[0].text.endsWith(reason));
    }
    // Nothing written, nothing left behind, and a failed append counts nothing.
    QCOMPARE(snapshot(box.folder()), before);
    if (!ok) {
        if (routine == Rewrite || routine == Append)
            QCOMPARE(result.count, 3);
        QCOMPARE(tq::settings().questionsPerLesson, 15);
    }
}

void TestFileFaults::fileChangedBetweenCalls_data()
{
    QTest::addColumn<QString>("file"); // the file that changes after the screen read it
    QTest::addColumn<QString>("change"); // "delete", "folder" or "replace"
    QTest::addColumn<int>("routine"); // what the screen calls next
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("problem"); // start of the problem's text, "" when none
    QTest::addColumn<QByteArray>("after"); // the changed file afterwards (replace only)

    const QString missing = QStringLiteral("ファイルが見つかりません");
    const QString folder = QStringLiteral("ファイルではなくフォルダーです");
    QTest::newRow("data deleted, drill fetches") << kData << "delete" << int(Fetch) << false << missing << QByteArray();
    QTest::newRow("data deleted, editor rewrites")
        << kData << "delete" << int(Rewrite) << false << missing << QByteArray();
    QTest::newRow("data made a folder, editor appends")
        << kData << "folder" << int(Append) << false << folder << QByteArray();
    // The editor still believes in three records; the new file has two. Its records stay,
    // and a placeholder after a record that is not there is not made up.
    QTest::newRow("data replaced, editor appends")
        << kData << "replace" << int(Append) << true << QString()
        << crlf({kDataHeader, "[県庁所在地]", "[ 1116* 372] 0", "新*しん", "b*2"});
    QTest::newRow("grade deleted, drill stores")
        << kGrade << "delete" << int(Store) << false << missing << QByteArray();
    QTest::newRow("grade made a folder, drill stores")
        << kGrade << "folder" << int(Store) << false << folder << QByteArray();
    QTest::newRow("grade made a folder, drill reads")
        << kGrade << "folder" << int(ReadProgress) << false << folder << QByteArray();
    // Another copy of the user's grade file, with another data file's record: it stays.
    QTest::newRow("grade replaced, drill stores")
        << kGrade << "replace" << int(Store) << true << QString()
        << gradeFile({"[他.tqd]", "111* 1", "[" + kData + "]", "000111222* 2"});
}

void TestFileFaults::fileChangedBetweenCalls()
{
    QFETCH(QString, file);
    QFETCH(QString, change);
    QFETCH(int, routine);
    QFETCH(bool, ok);
    QFETCH(QString, problem);
    QFETCH(QByteArray, after);

    tqtest::Sandbox box;
    standardFiles(box);
    // The screen has read what it needs before the file changes under it.
    const Outcome counted = call(Count, 0);
    QVERIFY(counted.ok);
    QCOMPARE(counted.count, 3);
    QVERIFY(call(ReadProgress, counted.count).ok);

    if (change == "delete" || change == "folder")
        QVERIFY(QFile::remove(box.path(file)));
    if (change == "folder")
        QVERIFY(QDir(box.folder()).mkdir(file));
    if (change == "replace")
        box.write(file,
                  file == kData ? crlf({kDataHeader, "[別]", "[ 9* 9] 1", "a*1", "b*2"})
                                : gradeFile({"[他.tqd]", "111* 1", "[" + kData + "]", "000"}));
    auto expected = snapshot(box.folder());
    if (change == "replace")
        expected[file] = after;

    const Outcome result = call(Routine(routine), counted.count, 1);
    QCOMPARE(result.ok, ok);
    if (problem.isEmpty()) {
        QCOMPARE(result.problem, QString());
    } else {
        QVERIFY2(result.problem.startsWith(problem), qPrintable(result.problem));
        QVERIFY(result.problem.contains(file));
    }
    // A missing file is not made up again, a folder stays a folder, the other files keep
    // their bytes.
    QCOMPARE(snapshot(box.folder()), expected);
    if (routine == Rewrite || routine == Append)
        QCOMPARE(result.count, counted.count);
    // A fetch that fails gives no text at all, not one of an earlier record.
    if (routine == Fetch)
        QCOMPARE(result.text, QString());
    QVERIFY(box.shown.isEmpty());
}

void TestFileFaults::unusableFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content"); // kFolderMark: a folder
    QTest::addColumn<int>("routine");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("count"); // the count the routine gives (-1: none, or not checked)
    QTest::addColumn<QByteArray>("after"); // the file afterwards; null: unchanged

    // Bytes that are no text: NULs, bytes valid in neither encoding, a cut lead byte, and
    // by chance a few lines with "*".
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919 + (i >> 3)) & 0xFF);
    binary.prepend("\xA0\x00\x80", 3);
    binary += '\x82';
    const QString unreadable = QStringLiteral("ファイル「");
    const QString folder = QStringLiteral("ファイルではなくフォルダーです");
    const QString notRegular = QStringLiteral("ふつうのファイルではありません");
    const QString tooLarge = QStringLiteral("ファイルが大きすぎて読みこめません");
    // A CP932 file with one byte that is neither CP932 nor UTF-8: readable, never rewritten.
    const QByteArray lossy
        = crlf({kDataHeader, "[説明]", "[ 1* 2] 0", "犬*いぬ"}) + "\x82\xA0*\xA0\xFF\r\n" + sjis("猫*ねこ") + "\r\n";
    const QByteArray lossyGrade = gradeFile({"[他.tqd]", "111* 1"}) + "[\xA0]\r\n000\r\n";

    QTest::newRow("data folder: count") << kData << kFolderMark << int(Count) << false << folder << 0 << QByteArray();
    QTest::newRow("data folder: rewrite")
        << kData << kFolderMark << int(Rewrite) << false << folder << 7 << QByteArray();
    // Loading the progress reads the grade file alone; the count is the screen's (7 here).
    QTest::newRow("data folder: fresh progress")
        << kData << kFolderMark << int(ReadProgress) << true << QString() << 7 << QByteArray();
    QTest::newRow("binary data: count") << kData << binary << int(Count) << true << QString() << -1 << QByteArray();
    QTest::newRow("binary data: rewrite")
        << kData << binary << int(Rewrite) << false << unreadable << 7 << QByteArray();
    QTest::newRow("binary data: append") << kData << binary << int(Append) << false << unreadable << 7 << QByteArray();
    QTest::newRow("empty data: count") << kData << QByteArray("") << int(Count) << true << QString() << 0
                                       << QByteArray();
    // The rewrite of an empty file has nothing to keep: one line end, as the format says.
    QTest::newRow("empty data: rewrite") << kData << QByteArray("") << int(Rewrite) << true << QString() << 7
                                         << QByteArray("\r\n");
    QTest::newRow("lossy data: count") << kData << lossy << int(Count) << true << QString() << 3 << QByteArray();
    // The bad bytes are in a line that is copied as it is: record 1 is corrected all the same.
    QTest::newRow("lossy data: rewrite") << kData << lossy << int(Rewrite) << true << QString() << 7
                                         << crlf({kDataHeader, "[県庁所在地]", "[ 1116* 372] 0", "新*しん"})
            + "\x82\xA0*\xA0\xFF\r\n" + sjis("猫*ねこ") + "\r\n";
    QTest::newRow("lossy grade: store") << kGrade << lossyGrade << int(Store) << true << QString() << -1
                                        << lossyGrade + crlf({"[" + kData + "]", "000111222* 2"});
    // A device or a pipe is no file, and no folder either; nothing waits for a writer.
    QTest::newRow("data pipe: count") << kData << kFifoMark << int(Count) << false << notRegular << 0 << QByteArray();
    QTest::newRow("data pipe: rewrite") << kData << kFifoMark << int(Rewrite) << false << notRegular << 7
                                        << QByteArray();
    QTest::newRow("grade pipe: store") << kGrade << kFifoMark << int(Store) << false << notRegular << -1
                                       << QByteArray();
    // Far bigger than any question file (sparse, so the test writes nothing).
    QTest::newRow("huge data: count") << kData << kHugeMark << int(Count) << false << tooLarge << 0 << QByteArray();
    QTest::newRow("huge data: fresh progress")
        << kData << kHugeMark << int(ReadProgress) << true << QString() << 7 << QByteArray();
    // A grade file that cannot be read still gives a fresh record to drill on.
    QTest::newRow("huge grade: read") << kGrade << kHugeMark << int(ReadProgress) << false << tooLarge << 7
                                      << QByteArray();
}

void TestFileFaults::unusableFile()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(int, routine);
    QFETCH(bool, ok);
    QFETCH(QString, problem);
    QFETCH(int, count);
    QFETCH(QByteArray, after);

    tqtest::Sandbox box;
    standardFiles(box);
    QVERIFY(QFile::remove(box.path(file)));
    if (content == kFolderMark)
        QVERIFY(QDir(box.folder()).mkdir(file));
    else if (content == kFifoMark)
        QCOMPARE(mkfifo(QFile::encodeName(box.path(file)).constData(), 0600), 0);
    else
        box.write(file, content == kHugeMark ? QByteArray() : content);
    if (content == kHugeMark)
        QCOMPARE(truncate(QFile::encodeName(box.path(file)).constData(), platform::kMaxTextFileBytes + 1), 0);
    auto expected = snapshot(box.folder());
    if (!after.isNull())
        expected[file] = after;

    const Outcome result = call(Routine(routine), 7);
    QCOMPARE(result.ok, ok);
    if (problem.isEmpty()) {
        QCOMPARE(result.problem, QString());
    } else {
        QVERIFY2(result.problem.startsWith(problem), qPrintable(result.problem));
        QVERIFY(result.problem.contains(file));
    }
    if (count >= 0 && routine != ReadProgress)
        QCOMPARE(result.count, count);
    QCOMPARE(snapshot(box.folder()), expected);
    if (routine == ReadProgress)
        QCOMPARE(result.text, QString("000").repeated(count));
}

void TestFileFaults::hundredThousandRecords()
{
    tqtest::Sandbox box;
    const int n = 100000;
    const QByteArray original = dataFile(n);
    box.write(kData, original);
    const QString data = box.path(kData);
    const QString grade = box.path(kGrade);
    tq::settings().dataFilePath = data;
    tq::settings().gradeFilePath = grade;
    box.write(kGrade, gradeFile({}));

    const Outcome counted = call(Count, 0);
    QVERIFY(counted.ok);
    QCOMPARE(counted.count, n);
    const Outcome last = call(Fetch, n, n);
    QVERIFY(last.ok);
    QCOMPARE(last.text, QStringLiteral("県%1*市%1").arg(n));
    const Outcome fresh = call(ReadProgress, n);
    QVERIFY(fresh.ok);
    QCOMPARE(fresh.text.size(), 3 * n);

    // The last record rewritten and the placeholder appended: the file is the old one
    // with exactly these two changes.
    const Outcome appended = call(Append, n, n);
    QVERIFY(appended.ok);
    QCOMPARE(appended.count, n + 1);
    QByteArray expected = original;
    const QByteArray lastLine = sjis(QStringLiteral("県%1*市%1").arg(n)) + "\r\n";
    QVERIFY(expected.endsWith(lastLine));
    expected.chop(lastLine.size());
    expected += sjis("新*しん") + "\r\n    *    \r\n";
    QCOMPARE(box.read(kData), expected);

    // A progress record of 300,000 characters goes in and comes back whole.
    const QString progress = QString("012").repeated(n);
    QVERIFY(tq::progress::store(grade, data, progress, n).ok());
    QVERIFY(tq::progress::store(grade, data, progress, n).ok());
    const tq::Result<tq::progress::Stored> stored = tq::progress::load(grade, data, n + 1);
    QVERIFY(stored.ok());
    QCOMPARE(stored.value.record, progress);
    QCOMPARE(stored.value.position, n);
    QCOMPARE(box.read(kGrade),
             gradeFile({"[" + kData + "]"}) + progress.toLatin1() + "* " + QByteArray::number(n) + "\r\n");
}

void TestFileFaults::rewriteKeepsHowOtherLinesRead_data()
{
    QTest::addColumn<bool>("dataFile"); // else a grade file
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kept"); // a line the rewrite must not touch, as it reads

    // Half-width katakana pairs such as "ﾃ､" (C3 A4) are also valid UTF-8 ("ä"). Here only
    // the line that is replaced makes the CP932 file invalid as UTF-8; the new lines are ASCII.
    QTest::newRow("data file") << true << sjis("[h]\r\n[ｱ]\r\n[ 1* 2] 0\r\nq*a\r\nﾃ､*ﾄｱ\r\n")
                               << QStringLiteral("ﾃ､*ﾄｱ");
    QTest::newRow("grade file") << false << sjis("[ﾃ､]\r\n[h]\r\n[a.tqd]\r\nｱ\r\n") << QStringLiteral("[ﾃ､]");
}

void TestFileFaults::rewriteKeepsHowOtherLinesRead()
{
    QFETCH(bool, dataFile);
    QFETCH(QByteArray, content);
    QFETCH(QString, kept);

    tqtest::Sandbox box;
    const QString name = dataFile ? QStringLiteral("a.tqd") : QStringLiteral("a.obe");
    box.write(name, content);
    box.write("a.tqd", dataFile ? content : QByteArray("[h]\r\n[d]\r\n[ 1* 2]\r\nq*a\r\n"));
    tq::settings().dataFilePath = box.path("a.tqd");
    tq::settings().gradeFilePath = box.path("a.obe");
    if (dataFile)
        QVERIFY(tq::datafile::rewrite(box.path("a.tqd"),
                                      {.description = "d", .heights = {}, .count = 2, .record = 1, .text = {"q", "b"}})
                    .ok());
    else
        QVERIFY(call(Store, 0).ok);
    QStringList lines;
    QCOMPARE(platform::readLines(box.path(name), lines), platform::FileStatus::Ok);
    QVERIFY2(lines.contains(kept), qPrintable(lines.join(u'|')));
}

QTEST_GUILESS_MAIN(TestFileFaults)
#include "tst_file_faults.moc"
