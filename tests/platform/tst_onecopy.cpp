/*
 * Tests a lock on a program folder that separate processes contend for, and the check on the
 * private folder the fallback socket lives in. When started as "--take-lock <folder>", the
 * executable becomes a child copy: main hands it to takeLockAndHold, which takes the lock, prints
 * the outcome word and the reason, and blocks on stdin. Copy starts such a child, optionally as
 * another user through setpriv, reads its first line, and ends it by closing its input. lock()
 * builds what sits at the lock's name for each row, checks the first copy's outcome and, when it
 * got the lock, checks that a rival is held back until the first ends. privateFolder() compares
 * platform::ownPrivateFolder with the expected answer for each kind of entry at the folder's path.
 */
#include "platform/onecopy.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The folder lock between real processes: each copy is this test's executable started
// again (as another user where the case needs one), taking the lock as the program does
// and holding it until its input closes. And the private folder the fallback socket goes in.
class TestOneCopy : public QObject {
    Q_OBJECT
private slots:
    void lock_data();
    void lock();
    void privateFolder_data();
    void privateFolder();
};

namespace {

// Used both as the uid and the gid, for setpriv and for chown.
constexpr uint kOtherUser = 65534; // nobody

// A copy that takes the folder's lock: "taken", "held" or "unavailable" and the reason.
class Copy {
public:
    // A uid of 0 starts the executable directly, under the test's own user; any other uid goes
    // through setpriv, which sets the real and effective uid and gid to it and drops the
    // supplementary groups.
    Copy(const QString& folder, uint uid)
    {
        // The same executable; main sends it to takeLockAndHold because of the two arguments.
        const QString self = QCoreApplication::applicationFilePath();
        if (uid == 0)
            process_.start(self, {QStringLiteral("--take-lock"), folder});
        else
            process_.start(QStringLiteral("setpriv"),
                           {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                            QStringLiteral("--clear-groups"), self, QStringLiteral("--take-lock"), folder});
    }
    // Closing stdin makes the child's read loop see end of file, so the child exits and gives up
    // the lock before the next row.
    ~Copy()
    {
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }
    // The first line the copy writes once it has tried; the reason follows for "unavailable".
    QString outcome(QString* why = nullptr)
    {
        // Waits until a whole line is buffered; if a 10 s wait passes with nothing new, readLine
        // yields an empty string and the caller's comparison fails instead of hanging.
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {}
        const QString first = QString::fromUtf8(process_.readLine()).trimmed();
        if (why) {
            // The reason is printed right after the word but may arrive in a later chunk, so a
            // short wait collects it; readAll keeps its trailing newline.
            process_.waitForReadyRead(200);
            *why = QString::fromUtf8(process_.readAll());
        }
        return first;
    }
    // Ends the copy; its lock goes with it.
    void end()
    {
        process_.closeWriteChannel();
        // QVERIFY here returns only from end(), not from the test function that called it.
        QVERIFY(process_.waitForFinished(10000));
    }

private:
    QProcess process_;
};

// The copy's side: takes the lock, says how it went and holds it until its input closes.
int takeLockAndHold(const char* folder)
{
    QString why;
    // decodeName reverses the encodeName the parent used to pass the folder, so non-ASCII paths
    // come back intact.
    const platform::RunLock got = platform::lockFolderForTheRun(QFile::decodeName(folder), &why);
    // Any outcome other than Taken or HeldByAnother is reported as "unavailable".
    const char* word = got == platform::RunLock::Taken ? "taken"
        : got == platform::RunLock::HeldByAnother      ? "held"
                                                       : "unavailable";
    // Always two lines, the word and then the reason, which may be empty.
    std::printf("%s\n%s\n", word, why.toUtf8().constData());
    // stdout is a pipe here and so fully buffered; without the flush the parent would see nothing
    // until the child exited.
    std::fflush(stdout);
    char buffer[64];
    // Blocks until the parent closes the pipe or a read fails; the lock stays held all that time.
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
    return 0;
}

// Binding a Unix socket creates a socket file at the path; the file remains after the descriptor
// is closed. The path must fit in sun_path, and the zeroed address supplies the terminator.
void makeSocketFile(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

} // namespace

void TestOneCopy::lock_data()
{
    // What is at the lock's name (or around it), and which user starts the copy.
    QTest::addColumn<QString>("setup");
    // 0 runs the copy as the test's own user; kOtherUser runs it through setpriv.
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QString>("expected"); // taken, or unavailable with `because` in the reason
    QTest::addColumn<QString>("because");
    // With nothing at the lock's name, the copy must create the lock file.
    QTest::newRow("no lock file yet") << "none" << 0u << "taken"
                                      << "";
    // The lock file belongs to the copy's own user but is read-only; the lock is still taken.
    QTest::newRow("read-only lock file of the user's own") << "own 0444" << kOtherUser << "taken"
                                                           << "";
    QTest::newRow("another user's lock file, 0644") << "root 0644" << kOtherUser << "taken"
                                                    << "";
    // The other user can neither read nor write a 0600 file owned by 0, so the reason must suggest
    // the chown command.
    QTest::newRow("another user's lock file, 0600") << "root 0600" << kOtherUser << "unavailable"
                                                    << "sudo chown";
    // The lock file is absent and the folder keeps the test's owner with mode 0755, so the other
    // user cannot create the file there.
    QTest::newRow("no lock file in another user's folder") << "root folder" << kOtherUser << "unavailable"
                                                           << "sudo chown -R";
    // The link rows check that a symbolic link at the lock's name is refused whether or not its
    // target exists.
    QTest::newRow("a link to a file elsewhere") << "link" << 0u << "unavailable"
                                                << "シンボリックリンク";
    QTest::newRow("a link to nothing yet") << "dangling link" << 0u << "unavailable"
                                           << "シンボリックリンク";
    QTest::newRow("a pipe") << "pipe" << 0u << "unavailable"
                            << "ふつうのファイルではありません";
}

void TestOneCopy::lock()
{
    QFETCH(QString, setup);
    QFETCH(uint, uid);
    QFETCH(QString, expected);
    QFETCH(QString, because);
    // elsewhere holds a link target outside the program folder.
    QTemporaryDir root, elsewhere;
    // Another user's copy must reach the folders and the executable.
    QFile::setPermissions(root.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QString folder = root.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkdir(folder));
    const QByteArray lock = QFile::encodeName(QDir(folder).filePath(platform::kLockFileName));
    const QString target = elsewhere.filePath(QStringLiteral("diary.txt"));
    // Every setup except "root folder" gives the program folder to kOtherUser.
    if (setup != u"root folder")
        QVERIFY(::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser) == 0);
    // 0755 lets only the folder's owner create entries in it.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    // Creates an empty file, then sets its owner and mode; a failed QVERIFY returns only from the
    // lambda.
    auto lockFile = [&](uid_t owner, mode_t mode) {
        QFile f(QFile::decodeName(lock));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(::chown(lock.constData(), owner, owner) == 0);
        QVERIFY(::chmod(lock.constData(), mode) == 0);
    };
    // "none" leaves nothing at the lock's name.
    if (setup == u"own 0444")
        lockFile(kOtherUser, 0444);
    else if (setup == u"root 0644")
        lockFile(0, 0644);
    else if (setup == u"root 0600")
        lockFile(0, 0600);
    else if (setup == u"link" || setup == u"dangling link") {
        // Only "link" creates the target, with the 4 bytes "mine"; "dangling link" points to a
        // path that does not exist.
        if (setup == u"link") {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("mine");
        }
        // Creates a symbolic link at the lock's name that points to target.
        QVERIFY(QFile::link(target, QFile::decodeName(lock)));
    } else if (setup == u"pipe")
        QVERIFY(::mkfifo(lock.constData(), 0644) == 0);

