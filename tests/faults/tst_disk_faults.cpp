#include "core/datafile.h"
#include "core/progress.h"
#include "core/settings.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using tqtest::crlf;
using tqtest::kDataHeader;

// Where and how the program's saves write: a link put into the program folder never makes
// a save replace another file, a disk that fails at any step leaves the old file as it was
// and says why in Japanese, and the temporary files of saves cut off are cleaned away.
// The test runs under tests/support/faultshim.c (it starts itself again with it loaded).
class TestDiskFaults : public QObject {
    Q_OBJECT

private slots:
    void linkedFile_data();
    void linkedFile();
    void failingDisk_data();
    void failingDisk();
    void fileNotTheUsers_data();
    void fileNotTheUsers();
    void runAsRootKeepsOwners_data();
    void runAsRootKeepsOwners();
    void leftovers_data();
    void leftovers();
};

using tqtest::snapshot;

namespace {

constexpr uid_t kOtherUser = 65534;

// The shim's arming call, present when the test runs under it.
int (*g_arm)(const char*) = nullptr;
int (*g_fired)() = nullptr;

const QString kData = QStringLiteral("県.tqd");
const QString kGrade = QStringLiteral("花子.obe");

enum Routine { SaveSettings, StoreProgress, AppendRecord };

QString fileOf(Routine routine)
{
    return routine == SaveSettings ? tq::kSettingsFileName : routine == StoreProgress ? kGrade : kData;
}

QByteArray gradeFile() { return tqtest::gradeFile(QStringLiteral("花子")) + crlf({"[他.tqd]", "111* 1"}); }

// Settings, a data file of three records and a grade file with another data file's record.
void standardFiles(const tqtest::Sandbox& box)
{
    tq::Settings& s = tq::settings();
    s.dataFilePath = box.path(kData);
    s.gradeFilePath = box.path(kGrade);
    s.questionsPerLesson = 15;
    QVERIFY(tq::saveSettings().ok());
    box.write(kData, tqtest::dataFile(QStringLiteral("県庁所在地"), 3));
    box.write(kGrade, gradeFile());
    // What the routines below change.
    s.questionsPerLesson = 23;
}

// A routine as the screens call it: the settings saved, a progress record stored, the
// editor's 次の問題 on the last record (the record rewritten and a new one appended).
tq::Problem call(Routine routine)
{
    switch (routine) {
    case SaveSettings:
        return tq::saveSettings();
    case StoreProgress:
        return tq::progress::store(tq::settings().gradeFilePath, tq::settings().dataFilePath,
                                   QStringLiteral("000111222"), 2);
    case AppendRecord:
        return tq::datafile::rewrite(tq::settings().dataFilePath,
                                     {.description = QStringLiteral("県庁所在地"),
                                      .heights = {1116, 372, 0},
                                      .count = 3,
                                      .record = 3,
                                      .text = {QStringLiteral("新"), QStringLiteral("しん")},
                                      .append = true})
            .problem;
    }
    return {};
}

// What the routine wrote, as the program reads it back.
void checkWritten(Routine routine)
{
    switch (routine) {
    case SaveSettings:
        tq::resetSettings();
        QVERIFY(tq::loadSettings().ok());
        QCOMPARE(tq::settings().questionsPerLesson, 23);
        break;
    case StoreProgress: {
        const auto stored = tq::progress::load(tq::settings().gradeFilePath, tq::settings().dataFilePath, 3);
        QVERIFY(stored.ok());
        QCOMPARE(stored.value.record, QStringLiteral("000111222"));
        QCOMPARE(stored.value.position, 2);
        break;
    }
    case AppendRecord: {
        const auto counted = tq::datafile::count(tq::settings().dataFilePath);
        QVERIFY(counted.ok());
        QCOMPARE(counted.value.count, 4);
        const auto third = tq::datafile::fetch(tq::settings().dataFilePath, 3);
        QVERIFY(third.ok());
        QCOMPARE(third.value.question, QStringLiteral("新"));
        break;
    }
    }
}

void chownTo(const QString& path, uid_t uid)
{
    QVERIFY2(::lchown(QFile::encodeName(path).constData(), uid, uid) == 0, qPrintable(path));
}

} // namespace

