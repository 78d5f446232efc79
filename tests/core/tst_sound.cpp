// The one play sequence every sound goes through, on the real SDL2_mixer channel
// (SDL's dummy driver: sounds are mixed, nothing is heard).
#include "core/settings.h"
#include "core/sound.h"
#include "platform/mci.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "screens/tell.h"
#include "tests/support/noaudio.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QFile>
#include <QtTest>

class TestSound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void plays_data();
    void plays();
    void soundOffSendsNothing_data();
    void soundOffSendsNothing();
    void missingFileIsSilent();
    void openFailureShowsTheReplyOnce();
    void noDeviceToldOnceThenSilent_data();
    void noDeviceToldOnceThenSilent();
};

static QString soundPath(const QString& name)
{
    return platform::programPath(QStringLiteral("サウンド")) + platform::separator() + name;
}

static void startMusic(tqtest::Sandbox& sb)
{
    tq::settings().soundOn = true;
    QVERIFY(tq::tell::playSound(QStringLiteral("Coffee.mid")));
    QVERIFY(platform::mciPlaying());
    QVERIFY(sb.shown.isEmpty());
}

void TestSound::initTestCase()
{
    // Run by hand or by ctest alike: a machine without a sound card still mixes.
    qputenv("SDL_AUDIODRIVER", "dummy");
}

void TestSound::init()
{
    QString reply;
    platform::mcisend(QStringLiteral("close mcifile"), reply);
}

void TestSound::plays_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("subfolder"); // the program folder inside the sandbox
    QTest::newRow("right answer") << "PINPON.WAV"
                                  << "";
    QTest::newRow("wrong answer") << "PASS.WAV"
                                  << "";
    QTest::newRow("lesson end") << "Coffee.mid"
                                << "";
    QTest::newRow("folder with spaces") << "PINPON.WAV"
                                        << "ＴＱ おぼえ 道場 v1";
    QTest::newRow("music, folder with spaces") << "Coffee.mid"
                                               << "Program Files/TQ Oboe";
}

void TestSound::plays()
{
    QFETCH(QString, file);
    QFETCH(QString, subfolder);
    tqtest::Sandbox sb;
    if (!subfolder.isEmpty()) {
        const QString folder = sb.folder() + QLatin1Char('/') + subfolder;
        QVERIFY(QDir().mkpath(folder));
        platform::setProgramFolder(folder);
    }
    sb.copyAsset(QStringLiteral("サウンド"));
    tq::settings().soundOn = true;

    QVERIFY(tq::tell::playSound(file));
    QVERIFY(sb.shown.isEmpty());
    QVERIFY(platform::mciPlaying());
    tq::sound::stop();
    QVERIFY(!platform::mciPlaying());
}

void TestSound::soundOffSendsNothing_data()
{
    QTest::addColumn<bool>("removeFolder");
    QTest::addColumn<QString>("file");
    QTest::newRow("sound folder missing") << true << "PINPON.WAV";
    QTest::newRow("broken file") << false << "PINPON.WAV";
    QTest::newRow("music") << false << "Coffee.mid";
}

void TestSound::soundOffSendsNothing()
{
    QFETCH(bool, removeFolder);
    QFETCH(QString, file);
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("サウンド"));
    startMusic(sb);
    if (removeFolder)
        QVERIFY(QDir(sb.path(QStringLiteral("サウンド"))).removeRecursively());
    else
        sb.write(QStringLiteral("サウンド/") + file, "not a sound at all");

    tq::settings().soundOn = false;
    QVERIFY(tq::tell::playSound(file));
    QCOMPARE(tq::sound::play(file).outcome, tq::sound::Outcome::Played);
    QVERIFY(sb.shown.isEmpty());
    // Not even "close mcifile" went out: the music plays on.
    QVERIFY(platform::mciPlaying());
}

void TestSound::missingFileIsSilent()
{
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("サウンド"));
    QVERIFY(QFile::remove(soundPath(QStringLiteral("PASS.WAV"))));
    startMusic(sb);

    QVERIFY(tq::tell::playSound(QStringLiteral("PASS.WAV")));
    QVERIFY(sb.shown.isEmpty());
    QVERIFY(!platform::mciPlaying()); // the channel was closed before the file was looked for

    // Right answers still sound.
    QVERIFY(tq::tell::playSound(QStringLiteral("PINPON.WAV")));
    QVERIFY(sb.shown.isEmpty());
    QVERIFY(platform::mciPlaying());
}

