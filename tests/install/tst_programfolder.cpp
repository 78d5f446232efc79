#include "core/drillsession.h"
#include "core/settings.h"
#include "platform/program.h"
#include "platform/programfolder.h"
#include "tests/support/fixtures.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

// Where the program keeps its files: portable or per-user, the seeding of the per-user
// folder from the installed material, and settings paths that follow a copied folder.
class TestProgramFolder : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void seeding_data();
    void seeding();
    void firstSeedBringsEverything();
    void storedPaths_data();
    void storedPaths();
    void copiedFolderDrillsItsOwnFiles();
    void readOnlyFolderToldOnce();
};

namespace {

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

void TestProgramFolder::choice_data()
{
    QTest::addColumn<QString>("layout"); // exe folder, material and data home, under one root
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("material");
    QTest::newRow("writable folder without material: portable") << "portable" << false << "program"
                                                                << "";
    QTest::newRow("an empty share folder is no install") << "empty share" << false << "usr/lib/tqoboe"
                                                         << "";
    QTest::newRow("installed layout: per-user folder") << "installed" << true << "data/tqoboe"
                                                       << "usr/share/tqoboe";
    QTest::newRow("material in the data home itself: used as it is") << "prefix in data home" << false << "data/tqoboe"
                                                                     << "";
    QTest::newRow("read-only copied folder: per-user folder seeded from it") << "read-only" << true << "data/tqoboe"
                                                                             << "program";
}

void TestProgramFolder::choice()
{
    QFETCH(QString, layout);
    QFETCH(bool, installed);
    QFETCH(QString, folder);
    QFETCH(QString, material);
    QTemporaryDir root;
    const QString r = root.path() + u'/';
    QString exe = r + QStringLiteral("program"), materialDir;
    if (layout == u"installed") {
        exe = r + QStringLiteral("usr/lib/tqoboe");
        materialDir = r + QStringLiteral("usr/share/tqoboe");
    } else if (layout == u"empty share") {
        exe = r + QStringLiteral("usr/lib/tqoboe");
        QDir().mkpath(r + QStringLiteral("usr/share/tqoboe"));
        materialDir = r + QStringLiteral("usr/share/tqoboe");
    } else if (layout == u"prefix in data home") {
        exe = r + QStringLiteral("lib/tqoboe");
        materialDir = r + QStringLiteral("data/tqoboe");
    }
    QDir().mkpath(exe);
    if (!materialDir.isEmpty() && layout != u"empty share")
        put(materialDir + QStringLiteral("/ヘルプ2/Tqoboe.tqh"), "help");
    if (layout == u"read-only") {
        if (geteuid() == 0)
            QSKIP("root can write every folder");
        QFile(exe).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    const platform::ProgramFolderChoice c = platform::chooseProgramFolder(exe, materialDir, r + QStringLiteral("data"));
    QFile(exe).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(c.installed, installed);
    QCOMPARE(QDir::cleanPath(c.folder), QDir::cleanPath(r + folder));
    QCOMPARE(c.material.isEmpty() ? QString() : QDir::cleanPath(c.material),
             material.isEmpty() ? QString() : QDir::cleanPath(r + material));
}

void TestProgramFolder::seeding_data()
{
    // A user's file after a first seed, what the user did, and what a newer install brings.
    QTest::addColumn<QString>("userDoes"); // nothing, edit, delete
    QTest::addColumn<bool>("installChanges"); // a newer installed version of the file
    QTest::addColumn<QByteArray>("expected"); // the user's file afterwards
    QTest::newRow("untouched file follows a newer install") << "nothing" << true << QByteArray("new");
    QTest::newRow("file the user changed is kept") << "edit" << true << QByteArray("mine");
    QTest::newRow("file the user deleted stays deleted") << "delete" << true << QByteArray("<missing>");
    QTest::newRow("same install again changes nothing") << "edit" << false << QByteArray("mine");
}

void TestProgramFolder::seeding()
{
    QFETCH(QString, userDoes);
    QFETCH(bool, installChanges);
    QFETCH(QByteArray, expected);
    QTemporaryDir material, user;
    const QString sample = QStringLiteral("英単語の基本.tqd");
    put(material.filePath(sample), "old");
    QVERIFY(platform::seedProgramFolder(material.path(), user.path()).isEmpty());
    QCOMPARE(get(user.filePath(sample)), QByteArray("old"));

    if (userDoes == u"edit")
        put(user.filePath(sample), "mine");
    else if (userDoes == u"delete")
        QFile::remove(user.filePath(sample));
    if (installChanges)
        put(material.filePath(sample), "new");
    put(material.filePath(QStringLiteral("国旗.tqd")), "added");

    QVERIFY(platform::seedProgramFolder(material.path(), user.path()).isEmpty());
    QCOMPARE(get(user.filePath(sample)), expected);
    QCOMPARE(get(user.filePath(QStringLiteral("国旗.tqd"))), QByteArray("added")); // a new sample is added
    // And it stays so at the next start.
    QVERIFY(platform::seedProgramFolder(material.path(), user.path()).isEmpty());
    QCOMPARE(get(user.filePath(sample)), expected);
}

void TestProgramFolder::firstSeedBringsEverything()
{
    QTemporaryDir material, user;
    put(material.filePath(QStringLiteral("a.tqd")), "a");
    put(material.filePath(QStringLiteral("サウンド/PINPON.WAV")), "wav");
    put(material.filePath(QStringLiteral("ヘルプ2/Tqoboe.tqh")), "help");
    put(material.filePath(QStringLiteral("tqpic/tqpic.txt")), "notice");
    // Never copied: programs, someone's settings and grade files, other files.
    put(material.filePath(QStringLiteral("ＴＱおぼえ道場")), "elf");
    put(material.filePath(QStringLiteral("ＴＱおぼえ道場.ini")), "ini");
    put(material.filePath(QStringLiteral("taro.obe")), "grades");
    // A file of the user's own that happens to have a sample's name is never replaced.
    put(user.filePath(QStringLiteral("a.tqd")), "own");

    QVERIFY(platform::seedProgramFolder(material.path(), user.path()).isEmpty());
    QCOMPARE(get(user.filePath(QStringLiteral("a.tqd"))), QByteArray("own"));
    QCOMPARE(get(user.filePath(QStringLiteral("サウンド/PINPON.WAV"))), QByteArray("wav"));
    QCOMPARE(get(user.filePath(QStringLiteral("ヘルプ2/Tqoboe.tqh"))), QByteArray("help"));
    QCOMPARE(get(user.filePath(QStringLiteral("tqpic/tqpic.txt"))), QByteArray("notice"));
    for (const char* never : {"ＴＱおぼえ道場", "ＴＱおぼえ道場.ini", "taro.obe"})
        QVERIFY2(!QFile::exists(user.filePath(QString::fromUtf8(never))), never);
    // An own file is never counted as brought in: a newer install still leaves it alone.
    put(material.filePath(QStringLiteral("a.tqd")), "a2");
    QVERIFY(platform::seedProgramFolder(material.path(), user.path()).isEmpty());
    QCOMPARE(get(user.filePath(QStringLiteral("a.tqd"))), QByteArray("own"));
}

void TestProgramFolder::storedPaths_data()
{
    // Paths are written with "@here" for this program folder, "@other" for another
    // program folder (it holds a settings file), "@outside" for a plain folder and
    // "@gone" for a folder that no longer exists.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("fileHere"); // the same name exists in this program folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare name") << "taro.obe" << true << "taro.obe";
    QTest::newRow("this folder") << "@here/taro.obe" << true << "@here/taro.obe";
    QTest::newRow("copied folder: the original's file") << "@other/taro.obe" << true << "@here/taro.obe";
    QTest::newRow("copied folder, file not here: still not the original's") << "@other/a.tqd" << false << "@here/a.tqd";
    QTest::newRow("file chosen outside stays") << "@outside/taro.obe" << true << "@outside/taro.obe";
    QTest::newRow("moved folder") << "@gone/taro.obe" << true << "@here/taro.obe";
    QTest::newRow("gone and not here: kept for the start-up to settle")
        << "@gone/taro.obe" << false << "@gone/taro.obe";
    QTest::newRow("folder of the Windows program") << "C:\\TQ\\taro.obe" << true << "@here/taro.obe";
    QTest::newRow("empty") << "" << false << "";
}

void TestProgramFolder::storedPaths()
{
    QFETCH(QString, stored);
    QFETCH(bool, fileHere);
    QFETCH(QString, expected);
    tqtest::Sandbox box;
    QTemporaryDir other, outside, gone;
    put(other.filePath(tq::kSettingsFileName), "x");
    for (const QTemporaryDir* d : {&other, &outside, &gone}) {
        put(d->filePath(QStringLiteral("taro.obe")), "x");
        put(d->filePath(QStringLiteral("a.tqd")), "x");
    }
    if (fileHere)
        box.write(QFileInfo(QString(stored).replace(u'\\', u'/')).fileName(), "x");
    const QString goneFolder = gone.path();
    gone.remove();
    auto expand = [&](QString s) {
        return s.replace(QStringLiteral("@here"), box.folder())
            .replace(QStringLiteral("@other"), other.path())
            .replace(QStringLiteral("@outside"), outside.path())
            .replace(QStringLiteral("@gone"), goneFolder);
    };
    QCOMPARE(platform::followProgramFolder(expand(stored), tq::kSettingsFileName), expand(expected));
}

// A program folder copied elsewhere: its settings still name the original's files, and
// drilling in the copy must read and write the copy's grade and data files.
void TestProgramFolder::copiedFolderDrillsItsOwnFiles()
{
    QTemporaryDir original;
    tqtest::Sandbox copy;
    const QByteArray settings
        = tqtest::settingsLines({QStringLiteral("s203=") + original.filePath(QStringLiteral("英単語.tqd")),
                                 QStringLiteral("s204=") + original.filePath(QStringLiteral("taro.obe"))});
    for (const QString& dir : {original.path(), copy.folder()}) {
        put(dir + QStringLiteral("/ＴＱおぼえ道場.ini"), settings);
        put(dir + QStringLiteral("/taro.obe"), tqtest::gradeFile(QStringLiteral("taro")));
        put(dir + QStringLiteral("/英単語.tqd"), tqtest::dataFile(QStringLiteral("英単語"), 4));
    }
    QVERIFY(tq::loadSettings().ok());
    QCOMPARE(tq::settings().gradeFilePath, copy.path(QStringLiteral("taro.obe")));
    QCOMPARE(tq::settings().dataFilePath, copy.path(QStringLiteral("英単語.tqd")));
    QVERIFY(tq::saveSettings().ok());
    QVERIFY(copy.read(tq::kSettingsFileName).contains(copy.path(QStringLiteral("taro.obe")).toUtf8()));
    QCOMPARE(get(original.filePath(tq::kSettingsFileName)), settings);

    // A drill's progress goes into the copy's grade file, and the original's stays as it was.
    tq::DrillSession drill;
    QVERIFY(drill.prepare(tq::settings().dataFilePath).ok());
    QCOMPARE(drill.questionCount(), 4);
    drill.loadProgress(tq::settings().gradeFilePath);
    QVERIFY(drill.store(tq::settings().gradeFilePath).ok());
    QVERIFY(
        copy.read(QStringLiteral("taro.obe")).contains(tqtest::sjis(QStringLiteral("[英単語.tqd]\r\n000000000000"))));
    QCOMPARE(get(original.filePath(QStringLiteral("taro.obe"))), tqtest::gradeFile(QStringLiteral("taro")));
    QCOMPARE(get(original.filePath(QStringLiteral("英単語.tqd"))), tqtest::dataFile(QStringLiteral("英単語"), 4));
}

// A read-only program folder sends the files to the per-user folder: the user is told so
// at the first start from that folder, and not at every start after.
void TestProgramFolder::readOnlyFolderToldOnce()
{
    QTemporaryDir root;
    const QString user = root.filePath(QStringLiteral("data/tqoboe"));
    auto readOnly = [&](const QString& name) {
        const QString exe = root.filePath(name);
        put(exe + QStringLiteral("/a.tqd"), "sample");
        return platform::ProgramFolderChoice{true, user, exe, true};
    };
    const platform::ProgramFolderChoice stick = readOnly(QStringLiteral("stick")),
                                        cdrom = readOnly(QStringLiteral("cdrom"));
    QString notice = QStringLiteral("stale");
    // The help viewer settles the folder too, but tells nothing, and so keeps nothing.
    QVERIFY(platform::settleProgramFolder(stick, nullptr).isEmpty());
    QVERIFY(platform::settleProgramFolder(stick, &notice).isEmpty());
    QCOMPARE(notice,
             QStringLiteral("フォルダー「%1」には書きこめないため、成績や設定は「%2」に保存します。")
                 .arg(stick.material, user));
    QCOMPARE(platform::programFolder(), user);
    QCOMPARE(get(user + QStringLiteral("/a.tqd")), QByteArray("sample"));
    QVERIFY(platform::settleProgramFolder(stick, &notice).isEmpty());
    QCOMPARE(notice, QString());
    // Another read-only folder is news again; the first stays told.
    QVERIFY(platform::settleProgramFolder(cdrom, &notice).isEmpty());
    QVERIFY2(notice.contains(cdrom.material), qPrintable(notice));
    QVERIFY(platform::settleProgramFolder(stick, &notice).isEmpty());
    QCOMPARE(notice, QString());
    // An install is no read-only program folder: it moves nothing the user had.
    platform::ProgramFolderChoice installed = readOnly(QStringLiteral("usr/share/tqoboe"));
    installed.readOnly = false;
    QVERIFY(platform::settleProgramFolder(installed, &notice).isEmpty());
    QCOMPARE(notice, QString());
}

QTEST_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