void TestDiskFaults::linkedFile_data()
{
    QTest::addColumn<int>("routine");
    QTest::addColumn<QString>("target"); // outside, other, missing, own
    QTest::addColumn<QString>("first"); // the message's first line, before the path; "" when written
    QTest::addColumn<QStringList>("reason"); // parts of the message after its first line

    const QStringList outside{QStringLiteral("はほかの場所のファイル（"),
                              QStringLiteral("）へのリンクなので、書きこみません。")};
    const QStringList other{QStringLiteral("はリンクで、その先のファイル（"), QStringLiteral("はほかのユーザーのもの"),
                            QStringLiteral("sudo chown")};
    const QStringList missing{QStringLiteral("は見つからないファイル（"),
                              QStringLiteral("へのリンクなので、書きこみません。")};
    const QString cannot = QStringLiteral("ファイルに書きこめません：");
    for (const auto& [routine, name] : {std::pair{SaveSettings, "settings"}, std::pair{StoreProgress, "grade file"},
                                        std::pair{AppendRecord, "data file"}}) {
        QTest::addRow("%s -> outside the program folder", name) << int(routine) << "outside" << cannot << outside;
        QTest::addRow("%s -> inside, another user's", name) << int(routine) << "other" << cannot << other;
        // The grade and data files are read before they are written: the reading says it.
        if (routine == SaveSettings)
            QTest::addRow("%s -> missing file", name) << int(routine) << "missing" << cannot << missing;
        else
            QTest::addRow("%s -> missing file", name)
                << int(routine) << "missing" << QStringLiteral("ファイルが見つかりません：") << QStringList();
        QTest::addRow("%s -> inside, the user's own", name) << int(routine) << "own" << QString() << QStringList();
    }
}

void TestDiskFaults::linkedFile()
{
    QFETCH(int, routine);
    QFETCH(QString, target);
    QFETCH(QString, first);
    QFETCH(QStringList, reason);

    tqtest::Sandbox box;
    standardFiles(box);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString name = fileOf(Routine(routine));
    const QString linkPath = box.path(name);
    // The file the link names holds what the file itself held.
    QString targetPath = target == "outside" ? elsewhere.filePath(QStringLiteral("大事な.txt"))
                                             : box.path(QStringLiteral("中/") + name);
    QVERIFY(QDir(box.folder()).mkdir(QStringLiteral("中")));
    QVERIFY(QFile::rename(linkPath, targetPath));
    if (target == "missing")
        QVERIFY(QFile::remove(targetPath));
    if (target == "other")
        chownTo(targetPath, kOtherUser);
    QVERIFY(QFile::link(targetPath, linkPath));
    const auto before = snapshot(box.folder());
    const auto beforeElsewhere = snapshot(elsewhere.path());

    const tq::Problem problem = call(Routine(routine));

    // The link stays the same link in every case.
    QCOMPARE(QFileInfo(linkPath).symLinkTarget(), QFileInfo(targetPath).absoluteFilePath());
    QCOMPARE(snapshot(elsewhere.path()), beforeElsewhere);
    if (first.isEmpty()) {
        QVERIFY2(problem.ok(), qPrintable(problem.text()));
        checkWritten(Routine(routine));
        // Only the linked file changed, and nothing was left beside it.
        auto after = snapshot(box.folder());
        QVERIFY(after[QStringLiteral("中/") + name] != before[QStringLiteral("中/") + name]);
        after[QStringLiteral("中/") + name] = before[QStringLiteral("中/") + name];
        QCOMPARE(after, before);
        return;
    }
    QVERIFY(!problem.ok());
    QCOMPARE(problem.text().section(u'\n', 0, 0), first + linkPath);
    const QString rest = problem.text().section(u'\n', 1);
    if (!reason.isEmpty()) {
        QVERIFY2(rest.startsWith(u'「' + name + u'」'), qPrintable(rest));
        // Where the link leads, as the user can find it.
        QVERIFY2(rest.contains(target == "missing" ? targetPath : QFileInfo(targetPath).canonicalFilePath()),
                 qPrintable(rest));
    }
    for (const QString& part : reason)
        QVERIFY2(rest.contains(part), qPrintable(rest));
    QCOMPARE(snapshot(box.folder()), before);
}

