/*
 * Tests the settings store, where tq::loadSettings and tq::saveSettings read and write a CP932
 * file of key=value lines under bracketed headings, and the tq::tell wrappers around them that
 * create a missing file and show message boxes. Most cases run in a tqtest::Sandbox, whose folder
 * receives the settings file and whose shown list collects every box raised. Settings live in one
 * shared object from tq::settings(), so each case presets the fields it checks before loading. The
 * last case runs this same binary again as a child, through main's --load-and-save switch, so a
 * file can be tried under a user other than the one who made it.
 */
#include "core/settings.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "screens/tell.h"
#include "tests/support/sandbox.h"
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

using tqtest::sjis;

// Most slots build their own Sandbox; unreadableFileKept instead builds a folder it can hand to
// another user for the child process.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void firstRunWritesZeroedFields();
    void storedFieldsReadBack();
    void keyLines_data();
    void keyLines();
    void missingKeyKeepsField();
    void unwritableFileWarnsOnce();
    void unreadableFileKept_data();
    void unreadableFileKept();
};

namespace {

// Each line goes through sjis and ends with CRLF, the last one too, so the bytes can be compared
// whole with what the writer produces; an empty list gives an empty file.
QByteArray iniFile(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += sjis(l) + "\r\n";
    return out;
}

// Every field the settings file carries, as text, so one table can name any of them.
QString fieldText(const QString& key)
{
    // Bools print as True or False, the spelling the file uses, and numbers in plain decimal, so a
    // table row and a written file can state expectations in the same words.
    const tq::Settings& s = tq::settings();
    auto b = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
    if (key == u"b101")
        return b(s.resumeAtStartup);
    if (key == u"b102")
        return b(s.soundOn);
    if (key == u"i104")
        return QString::number(s.questionsPerLesson);
    if (key == u"i105")
        return QString::number(s.colourScheme);
    if (key == u"i108")
        return QString::number(s.questionFontSize);
    if (key == u"L109")
        return QString::number(s.questionFontColour);
    if (key == u"i118")
        return QString::number(s.answerFontSize);
    if (key == u"L119")
        return QString::number(s.answerFontColour);
    if (key == u"i120")
        return QString::number(s.questionMode);
    if (key == u"s203")
        return s.dataFilePath;
    if (key == u"s204")
        return s.gradeFilePath;
    if (key == u"i304")
        return QString::number(s.launchCount);
    if (key == u"i110")
        return QString::number(s.windowTop);
    if (key == u"i111")
        return QString::number(s.windowLeft);
    if (key == u"i121")
        return QString::number(s.windowWidth);
    // An unknown key gives "?", which matches no expected value, so a misspelled key in a table
    // fails its row.
    return QStringLiteral("?");
}

} // namespace

void TestSettings::firstRunWritesZeroedFields()
{
    tqtest::Sandbox box;
    // Every path below depends on this: the settings file resolves into the sandbox folder, not
    // wherever the program normally keeps it.
    QCOMPARE(tq::settingsFilePath(), box.path(tq::kSettingsFileName));
    // Core only reads; the screens' loading writes a missing file first.
    const tq::Problem missing = tq::loadSettings();
    QVERIFY(!missing.ok());
    QVERIFY2(missing.text().contains(tq::kSettingsFileName), qPrintable(missing.text()));
    QVERIFY(!box.exists(tq::kSettingsFileName));
    // The tell wrapper succeeds here by writing the missing file, with every field at zero or
    // empty, as the comparison below shows.
    QVERIFY(tq::tell::loadSettings());
    const QByteArray expected = iniFile({
        QStringLiteral("[ＴＱおぼえ道場の設定記録ファイル]"),
        QStringLiteral("[起動設定]"),
        QStringLiteral("b101=False"),
        QStringLiteral("[効果音設定]"),
        QStringLiteral("b102=False"),
        QStringLiteral("[１授業の問題数]"),
        QStringLiteral("i104= 0 "),
        QStringLiteral("[色調設定]"),
        QStringLiteral("i105= 0 "),
        QStringLiteral("[問題欄の文字の大きさ]"),
        QStringLiteral("i108= 0 "),
        QStringLiteral("[問題欄の文字の色]"),
        QStringLiteral("L109= 0 "),
        QStringLiteral("[答え欄の文字の大きさ]"),
        QStringLiteral("i118= 0 "),
        QStringLiteral("[答え欄の文字の色]"),
        QStringLiteral("L119= 0 "),
        QStringLiteral("[出題方式]"),
        QStringLiteral("i120= 0 "),
        QStringLiteral("[先回終了時のデータ―名]"),
        QStringLiteral("s203="),
        QStringLiteral("[先回終了時の成績ファイル名]"),
        QStringLiteral("s204="),
        QStringLiteral("[起動回数]"),
        QStringLiteral("i304= 0 "),
        QStringLiteral("[画面の位置Ｙ]"),
        QStringLiteral("i110= 0 "),
        QStringLiteral("[画面の位置Ｘ]"),
        QStringLiteral("i111= 0 "),
        QStringLiteral("[画面の幅]"),
        QStringLiteral("i121= 0 "),
    });
    const QByteArray written = box.read(tq::kSettingsFileName);
    QCOMPARE(written, expected);
    // One title line plus 15 heading-and-key pairs gives 1 + 30 = 31 lines.
    QCOMPARE(written.count("\r\n"), 31);
    // "―" of line 20 is the CP932 mapping 81 5C, not Shift_JIS's 81 5D.
    QVERIFY(written.contains("\x83\x5e\x81\x5c\x96\xbc")); // "タ―名"
    // Creating a missing file is silent: no box is shown.
    QVERIFY(box.shown.isEmpty());
}

