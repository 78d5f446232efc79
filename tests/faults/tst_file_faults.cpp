#include "core/module1.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

const QString kHeader = QStringLiteral("[これは【ＴＱおぼえ道場】のデータ―ファイルです。]");
const QString kData = QStringLiteral("県.tqd");
const QString kGrade = QStringLiteral("花子.obe");
const QByteArray kFolderMark = "<folder>";
const QByteArray kFifoMark = "<fifo>";
const QByteArray kHugeMark = "<huge>";

tq::SharedState& st() { return tq::shared(); }

QByteArray crlf(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += sjis(l) + "\r\n";
    return out;
}

QByteArray dataFile(int records)
{
    QStringList lines{kHeader, "[県庁所在地]", "[ 1116* 372] 0"};
    for (int i = 1; i <= records; ++i)
        lines << QStringLiteral("県%1*市%1").arg(i);
    return crlf(lines);
}

QByteArray gradeFile(const QStringList& records)
{
    return crlf(QStringList{"[花子のＴＱおぼえ道場の成績]", "[これは【ＴＱおぼえ道場】の成績ファイルです。]"} + records);
}

// Every entry of the program folder: files with their bytes, folders marked.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            out[name] = kFolderMark;
        } else if (!it.fileInfo().isFile()) {
            out[name] = kFifoMark;
        } else {
            QFile f(path);
            out[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
    }
    return out;
}

// The program folder as a user without write permission sees it. Root passes every
// permission check, so as root the routines run as "nobody" meanwhile (the effective
// user only; the saved one takes root back).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder)
    {
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                           | QFile::ReadOther | QFile::ExeOther);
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

bool call(Routine routine, int position = 1)
{
    switch (routine) {
    case LoadSettings:
        return tq::loadsettings();
    case SaveSettings:
        return tq::savesettings();
    case Count:
        st().dataFileOp = 1;
        st().questionCount = 0;
        return tq::readdata();
    case Fetch:
        st().dataFileOp = 2;
        st().currentQuestion = position;
        return tq::readdata();
    case Rewrite:
    case Append:
        st().dataFileOp = routine == Rewrite ? 3 : 4;
        st().currentQuestion = position;
        st().chosenAnswer = QStringLiteral("県庁所在地");
        st().questionHeight = 1116;
        st().answerHeight = 372;
        st().questionText = QStringLiteral("新");
        st().answerText = QStringLiteral("しん");
        return tq::writedata();
    case ReadProgress:
        return tq::readprogress();
    case Store:
        st().gradeFileOp = 2;
        st().progressString = QStringLiteral("000111222");
        st().currentQuestion = 2;
        return tq::writeprogress();
    case NewDataFile:
        return tq::writeNewDataFile(platform::programPath(QStringLiteral("新しい.tqd")), "説明", 1116, 372, "問", "答");
    }
    return false;
}

// The files every case starts from: settings, a data file of three records and a grade
// file with another data file's record (so that reading the progress counts).
void standardFiles(const tqtest::Sandbox& box)
{
    st().dataFilePath = box.path(kData);
    st().gradeFilePath = box.path(kGrade);
    st().questionsPerLesson = 15;
    QVERIFY(tq::savesettings());
    box.write(kData, dataFile(3));
    box.write(kGrade, gradeFile({"[他.tqd]", "111* 1"}));
    st().questionCount = 3;
}

} // namespace

void TestFileFaults::readOnlyFolder_data()
{
    QTest::addColumn<int>("routine");
    QTest::addColumn<bool>("settingsFileThere");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("problem"); // "" when none
    QTest::addColumn<int>("messages");    // boxes shown by the routine itself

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
    const tq::SharedState fields = st();

    bool result;
    {
        ReadOnlyFolder readOnly(box.folder());
        if (!readOnly.writesFail())
            QSKIP("this machine lets us write into a read-only folder");
        result = call(Routine(routine));
    }
    QCOMPARE(result, ok);
    if (problem.isEmpty()) {
        QCOMPARE(st().lastFileProblem, QString());
    } else {
        QVERIFY2(st().lastFileProblem.startsWith(problem), qPrintable(st().lastFileProblem));
        QVERIFY(st().lastFileProblem.contains(box.folder()));
    }
    QCOMPARE(box.shown.size(), messages);
    if (messages)
        QVERIFY(box.shown[0].text.contains(QStringLiteral("設定を保存できませんでした")));
    // Nothing written, nothing left behind, and a failed append counts nothing.
    QCOMPARE(snapshot(box.folder()), before);
    if (!ok) {
        QCOMPARE(st().questionCount, fields.questionCount);
        QCOMPARE(st().questionsPerLesson, fields.questionsPerLesson);
    }
}