void TestDiskFaults::failingDisk_data()
{
    QTest::addColumn<int>("routine");
    QTest::addColumn<QString>("fault"); // for the shim: call:ERROR:n
    QTest::addColumn<bool>("foldersOwner"); // the program folder belongs to another user
    QTest::addColumn<bool>("written"); // the new file is in place
    QTest::addColumn<QStringList>("message"); // a part of each of its lines; empty when there is none

    const QString cannot = QStringLiteral("ファイルに書きこめません：");
    const QString full = QStringLiteral("ディスクの空き容量がありません。");
    const QString io = QStringLiteral("ディスクの読み書きでエラーが起きました。");
    const QString denied = QStringLiteral("書きこむ権限がありません。");
    for (const auto& [routine, name] : {std::pair{SaveSettings, "settings"}, std::pair{StoreProgress, "grade file"}}) {
        QTest::addRow("%s: disk full", name)
            << int(routine) << "write:ENOSPC:1" << false << false << QStringList{cannot, full};
        // The flush to the disk is where a failing stick or card says so.
        QTest::addRow("%s: flush fails", name)
            << int(routine) << "fdatasync:EIO:1" << false << false << QStringList{cannot, io};
        QTest::addRow("%s: rename fails", name)
            << int(routine) << "rename:EIO:1" << false << false << QStringList{cannot, io};
        QTest::addRow("%s: no permission", name)
            << int(routine) << "open:EACCES:1" << false << false << QStringList{cannot, denied};
        // Left by a run as root: whose folder it is and the command that mends it.
        QTest::addRow("%s: no permission, another user's folder", name)
            << int(routine) << "open:EACCES:1" << true << false
            << QStringList{cannot, denied, QStringLiteral("」はユーザー「nobody」のもので"),
                           QStringLiteral("端末で sudo chown -R ")};
        // The rest is written after a short write, whole.
        QTest::addRow("%s: short write", name) << int(routine) << "write:SHORT:1" << false << true << QStringList();
        // The new file is in place but the folder's entry may not be on the disk yet.
        QTest::addRow("%s: folder flush fails", name)
            << int(routine) << "fsync:EIO:1" << false << true
            << QStringList{QStringLiteral("ファイルを書きかえましたが、ディスクに残ったか確かめられません："), io,
                           QStringLiteral("新しい内容は入っていますが")};
    }
}

void TestDiskFaults::failingDisk()
{
    QFETCH(int, routine);
    QFETCH(QString, fault);
    QFETCH(bool, foldersOwner);
    QFETCH(bool, written);
    QFETCH(QStringList, message);

    tqtest::Sandbox box;
    standardFiles(box);
    const QString name = fileOf(Routine(routine));
    // What the routine writes when the disk behaves, then the old file back.
    const QByteArray old = box.read(name);
    QVERIFY(call(Routine(routine)).ok());
    const QByteArray fresh = box.read(name);
    QVERIFY(fresh != old);
    box.write(name, old);
    if (foldersOwner)
        chownTo(box.folder(), kOtherUser);
    auto expected = snapshot(box.folder());
    if (written)
        expected[name] = fresh;

    QCOMPARE(g_arm(fault.toLatin1().constData()), 0);
    const tq::Problem problem = call(Routine(routine));
    const bool fired = g_fired();
    g_arm("");
    if (foldersOwner)
        chownTo(box.folder(), ::geteuid());

    QVERIFY(fired);
    QCOMPARE(problem.ok(), message.isEmpty());
    const QStringList lines = problem.text().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), message.size());
    for (qsizetype i = 0; i < message.size(); ++i)
        QVERIFY2(lines[i].contains(message[i]), qPrintable(problem.text()));
    if (!message.isEmpty())
        QVERIFY(lines[0].startsWith(message[0]) && lines[0].endsWith(box.path(name)));
    if (foldersOwner)
        QVERIFY2(problem.text().contains(u'「' + box.folder() + u'」'), qPrintable(problem.text()));
    // The old file or the whole new one, and no temporary file beside it.
    QCOMPARE(snapshot(box.folder()), expected);
}