void TestSettings::storedFieldsReadBack()
{
    tqtest::Sandbox box;
    tq::Settings& s = tq::settings();
    s.resumeAtStartup = true;
    s.questionsPerLesson = 10;
    // 0x00FF8040 is 16744512 in decimal, the value checked in the written bytes below.
    s.questionFontColour = 0x00FF8040;
    s.answerFontColour = -1;
    s.dataFilePath = box.path(QStringLiteral("都道府県.tqd"));
    s.gradeFilePath = box.path(QStringLiteral("たろう.obe"));
    s.launchCount = 40000; // beyond the old 16-bit field
    s.windowLeft = -120;
    QVERIFY(tq::saveSettings().ok());
    const QByteArray bytes = box.read(tq::kSettingsFileName);
    // Spacing as written: True/False and strings have no padding, non-negative numbers get a space
    // on both sides (" 10 "), a negative one only after ("-1 ").
    QVERIFY(bytes.contains("\r\nb101=True\r\n"));
    QVERIFY(bytes.contains("\r\ni104= 10 \r\n"));
    QVERIFY(bytes.contains("\r\nL109= 16744512 \r\n"));
    QVERIFY(bytes.contains("\r\nL119=-1 \r\n"));
    QVERIFY(bytes.contains("\r\ni111=-120 \r\n"));
    QVERIFY(bytes.contains("\r\ns204=" + sjis(s.gradeFilePath) + "\r\n"));

    const QStringList keys{"b101", "b102", "i104", "i105", "i108", "L109", "i118", "L119",
                           "i120", "s203", "s204", "i304", "i110", "i111", "i121"};
    QStringList before;
    for (const QString& k : keys)
        before << fieldText(k);
    // Resetting between the save and the load is what makes the comparison test the file rather
    // than the values still held in memory.
    tq::resetSettings();
    QVERIFY(tq::loadSettings().ok());
    for (qsizetype i = 0; i < keys.size(); ++i)
        QCOMPARE(fieldText(keys[i]), before[i]);
}