void TestSound::openFailureShowsTheReplyOnce()
{
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("サウンド"));
    sb.write(QStringLiteral("サウンド/PINPON.WAV"), "This is text in a file named like a sound.\r\n");
    startMusic(sb);

    QVERIFY(!tq::tell::playSound(QStringLiteral("PINPON.WAV")));
    QCOMPARE(sb.shown.size(), 1);
    const platform::MsgBoxCall call = sb.shown.first();
    QCOMPARE(call.style, int(platform::vbCritical | platform::vbOKOnly));
    QCOMPARE(call.title, QStringLiteral("ＴＱおぼえ道場"));
    QVERIFY(!platform::mciPlaying());

    // The text is the channel's own error text for that open, and the channel stays closed.
    QString reply;
    QVERIFY(platform::mcisend(QStringLiteral("play mcifile notify"), reply) != 0);
    reply.clear();
    const QString open = QStringLiteral("open ") + platform::shortpath(soundPath(QStringLiteral("PINPON.WAV")))
        + QStringLiteral(" alias mcifile ");
    QVERIFY(platform::mcisend(open, reply) != 0);
    QVERIFY(!reply.isEmpty());
    QCOMPARE(call.text, reply);

    // Core says what failed and leaves the telling to the screens.
    const tq::sound::Played played = tq::sound::play(QStringLiteral("PINPON.WAV"));
    QCOMPARE(played.outcome, tq::sound::Outcome::Failed);
    QCOMPARE(played.error, reply);
    QCOMPARE(sb.shown.size(), 1);
}

void TestSound::noDeviceToldOnceThenSilent_data()
{
    QTest::addColumn<QString>("broken"); // a sound file that could not be played either
    QTest::newRow("sounds intact") << "";
    QTest::newRow("a broken sound") << "PASS.WAV";
}

// No device at all: the first sound tells the user, every later one is silence, and each
// counts as played so that the drill goes on. The device is tried again each time, so
// sound comes back once one is there.
void TestSound::noDeviceToldOnceThenSilent()
{
    QFETCH(QString, broken);
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("サウンド"));
    if (!broken.isEmpty())
        sb.write(QStringLiteral("サウンド/") + broken, "not a sound at all");
    tq::settings().soundOn = true;
    {
        tqtest::NoAudioDevice none;
        for (const char* file : {"PINPON.WAV", "PASS.WAV", "Coffee.mid", "PINPON.WAV"})
            QVERIFY2(tq::tell::playSound(QString::fromLatin1(file)), file);
        QVERIFY(!platform::mciPlaying());
        const tq::sound::Played played = tq::sound::play(QStringLiteral("PINPON.WAV"));
        QCOMPARE(played.outcome, tq::sound::Outcome::NoDevice);
        QVERIFY(!played.error.isEmpty());
        QVERIFY2(sb.shown.value(0).text.endsWith(played.error), qPrintable(played.error));
    }
    QCOMPARE(sb.shown.size(), 1);
    QCOMPARE(sb.shown[0].style, int(platform::vbInformation | platform::vbOKOnly));
    QCOMPARE(sb.shown[0].title, QStringLiteral("ＴＱおぼえ道場"));
    QVERIFY2(sb.shown[0].text.contains(QStringLiteral("鳴らさずに続けます")), qPrintable(sb.shown[0].text));

    QVERIFY(tq::tell::playSound(QStringLiteral("PINPON.WAV")));
    QVERIFY(platform::mciPlaying());
    QCOMPARE(sb.shown.size(), 1);
    // A file that cannot be played still says so, and is not counted as played.
    if (!broken.isEmpty()) {
        QVERIFY(!tq::tell::playSound(broken));
        QCOMPARE(sb.shown.size(), 2);
        QCOMPARE(sb.shown[1].style, int(platform::vbCritical | platform::vbOKOnly));
    }
}

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
