/*
 * Checks the file-name helpers of the platform layer. One test checks the rule for names the user
 * types, given as a name plus the extension to be added. One checks the difference between a name
 * a file list shows and a path a new file would take over. The last two check lookup without
 * regard to case, both inside one folder and for paths in the program folder. Each test that
 * touches files works inside its own Sandbox folder, and every expected value is compared exactly.
 */
#include "platform/filesys.h"
#include "platform/program.h"
#include "support/sandbox.h"
#include <QDir>
#include <QtTest>

using namespace tqtest;

// The one rule for typed names, and finding files named without regard to case.
class TestFilesys : public QObject {
    Q_OBJECT
private slots:
    void nameRule_data()
    {
        // The name exactly as typed, before any extension is added; the rule judges it together
        // with the extension that follows.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        // Appended before the name is judged, so trailing characters and length are checked on the
        // full name; an empty extension judges the bare name.
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << QStringLiteral("英単語") << true << QStringLiteral(".tqd");
        QTest::newRow("dot inside") << QStringLiteral("v1.2") << true << QStringLiteral(".tqd");
        QTest::newRow("blank inside") << QStringLiteral("a b") << true << QStringLiteral(".tqd");
        // A null QString counts as empty and must be refused like any other unusable name.
        QTest::newRow("empty") << QString() << false << QStringLiteral(".tqd");
        QTest::newRow("hidden") << QStringLiteral(".x") << false << QStringLiteral(".tqd");
        QTest::newRow("dot") << QStringLiteral(".") << false << QStringLiteral(".tqd");
        QTest::newRow("parent") << QStringLiteral("..") << false << QStringLiteral(".tqd");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << false << QStringLiteral(".tqd");
        QTest::newRow("carriage return") << QStringLiteral("a\r") << false << QStringLiteral(".tqd");
        QTest::newRow("tab") << QStringLiteral("a\tb") << false << QStringLiteral(".tqd");
        QTest::newRow("delete") << QStringLiteral("a\x7f") << false << QStringLiteral(".tqd");
        // Controls beyond ASCII are refused too: U+0085 here and U+2028 in the next row, not only
        // the characters below space and DEL.
        QTest::newRow("C1 control") << QStringLiteral("a") + QChar(0x85) << false << QStringLiteral(".tqd");
        QTest::newRow("line separator") << QStringLiteral("a") + QChar(0x2028) << false << QStringLiteral(".tqd");
        QTest::newRow("slash") << QStringLiteral("a/b") << false << QStringLiteral(".tqd");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false << QStringLiteral(".tqd");
        QTest::newRow("colon") << QStringLiteral("c:x") << false << QStringLiteral(".tqd");
        QTest::newRow("wildcard") << QStringLiteral("a*") << false << QStringLiteral(".tqd");
        QTest::newRow("quote") << QStringLiteral("a\"b") << false << QStringLiteral(".tqd");
        QTest::newRow("bar") << QStringLiteral("a|b") << false << QStringLiteral(".tqd");
        // Device names are matched without regard to case and even with an extension: NUL, com1
        // and aux.old are all refused.
        QTest::newRow("device") << QStringLiteral("NUL") << false << QStringLiteral(".tqd");
        QTest::newRow("device, small letters") << QStringLiteral("com1") << false << QStringLiteral(".tqd");
        QTest::newRow("device with extension") << QStringLiteral("aux.old") << false << QStringLiteral(".tqd");
        // Only whole device names are refused: COM10 and console merely begin like one and pass.
        QTest::newRow("no device") << QStringLiteral("COM10") << true << QStringLiteral(".tqd");
        QTest::newRow("no device either") << QStringLiteral("console") << true << QStringLiteral(".tqd");
        // The same "x " is refused bare but accepted with ".tqd", because the blank then sits
        // inside the full name and no longer ends it.
        QTest::newRow("trailing blank") << QStringLiteral("x ") << false << QString();
        QTest::newRow("blank before the extension") << QStringLiteral("x ") << true << QStringLiteral(".tqd");
        QTest::newRow("trailing dot") << QStringLiteral("x.") << false << QString();
        // 255 bytes, too many once ".tqd" is added
        QTest::newRow("too long") << QString(85, QChar(u'あ')) << false << QStringLiteral(".tqd");
    }

    void nameRule()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QFETCH(QString, extension);
        // An empty string means the name is accepted; any other value is the message for the user.
        const QString problem = platform::fileNameProblem(name, extension);
        QCOMPARE(problem.isEmpty(), accepted);
        // Every refusal has to be worded for the user, so the test requires each message to begin
        // with 名前.
        QVERIFY(accepted || problem.startsWith(QStringLiteral("名前")));
    }

    void pathTakenSeesHiddenFilesAndFolders()
    {
        Sandbox box;
        // A dot file and a folder that both carry the .tqd extension: neither one is a plain
        // visible data file.
        box.write(".x.tqd", "hidden");
        QDir(box.folder()).mkdir(QStringLiteral("y.tqd"));
        QVERIFY(!platform::fileexists(box.path(".x.tqd"))); // no list shows it
        // pathTaken sees what fileexists hides, so saving under this name would overwrite the
        // hidden file.
        QVERIFY(platform::pathTaken(box.path(".x.tqd"))); // but a new file would replace it
        // A folder with the name also counts as taken, though it is no file.
        QVERIFY(platform::pathTaken(box.path("y.tqd")));
        QVERIFY(!platform::pathTaken(box.path("z.tqd")));
    }

    void namesFoundWithoutRegardToCase_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("found");
        // The name on disk is returned, not the asked spelling, so later reads use the real file.
        QTest::newRow("other case") << QStringList{"flag-japan.gif"} << "FLAG-JAPAN.GIF"
                                    << "flag-japan.gif";
        // When two files differ only in case, the one spelled exactly as asked wins, in either
        // direction.
        QTest::newRow("exact match wins") << QStringList{"A.gif", "a.gif"} << "a.gif"
                                          << "a.gif";
        QTest::newRow("exact match wins, upper") << QStringList{"A.gif", "a.gif"} << "A.gif"
                                                 << "A.gif";
        // Full-width Latin letters fold too: Ａ.GIF finds ａ.gif.
        QTest::newRow("full-width letters") << QStringList{"ａ.gif"} << "Ａ.GIF"
                                            << "ａ.gif";
        // When nothing matches, the asked name comes back unchanged rather than empty.
        QTest::newRow("absent") << QStringList{"b.gif"} << "c.gif"
                                << "c.gif";
    }

    void namesFoundWithoutRegardToCase()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, asked);
        QFETCH(QString, found);
        Sandbox box;
        for (const QString& f : files)
            box.write(f, "x");
        // findInFolder works on bare names and returns a bare name.
        QCOMPARE(platform::findInFolder(box.folder(), asked), found);
        // Data file paths in the program folder, as the settings file names them.
        QCOMPARE(platform::findInProgramFolder(box.path(asked)), box.path(found));
    }

    void pathsOutsideTheProgramFolderStayAsTheyAre()
    {
        Sandbox box;
        QDir(box.folder()).mkdir(QStringLiteral("sub"));
        box.write("sub/a.tqd", "x");
        // sub/a.tqd exists, yet sub/A.TQD is returned as given: the lookup only applies to files
        // directly in the program folder, not in its subfolders.
        QCOMPARE(platform::findInProgramFolder(box.path("sub/A.TQD")), box.path("sub/A.TQD"));
    }
};

QTEST_MAIN(TestFilesys)
#include "tst_filesys.moc"