void TestSettings::keyLines_data()
{
    // Each row loads a file holding a title line plus its lines and checks one field; input the
    // reader rejects leaves the preset value (7, 99, True, old.obe), so an expectation equal to a
    // preset means "unchanged".
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // Before each row: i104 = 7, L109 = 99, b101 = True, s204 = "old.obe".
    QTest::newRow("spaces around") << QStringList{"i104= 15 "} << "i104"
                                   << "15";
    QTest::newRow("no spaces") << QStringList{"i104=15"} << "i104"
                               << "15";
    QTest::newRow("later line wins") << QStringList{"i104= 5 ", "i104= 20 "} << "i104"
                                     << "20";
    QTest::newRow("bracket line") << QStringList{"[i104= 15 "} << "i104"
                                  << "7";
    // The key's type letter is matched case-sensitively: "l109" is not L109.
    QTest::newRow("lower-case l") << QStringList{"l109= 255 "} << "L109"
                                  << "99";
    QTest::newRow("Long key") << QStringList{"L109= 255 "} << "L109"
                              << "255";
    QTest::newRow("empty number keeps") << QStringList{"i104="} << "i104"
                                        << "7";
    QTest::newRow("text keeps") << QStringList{"i104= ten "} << "i104"
                                << "7";
    // 4294967296 does not fit in 32 bits, so the line is rejected, not wrapped.
    QTest::newRow("beyond int32 keeps") << QStringList{"L109= 4294967296 "} << "L109"
                                        << "99";
    QTest::newRow("beyond 16 bits") << QStringList{"i104= 40000 "} << "i104"
                                    << "40000";
    QTest::newRow("False") << QStringList{"b101=False"} << "b101"
                           << "False";
    QTest::newRow("false lower case") << QStringList{"b101=false"} << "b101"
                                      << "False";
    QTest::newRow("TRUE after False") << QStringList{"b101=False", "b101=TRUE"} << "b101"
                                      << "True";
    QTest::newRow("zero is False") << QStringList{"b101= 0 "} << "b101"
                                   << "False";
    QTest::newRow("-1 is True") << QStringList{"b101=False", "b101=-1"} << "b101"
                                << "True";
    // An unrecognised word leaves the preset True, unlike "false" or 0.
    QTest::newRow("word keeps") << QStringList{"b101=maybe"} << "b101"
                                << "True";
    // String values keep their surrounding spaces.
    QTest::newRow("string as it stands") << QStringList{"s204= C:\\TQ\\花子.obe "} << "s204"
                                         << " C:\\TQ\\花子.obe ";
    QTest::newRow("empty string") << QStringList{"s204="} << "s204"
                                  << "";
    // A line with no '=' sets nothing.
    QTest::newRow("short line") << QStringList{"s204"} << "s204"
                                << "old.obe";
    // A key counts only at the very start of a line.
    QTest::newRow("key not at start") << QStringList{" i104= 15 "} << "i104"
                                      << "7";
}

void TestSettings::keyLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    tqtest::Sandbox box;
    box.write(tq::kSettingsFileName, iniFile(QStringList{"[ＴＱおぼえ道場の設定記録ファイル]"} + lines));
    tq::Settings& s = tq::settings();
    // These presets must match those stated in keyLines_data; because settings are shared, they
    // also clear whatever an earlier row loaded.
    s.questionsPerLesson = 7;
    s.questionFontColour = 99;
    s.resumeAtStartup = true;
    s.gradeFilePath = QStringLiteral("old.obe");
    QVERIFY(tq::loadSettings().ok());
    QCOMPARE(fieldText(key), expected);
}

void TestSettings::missingKeyKeepsField()
{
    tqtest::Sandbox box;
    // No title line and only two keys: loading still succeeds and touches only those two fields.
    box.write(tq::kSettingsFileName, iniFile({"b102=True", "s203=a.tqd"}));
    tq::Settings& s = tq::settings();
    s.gradeFilePath = QStringLiteral("before.obe");
    s.windowWidth = 5000;
    QVERIFY(tq::loadSettings().ok());
    QCOMPARE(s.gradeFilePath, QStringLiteral("before.obe"));
    QCOMPARE(s.windowWidth, 5000);
    QCOMPARE(s.soundOn, true);
    QCOMPARE(s.dataFilePath, QStringLiteral("a.tqd"));
    // Reading never writes: the file keeps its two lines.
    QCOMPARE(box.read(tq::kSettingsFileName), iniFile({"b102=True", "s203=a.tqd"}));
}

void TestSettings::unwritableFileWarnsOnce()
{
    tqtest::Sandbox box;
    // A folder where the settings file belongs cannot be replaced, even by root.
    QVERIFY(QDir(box.folder()).mkdir(tq::kSettingsFileName));
    tq::settings().questionsPerLesson = 15;
    // A folder standing where the file belongs makes both reading and writing fail.
    QVERIFY(!tq::tell::loadSettings());
    const tq::Problem first = tq::tell::saveSettings();
    QVERIFY(!first.ok());
    QVERIFY(!tq::tell::saveSettings().ok());
    // Across the failed load and two failed saves, exactly one box appears.
    QCOMPARE(box.shown.size(), 1);
    QVERIFY(box.shown[0].text.contains(QStringLiteral("設定を保存できませんでした")));
    // The box carries the reason that the call returns.
    QVERIFY2(box.shown[0].text.endsWith(first.text()), qPrintable(box.shown[0].text));
    // A failed save leaves the in-memory value as it was, and the program is not ended.
    QCOMPARE(tq::settings().questionsPerLesson, 15);
    QVERIFY(!box.ended());
    // Core itself never shows a box.
    QVERIFY(!tq::saveSettings().ok());
    QCOMPARE(box.shown.size(), 1);

    // Once a write succeeds, a later failure is worth telling again.
    QVERIFY(QDir(box.folder()).rmdir(tq::kSettingsFileName));
    QVERIFY(tq::tell::saveSettings().ok());
    QVERIFY(QFile::remove(box.path(tq::kSettingsFileName)));
    QVERIFY(QDir(box.folder()).mkdir(tq::kSettingsFileName));
    QVERIFY(!tq::tell::saveSettings().ok());
    QCOMPARE(box.shown.size(), 2);
}