void TestFileFaults::fileChangedBetweenCalls_data()
{
    QTest::addColumn<QString>("file");     // the file that changes after the screen read it
    QTest::addColumn<QString>("change");   // "delete", "folder" or "replace"
    QTest::addColumn<int>("routine");      // what the screen calls next
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("problem");  // start of lastFileProblem, "" when none
    QTest::addColumn<QByteArray>("after"); // the changed file afterwards (replace only)

    const QString missing = QStringLiteral("ファイルが見つかりません");
    const QString folder = QStringLiteral("ファイルではなくフォルダーです");
    QTest::newRow("data deleted, drill fetches") << kData << "delete" << int(Fetch) << false << missing << QByteArray();
    QTest::newRow("data deleted, editor rewrites") << kData << "delete" << int(Rewrite) << false << missing << QByteArray();
    QTest::newRow("data made a folder, editor appends") << kData << "folder" << int(Append) << false << folder << QByteArray();
    // The editor still believes in three records; the new file has two. Its records stay,
    // and a placeholder after a record that is not there is not made up.
    QTest::newRow("data replaced, editor appends")
        << kData << "replace" << int(Append) << true << QString()
        << crlf({kHeader, "[県庁所在地]", "[ 1116* 372] 0", "新*しん", "b*2"});
    QTest::newRow("grade deleted, drill stores") << kGrade << "delete" << int(Store) << false << missing << QByteArray();
    QTest::newRow("grade made a folder, drill stores") << kGrade << "folder" << int(Store) << false << folder << QByteArray();
    QTest::newRow("grade made a folder, drill reads") << kGrade << "folder" << int(ReadProgress) << false << folder
                                                      << QByteArray();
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
    QVERIFY(call(Count));
    QVERIFY(call(ReadProgress));
    st().questionText = QStringLiteral("前の問題");

    if (change == "delete" || change == "folder")
        QVERIFY(QFile::remove(box.path(file)));
    if (change == "folder")
        QVERIFY(QDir(box.folder()).mkdir(file));
    if (change == "replace")
        box.write(file, file == kData ? crlf({kHeader, "[別]", "[ 9* 9] 1", "a*1", "b*2"})
                                      : gradeFile({"[他.tqd]", "111* 1", "[" + kData + "]", "000"}));
    auto expected = snapshot(box.folder());
    if (change == "replace")
        expected[file] = after;
    const int count = st().questionCount;

    QCOMPARE(call(Routine(routine)), ok);
    if (problem.isEmpty()) {
        QCOMPARE(st().lastFileProblem, QString());
    } else {
        QVERIFY2(st().lastFileProblem.startsWith(problem), qPrintable(st().lastFileProblem));
        QVERIFY(st().lastFileProblem.contains(file));
    }
    // A missing file is not made up again, a folder stays a folder, the other files keep
    // their bytes.
    QCOMPARE(snapshot(box.folder()), expected);
    QCOMPARE(st().questionCount, count);
    if (routine == Fetch)
        QCOMPARE(st().questionText, QStringLiteral("前の問題"));
    QVERIFY(box.shown.isEmpty());
}

void TestFileFaults::unusableFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content"); // kFolderMark: a folder
    QTest::addColumn<int>("routine");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("count");          // questionCount afterwards
    QTest::addColumn<QByteArray>("after");   // the file afterwards; null: unchanged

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
    const QByteArray lossy = crlf({kHeader, "[説明]", "[ 1* 2] 0", "犬*いぬ"}) + "\x82\xA0*\xA0\xFF\r\n" + sjis("猫*ねこ") + "\r\n";
    const QByteArray lossyGrade = gradeFile({"[他.tqd]", "111* 1"}) + "[\xA0]\r\n000\r\n";

    QTest::newRow("data folder: count") << kData << kFolderMark << int(Count) << false << folder << 0 << QByteArray();
    QTest::newRow("data folder: rewrite") << kData << kFolderMark << int(Rewrite) << false << folder << 7 << QByteArray();
    QTest::newRow("data folder: fresh progress") << kData << kFolderMark << int(ReadProgress) << false << folder << 7
                                                 << QByteArray();
    QTest::newRow("binary data: count") << kData << binary << int(Count) << true << QString() << -1 << QByteArray();
    QTest::newRow("binary data: rewrite") << kData << binary << int(Rewrite) << false << unreadable << 7 << QByteArray();
    QTest::newRow("binary data: append") << kData << binary << int(Append) << false << unreadable << 7 << QByteArray();
    QTest::newRow("empty data: count") << kData << QByteArray("") << int(Count) << true << QString() << 0 << QByteArray();
    // The rewrite of an empty file has nothing to keep: one line end, as the format says.
    QTest::newRow("empty data: rewrite") << kData << QByteArray("") << int(Rewrite) << true << QString() << 7
                                         << QByteArray("\r\n");
    QTest::newRow("lossy data: count") << kData << lossy << int(Count) << true << QString() << 3 << QByteArray();
    // The bad bytes are in a line that is copied as it is: record 1 is corrected all the same.
    QTest::newRow("lossy data: rewrite")
        << kData << lossy << int(Rewrite) << true << QString() << 7
        << crlf({kHeader, "[県庁所在地]", "[ 1116* 372] 0", "新*しん"}) + "\x82\xA0*\xA0\xFF\r\n" + sjis("猫*ねこ") + "\r\n";
    QTest::newRow("lossy grade: store") << kGrade << lossyGrade << int(Store) << true << QString() << 7
                                        << lossyGrade + crlf({"[" + kData + "]", "000111222"});
    // A device or a pipe is no file, and no folder either; nothing waits for a writer.
    QTest::newRow("data pipe: count") << kData << kFifoMark << int(Count) << false << notRegular << 0 << QByteArray();
    QTest::newRow("data pipe: rewrite") << kData << kFifoMark << int(Rewrite) << false << notRegular << 7 << QByteArray();
    QTest::newRow("grade pipe: store") << kGrade << kFifoMark << int(Store) << false << notRegular << 7 << QByteArray();
    // Far bigger than any question file (sparse, so the test writes nothing).
    QTest::newRow("huge data: count") << kData << kHugeMark << int(Count) << false << tooLarge << 0 << QByteArray();
    QTest::newRow("huge data: fresh progress") << kData << kHugeMark << int(ReadProgress) << false << tooLarge << 7
                                               << QByteArray();
    QTest::newRow("huge grade: read") << kGrade << kHugeMark << int(ReadProgress) << false << tooLarge << 3 << QByteArray();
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
    st().questionCount = 7;

    QCOMPARE(call(Routine(routine)), ok);
    if (problem.isEmpty()) {
        QCOMPARE(st().lastFileProblem, QString());
    } else {
        QVERIFY2(st().lastFileProblem.startsWith(problem), qPrintable(st().lastFileProblem));
        QVERIFY(st().lastFileProblem.contains(file));
    }
    if (count >= 0)
        QCOMPARE(st().questionCount, count);
    QCOMPARE(snapshot(box.folder()), expected);
    if (routine == ReadProgress && ok)
        QCOMPARE(st().progressString, QString("000").repeated(count));
}