    Copy first(folder, uid);
    QString why;
    QCOMPARE(first.outcome(&why), expected);
    if (expected == u"unavailable") {
        QVERIFY2(why.contains(because), qPrintable(why));
        // The reason must name the lock's path or the folder. The size check that follows expects
        // target to hold exactly the 4 bytes of "mine" in the link row and to be absent (-1)
        // otherwise, so it was neither written, truncated nor created.
        QVERIFY2(why.contains(QFile::decodeName(lock)) || why.contains(folder), qPrintable(why));
        // Nothing was made or changed through a link.
        QCOMPARE(QFileInfo(target).exists() ? QFile(target).size() : -1, setup == u"link" ? 4 : -1);
        // Rows that end unavailable stop here; the hold-and-release sequence runs only after a
        // taken lock.
        return;
    }
    // Whoever starts next, while the first runs, is held back; after it ends, runs.
    Copy second(folder, 0);
    // Started as the test's own user while the first child still holds the lock.
    QCOMPARE(second.outcome(), QStringLiteral("held"));
    // The first child exits, and the lock is released with it.
    first.end();
    Copy third(folder, 0);
    // The lock file left behind does not stop a new copy once no process holds the lock.
    QCOMPARE(third.outcome(), QStringLiteral("taken"));
}

void TestOneCopy::privateFolder_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("usable");
    // Nothing is at the path; ownPrivateFolder must create it, and the mode check after the call
    // checks that.
    QTest::newRow("missing: made") << "none" << true;
    QTest::newRow("the user's own, 0700") << "own 0700" << true;
    QTest::newRow("the user's own, 0755") << "own 0755" << false;
    QTest::newRow("another user's, 0700") << "other 0700" << false;
    QTest::newRow("a link to a private folder") << "link" << false;
    QTest::newRow("a socket file") << "socket" << false;
}

void TestOneCopy::privateFolder()
{
    QFETCH(QString, setup);
    QFETCH(bool, usable);
    QTemporaryDir tmp;
    // A per-user name built from platform::userId inside the temporary folder.
    const QString path = tmp.filePath(QStringLiteral("tqoboe-%1").arg(platform::userId()));
    const QByteArray name = QFile::encodeName(path);
    // The 0700 and 0755 rows create a real folder; "other" also gives it to kOtherUser, so the
    // mode is right but the owner is wrong.
    if (setup.endsWith(u"0700") || setup.endsWith(u"0755")) {
        QVERIFY(QDir().mkdir(path));
        QVERIFY(::chmod(name.constData(), setup.endsWith(u"0700") ? 0700 : 0755) == 0);
        if (setup.startsWith(u"other"))
            QVERIFY(::chown(name.constData(), kOtherUser, kOtherUser) == 0);
    } else if (setup == u"link") {
        // A real 0700 folder with a link to it at the path; the link must be refused even though
        // its target is private.
        const QString real = tmp.filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkdir(real));
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0700) == 0);
        QVERIFY(QFile::link(real, path));
    } else if (setup == u"socket") {
        makeSocketFile(path);
    }
    QCOMPARE(platform::ownPrivateFolder(path), usable);
    if (setup == u"none") {
        struct stat st;
        // lstat examines the entry itself rather than a link's target. The 07777 mask keeps the
        // special bits as well as the permissions, so the created folder must be exactly 0700.
        QVERIFY(::lstat(name.constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }
}

int main(int argc, char* argv[])
{
    // The child mode is chosen before any QCoreApplication exists and needs exactly the flag and
    // the folder.
    if (argc == 3 && qstrcmp(argv[1], "--take-lock") == 0)
        return takeLockAndHold(argv[2]);
    QCoreApplication app(argc, argv);
    TestOneCopy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onecopy.moc"