void TestDiskFaults::fileNotTheUsers_data()
{
    QTest::addColumn<int>("routine");
    QTest::addColumn<bool>("leftByRoot"); // else the user's own, made read-only
    QTest::addColumn<QStringList>("message"); // a part of each of its lines

    const QString cannot = QStringLiteral("ファイルに書きこめません：");
    const QString denied = QStringLiteral("書きこむ権限がありません。");
    for (const auto& [routine, name] : {std::pair{SaveSettings, "settings"}, std::pair{StoreProgress, "grade file"}}) {
        QTest::addRow("%s: made read-only", name) << int(routine) << false << QStringList{cannot, denied};
        QTest::addRow("%s: left by a run as root", name)
            << int(routine) << true
            << QStringList{cannot, denied, QStringLiteral("」はユーザー「root」のもので、ユーザー「nobody」からは"),
                           QStringLiteral("端末で sudo chown nobody ")};
    }
}

// The folder is the user's, so a rename would replace the file all the same; the save
// refuses it as an editor would. The routine runs as "nobody" (root passes every check).
void TestDiskFaults::fileNotTheUsers()
{
    QFETCH(int, routine);
    QFETCH(bool, leftByRoot);
    QFETCH(QStringList, message);

    if (::geteuid() != 0)
        QSKIP("needs root to act as two users");
    tqtest::Sandbox box;
    standardFiles(box);
    const QString name = fileOf(Routine(routine));
    chownTo(box.folder(), kOtherUser);
    const auto everyone = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    if (leftByRoot) {
        QVERIFY(QFile::setPermissions(box.path(name), everyone | QFile::WriteOwner));
    } else {
        chownTo(box.path(name), kOtherUser);
        QVERIFY(QFile::setPermissions(box.path(name), everyone));
    }
    const auto before = snapshot(box.folder());

    QCOMPARE(::seteuid(kOtherUser), 0);
    const tq::Problem problem = call(Routine(routine));
    QCOMPARE(::seteuid(0), 0);
    chownTo(box.folder(), 0);

    const QStringList lines = problem.text().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), message.size());
    for (qsizetype i = 0; i < message.size(); ++i)
        QVERIFY2(lines[i].contains(message[i]), qPrintable(problem.text()));
    QVERIFY(lines[0].startsWith(message[0]) && lines[0].endsWith(box.path(name)));
    if (leftByRoot)
        QVERIFY2(lines[2].startsWith(u'「' + box.path(name) + u'」'), qPrintable(problem.text()));
    QCOMPARE(snapshot(box.folder()), before);
}

void TestDiskFaults::runAsRootKeepsOwners_data()
{
    QTest::addColumn<int>("routine");
    QTest::addColumn<bool>("existing"); // else made by this save
    QTest::addRow("settings: replaced") << int(SaveSettings) << true;
    QTest::addRow("settings: new") << int(SaveSettings) << false;
    QTest::addRow("grade file: replaced") << int(StoreProgress) << true; // a store needs the file
}