namespace {

// The program's side of a start in `folder`, run as the user the case needs: loads the
// settings as the selection screen does, saves twice, and writes what the saves returned
// and every box shown, each ended by 0x1e.
int loadAndSave(const char* folder)
{
    // Settings resolve into the given folder, and every box is captured and answered with OK
    // instead of being shown.
    platform::setProgramFolder(QFile::decodeName(folder));
    QStringList shown;
    platform::setMsgBoxHandler([&shown](const platform::MsgBoxCall& call) {
        shown << call.text;
        return int(platform::vbOK);
    });
    tq::tell::loadSettings();
    // The second save runs only if the first fails, so "refused" means both saves failed.
    const bool saved = tq::tell::saveSettings().ok() || tq::tell::saveSettings().ok();
    std::printf("%s\x1e", saved ? "saved" : "refused");
    for (const QString& text : shown)
        std::printf("%s\x1e", text.toUtf8().constData());
    return 0;
}

// Hashes the whole file; a file that cannot be opened gives a fixed marker rather than a hash.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

} // namespace

// setup picks how the file is made unusable, uid is who runs the child, and because is text the
// one box must contain.
void TestSettings::unreadableFileKept_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<uint>("uid"); // who starts the program
    QTest::addColumn<QString>("because");
    // A run as root left the file behind, readable by root only.
    QTest::newRow("another user's file, 0600") << "root 0600" << 65534u << "sudo chown";
    // Run as root, so only the size stops the read.
    QTest::newRow("too large for a settings file") << "too large" << 0u << "大きすぎ";
}

// The settings the file holds are never replaced by defaults in silence: told once, and
// the file is kept as it is for the user to mend.
void TestSettings::unreadableFileKept()
{
    QFETCH(QString, setup);
    QFETCH(uint, uid);
    QFETCH(QString, because);
    QTemporaryDir root;
    // The temporary folder is opened to others for reading and traversal so that a non-root child
    // can reach the program folder.
    QFile::setPermissions(root.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QString folder = root.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkdir(folder));
    // Handing the folder to the child's user means a refusal comes from the file, not from the
    // folder; chown to another user needs root.
    QVERIFY(::chown(QFile::encodeName(folder).constData(), uid, uid) == 0);
    const QString path = QDir(folder).filePath(tq::kSettingsFileName);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(iniFile({"[ＴＱおぼえ道場の設定記録ファイル]", "i104= 25 ", "s204=はな.obe"}));
        if (setup == u"too large")
            QVERIFY(f.resize(platform::kMaxTextFileBytes + 1));
    }
    if (setup == u"root 0600")
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray before = fileHash(path);

    QProcess program;
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList args{QStringLiteral("--load-and-save"), folder};
    // Root runs the binary directly; any other uid goes through setpriv, which sets user and group
    // ids and clears the supplementary groups.
    if (uid == 0)
        program.start(self, args);
    else
        program.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                                  QStringLiteral("--clear-groups"), self}
                          + args);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    // Fields are separated by 0x1e; empty pieces are dropped, so the trailing separator adds none.
    QStringList out = QString::fromUtf8(program.readAllStandardOutput()).split(u'\x1e', Qt::SkipEmptyParts);
    QVERIFY(!out.isEmpty());
    QCOMPARE(out.takeFirst(), QStringLiteral("refused"));
    // One box, which says why, whose file it is and that it stays as it is; the refused
    // saves add none.
    QCOMPARE(out.size(), 1);
    QVERIFY2(out[0].contains(because) && out[0].contains(path) && out[0].contains(QStringLiteral("上書きせず")),
             qPrintable(out[0]));
    QCOMPARE(fileHash(path), before);
    // Only the settings file remains: nothing was renamed, backed up or left half-written beside
    // it.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{tq::kSettingsFileName});
}

// main is written out instead of using a QtTest macro so that the same binary can act as the child
// process.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Exactly two arguments after the program name, the switch and a folder, select the child
    // role; any other command line runs the tests.
    if (argc == 3 && qstrcmp(argv[1], "--load-and-save") == 0)
        return loadAndSave(argv[2]);
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings.moc"
