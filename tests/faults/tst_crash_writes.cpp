#include "core/datafile.h"
#include "core/progress.h"
#include "core/settings.h"
#include "platform/filesys.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstring>

// The program killed while it saves: the test runs itself a second time as a writer that
// stores settings, a data record and a progress record over and over, each version of
// every file telling which version it is; the writer is killed at random moments and
// every file must then be one version, whole.
class TestCrashWrites : public QObject {
    Q_OBJECT

private slots:
    void killedWriterLeavesWholeFiles();
};

using tqtest::kDataHeader;

namespace {

const QString kData = QStringLiteral("data.tqd");
const QString kGrade = QStringLiteral("花子.obe");
const int kRecords = 12;

// Every third version holds a character outside CP932, so the files switch between CP932
// and UTF-8 as well as between sizes.
QString extra(int v) { return v % 3 == 0 ? QStringLiteral("☃") : QString(); }
QString dataName(int v)
{
    return QStringLiteral("データ") + QString(u'長').repeated(v % 40) + extra(v) + QString::number(v) + ".tqd";
}
QString question(int v)
{
    return QStringLiteral("問") + QString::number(v) + extra(v) + QString(u'長').repeated(v % 50);
}
QString progress(int v) { return u'v' + QString::number(v) + u'-' + QString(u'0').repeated(v % 100) + extra(v); }
QString description(int v) { return QStringLiteral("版") + QString::number(v); }
// Heights within the editor's bars, which is where reading brings them.
tq::datafile::Heights heights(int v) { return {372 + v % 6629, 288 + v % 6713, v % 2}; }
// Record 2 of the data file is the one rewritten.
tq::datafile::Record record(int v) { return {question(v), QStringLiteral("答") + QString::number(v)}; }
int position(int v) { return v % kRecords + 1; }

void setVersion(int v)
{
    tq::Settings& s = tq::settings();
    s.soundOn = v % 2;
    s.resumeAtStartup = v % 3 == 0;
    s.questionsPerLesson = v % 31;
    s.launchCount = v;
    s.windowTop = v;
    s.windowLeft = -v;
    s.windowWidth = v % 7000;
    s.dataFilePath = dataName(v); // for the settings file; the writes use the real one
    s.gradeFilePath = platform::programPath(kGrade);
}

// The writer: versions from `first` on, until it is killed.
int runWriter(const QString& folder, int first)
{
    platform::setProgramFolder(folder);
    tq::resetSettings();
    const QString data = platform::programPath(kData);
    const QString grade = platform::programPath(kGrade);
    for (int v = first;; ++v) {
        setVersion(v);
        tq::Problem problem = tq::saveSettings();
        if (problem.ok())
            problem = tq::datafile::rewrite(data,
                                            {.description = description(v),
                                             .heights = heights(v),
                                             .count = kRecords,
                                             .record = 2,
                                             .text = record(v)})
                          .problem;
        if (problem.ok())
            problem = tq::progress::store(grade, data, progress(v), position(v));
        if (!problem.ok()) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(problem.text()));
            return 1;
        }
        if (v == first) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

QList<QByteArray> crlfLines(const QByteArray& bytes, bool* endsWithCrLf)
{
    *endsWithCrLf = bytes.endsWith("\r\n");
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

int versionIn(const QString& text, const QString& before)
{
    const QRegularExpressionMatch m
        = QRegularExpression('^' + QRegularExpression::escape(before) + "(\\d+)").match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Each check says which version the file is and fails when any part of it belongs to
// another version or is missing.
int checkSettings(const tqtest::Sandbox& box)
{
    bool crlf = false;
    const auto lines = crlfLines(box.read(tq::kSettingsFileName), &crlf);
    if (!crlf || lines.size() != 31) {
        qWarning() << "settings file of" << lines.size() << "lines";
        return -1;
    }
    tq::resetSettings();
    if (!tq::loadSettings().ok())
        return -1;
    const tq::Settings got = tq::settings();
    const int v = got.launchCount;
    setVersion(v);
    const tq::Settings& want = tq::settings();
    const bool same = got.soundOn == want.soundOn && got.resumeAtStartup == want.resumeAtStartup
        && got.questionsPerLesson == want.questionsPerLesson && got.windowTop == want.windowTop
        && got.windowLeft == want.windowLeft && got.windowWidth == want.windowWidth
        && got.dataFilePath == want.dataFilePath && got.gradeFilePath == want.gradeFilePath;
    return same ? v : -1;
}

int checkData(const tqtest::Sandbox& box, const QList<QByteArray>& originalRecords)
{
    const QByteArray bytes = box.read(kData);
    if (!bytes.endsWith("\r\n"))
        return -1;
    const QString path = box.path(kData);
    const tq::Result<tq::datafile::Summary> counted = tq::datafile::count(path);
    if (!counted.ok() || counted.value.count != kRecords)
        return -1;
    const int v = versionIn(counted.value.description, QStringLiteral("版"));
    if (v < 0 || counted.value.heights != heights(v))
        return -1;
    for (int i = 1; i <= kRecords; ++i) {
        const tq::Result<tq::datafile::Record> got = tq::datafile::fetch(path, i);
        const tq::datafile::Record want
            = i == 2 ? record(v) : tq::datafile::splitRecord(QString::fromUtf8(originalRecords[i - 1]));
        if (!got.ok() || got.value != want)
            return -1;
    }
    return v;
}

int checkGrade(const tqtest::Sandbox& box)
{
    bool crlf = false;
    const auto lines = crlfLines(box.read(kGrade), &crlf);
    if (!crlf || lines.size() != 6 || lines[2] != "[other.tqd]" || lines[3] != "111* 1")
        return -1;
    const tq::Result<tq::progress::Stored> stored = tq::progress::load(box.path(kGrade), box.path(kData), kRecords);
    if (!stored.ok())
        return -1;
    const int v = versionIn(stored.value.record, QStringLiteral("v"));
    return v >= 0 && stored.value.record == progress(v) && stored.value.position == position(v) ? v : -1;
}

} // namespace

void TestCrashWrites::killedWriterLeavesWholeFiles()
{
    tqtest::Sandbox box;
    // Version 0 of every file; the grade file also holds another data file's record.
    QList<QByteArray> records;
    QByteArray data = tqtest::sjis(kDataHeader + "\r\n[版0]\r\n[ 0* 0] 0\r\n");
    for (int i = 1; i <= kRecords; ++i) {
        records << QStringLiteral("元%1*もと%1").arg(i).toUtf8();
        data += tqtest::sjis(QString::fromUtf8(records.last())) + "\r\n";
    }
    box.write(kData, data);
    box.write(kGrade,
              tqtest::sjis("[花子のＴＱおぼえ道場の成績]\r\n[これは【ＴＱおぼえ道場】の成績ファイルです。]\r\n"
                           "[other.tqd]\r\n111* 1\r\n[data.tqd]\r\nv0-* 1\r\n"));
    setVersion(0);
    QVERIFY(tq::saveSettings().ok());

    const quint32 seed = qEnvironmentVariableIsSet("TQ_CRASH_SEED") ? qEnvironmentVariableIntValue("TQ_CRASH_SEED")
                                                                    : QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u (TQ_CRASH_SEED repeats them)", seed);
    QRandomGenerator random(seed);
    qint64 versions = 0;
    for (int kill = 0; kill < 20; ++kill) {
        const int first = (kill + 1) * 100000;
        QProcess writer;
        writer.setProgram(QCoreApplication::applicationFilePath());
        writer.setArguments({"--crash-writer", box.folder(), QString::number(first)});
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start();
        QVERIFY(writer.waitForStarted());
        while (!writer.canReadLine() && writer.state() == QProcess::Running)
            writer.waitForReadyRead(1000);
        QCOMPARE(writer.readLine(), QByteArray("ready\n"));
        QThread::usleep(random.bounded(1, 60000));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        // Each file is one whole version: the one before the run or one the writer made.
        const int s = checkSettings(box);
        const int d = checkData(box, records);
        const int g = checkGrade(box);
        // The writer had finished one round before it could be killed.
        QVERIFY2(s >= first, qPrintable(QString("settings: version %1").arg(s)));
        QVERIFY2(d >= first, qPrintable(QString("data file: version %1").arg(d)));
        QVERIFY2(g >= first, qPrintable(QString("grade file: version %1").arg(g)));
        versions += (s - first) + (d - first) + (g - first);
    }
    qInfo() << versions << "versions written after the first round of each run";
    // Writes cut off may leave temporary files, but no list of the program shows one (the
    // selection screen's grade files, the editor's data files), and the cleaning at the
    // next start takes them all (age 0: these writers are all dead).
    QCOMPARE(platform::dirSearch(box.folder(), QStringLiteral("*.tqd*;*.obe;*.tqd")), QStringList({kData, kGrade}));
    const QStringList real{kData, kGrade, tq::kSettingsFileName}; // as QDir sorts them
    const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    const qsizetype left = QDir(box.folder()).entryList(all).size() - real.size();
    QCOMPARE(platform::removeLeftoverTemporaries(box.folder(), 0), left);
    QCOMPARE(QDir(box.folder()).entryList(all, QDir::Name), real);
    qInfo() << left << "temporary files left by killed writes, cleaned";
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--crash-writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    QCoreApplication app(argc, argv);
    TestCrashWrites test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_writes.moc"