// A run with sudo writes into the user's folder: afterwards the user must still own every
// file there, or the next plain run could not save.
void TestDiskFaults::runAsRootKeepsOwners()
{
    QFETCH(int, routine);
    QFETCH(bool, existing);

    if (::geteuid() != 0)
        QSKIP("needs root to act as two users");
    tqtest::Sandbox box;
    standardFiles(box);
    const QString name = fileOf(Routine(routine));
    if (!existing)
        QVERIFY(QFile::remove(box.path(name)));
    chownTo(box.folder(), kOtherUser);
    if (existing)
        chownTo(box.path(name), kOtherUser);

    const tq::Problem problem = call(Routine(routine));
    struct stat st {};
    const int statted = ::stat(QFile::encodeName(box.path(name)).constData(), &st);
    chownTo(box.folder(), 0);
    QVERIFY2(problem.ok(), qPrintable(problem.text()));
    QCOMPARE(statted, 0);
    QCOMPARE(st.st_uid, kOtherUser);
    QCOMPARE(st.st_gid, gid_t(kOtherUser));
}

void TestDiskFaults::leftovers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, folder, link, other (another user's file)
    QTest::addColumn<int>("age"); // seconds
    QTest::addColumn<bool>("removed");

    const QString ours = QStringLiteral(".tqoboe-0123456789abcdef.tmp");
    QTest::newRow("a save cut off") << ours << "file" << 120 << true;
    QTest::newRow("a save perhaps still going on") << ours << "file" << 5 << false;
    QTest::newRow("a folder of that name") << ours << "folder" << 120 << false;
    QTest::newRow("a link of that name") << ours << "link" << 120 << false;
    QTest::newRow("another user's file") << ours << "other" << 120 << false;
    QTest::newRow("another shape: shorter") << ".tqoboe-0123.tmp"
                                            << "file" << 120 << false;
    QTest::newRow("another shape: capitals") << ".tqoboe-0123456789ABCDEF.tmp"
                                             << "file" << 120 << false;
    QTest::newRow("another shape: not hidden") << "tqoboe-0123456789abcdef.tmp"
                                               << "file" << 120 << false;
    QTest::newRow("another shape: longer") << ".tqoboe-0123456789abcdef.tmp.bak"
                                           << "file" << 120 << false;
    // What the saves of earlier versions left ("name.XXXXXX") cannot be told from a
    // user's "name.backup": it stays.
    QTest::newRow("an earlier version's temporary name") << "花子.obe.aB3dE9"
                                                         << "file" << 120 << false;
}

void TestDiskFaults::leftovers()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, age);
    QFETCH(bool, removed);

    tqtest::Sandbox box;
    box.write(kGrade, gradeFile());
    const QString path = box.path(name);
    if (kind == "folder")
        QVERIFY(QDir(box.folder()).mkdir(name));
    else if (kind == "link")
        QVERIFY(QFile::link(box.path(kGrade), path));
    else
        box.write(name, "cut off");
    if (kind == "other")
        chownTo(path, kOtherUser);
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - age, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    auto expected = snapshot(box.folder());
    if (removed)
        expected.remove(name);

    QCOMPARE(platform::removeLeftoverTemporaries(box.folder()), removed ? 1 : 0);
    QCOMPARE(snapshot(box.folder()), expected);
}

int main(int argc, char** argv)
{
    g_arm = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_DEFAULT, "tq_fault_arm"));
    g_fired = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "tq_fault_fired"));
    if (!g_arm || !g_fired) {
        // Once more, with the shim loaded before the C library.
        if (qEnvironmentVariableIsSet("TQ_FAULTSHIM_LOADED")) {
            std::fprintf(stderr, "the fault shim %s did not load\n", TQ_FAULTSHIM);
            return 1;
        }
        setenv("LD_PRELOAD", TQ_FAULTSHIM, 1);
        setenv("TQ_FAULTSHIM_LOADED", "1", 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
        execv("/proc/self/exe", argv);
        std::perror("cannot start the test again under the fault shim");
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestDiskFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_disk_faults.moc"