void TestFileFaults::hundredThousandRecords()
{
    tqtest::Sandbox box;
    const int n = 100000;
    const QByteArray original = dataFile(n);
    box.write(kData, original);
    st().dataFilePath = box.path(kData);
    st().gradeFilePath = box.path(kGrade);
    box.write(kGrade, gradeFile({}));

    QVERIFY(call(Count));
    QCOMPARE(st().questionCount, n);
    QVERIFY(call(Fetch, n));
    QCOMPARE(st().questionText, QStringLiteral("県%1").arg(n));
    QCOMPARE(st().answerText, QStringLiteral("市%1").arg(n));
    QVERIFY(call(ReadProgress));
    QCOMPARE(st().progressString.size(), 3 * n);

    // The last record rewritten and the placeholder appended: the file is the old one
    // with exactly these two changes.
    st().questionCount = n;
    QVERIFY(call(Append, n));
    QCOMPARE(st().questionCount, n + 1);
    QByteArray expected = original;
    const QByteArray last = sjis(QStringLiteral("県%1*市%1").arg(n)) + "\r\n";
    QVERIFY(expected.endsWith(last));
    expected.chop(last.size());
    expected += sjis("新*しん") + "\r\n    *    \r\n";
    QCOMPARE(box.read(kData), expected);

    // A progress record of 300,000 characters goes in and comes back whole.
    const QString progress = QString("012").repeated(n);
    st().gradeFileOp = 2;
    st().progressString = progress;
    st().currentQuestion = n;
    QVERIFY(tq::writeprogress());
    QVERIFY(tq::writeprogress());
    st().progressString.clear();
    st().questionCount = n + 1;
    QVERIFY(call(ReadProgress));
    QCOMPARE(st().progressString, progress);
    QCOMPARE(st().currentQuestion, n);
    QCOMPARE(box.read(kGrade), gradeFile({"[" + kData + "]"}) + progress.toLatin1() + "* " + QByteArray::number(n) + "\r\n");
}

void TestFileFaults::rewriteKeepsHowOtherLinesRead_data()
{
    QTest::addColumn<bool>("dataFile"); // else a grade file
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kept");  // a line the rewrite must not touch, as it reads

    // Half-width katakana pairs such as "ﾃ､" (C3 A4) are also valid UTF-8 ("ä"). Here only
    // the line that is replaced makes the CP932 file invalid as UTF-8; the new lines are ASCII.
    QTest::newRow("data file") << true << sjis("[h]\r\n[ｱ]\r\n[ 1* 2] 0\r\nq*a\r\nﾃ､*ﾄｱ\r\n") << QStringLiteral("ﾃ､*ﾄｱ");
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
    st().dataFilePath = box.path("a.tqd");
    st().gradeFilePath = box.path("a.obe");
    if (dataFile) {
        st().dataFileOp = 3;
        st().currentQuestion = 1;
        st().chosenAnswer = QStringLiteral("d");
        st().questionText = QStringLiteral("q");
        st().answerText = QStringLiteral("b");
        QVERIFY(tq::writedata());
    } else {
        QVERIFY(call(Store));
    }
    QStringList lines;
    QCOMPARE(platform::readLines(box.path(name), lines), platform::FileStatus::Ok);
    QVERIFY2(lines.contains(kept), qPrintable(lines.join(u'|')));
}

QTEST_GUILESS_MAIN(TestFileFaults)
#include "tst_file_faults.moc"
