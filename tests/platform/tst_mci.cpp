// The multimedia command channel on the real SDL2_mixer path. SDL's "disk" driver
// writes every mixed sample to a file, so the test can hear what was played.
#include "platform/mci.h"
#include "platform/sharedlibrary.h"
#include "tests/support/sandbox.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

class TestMci : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void noAudioDeviceIsAnOpenError();
    void playProducesSamples_data();
    void playProducesSamples();
    void failures_data();
    void failures();
    void failedOpenLeavesChannelClosed();
    void closeThenPlayFails();
    void playDoesNotBlock();
    void shortpathOfMissingIsEmpty();
    void libraryOpenedOnFirstUse_data();
    void libraryOpenedOnFirstUse();

private:
    QString rawPath() const { return raw_.filePath(QStringLiteral("audio.raw")); }
    qint64 rawSize() const { return QFileInfo(rawPath()).size(); }
    // Largest absolute 16-bit sample written after `from`.
    int peakSince(qint64 from) const;

    QTemporaryDir raw_;
    long noDeviceCode_ = 0;
    QString noDeviceReply_;
    bool noDevicePlaying_ = true;
};

static long send(const QString& command)
{
    QString reply;
    return platform::mcisend(command, reply);
}

static QString openCommand(const QString& path)
{
    return QStringLiteral("open ") + path + QStringLiteral(" alias mcifile ");
}

void TestMci::initTestCase()
{
    QVERIFY(raw_.isValid());
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(rawPath()));
    // The device opens once, at the first open command, so its failure can only be
    // seen here, before any other test function; the result is checked below.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    {
        tqtest::Sandbox sb;
        sb.copyAsset(QStringLiteral("サウンド"));
        noDeviceCode_ = platform::mcisend(openCommand(sb.path(QStringLiteral("サウンド/PINPON.WAV"))), noDeviceReply_);
        noDevicePlaying_ = platform::mciPlaying();
    }
    // A failed device is tried again at the next open: from here on, the disk driver.
    qputenv("SDL_AUDIODRIVER", "disk");
}

void TestMci::init() { send(QStringLiteral("close mcifile")); }

int TestMci::peakSince(qint64 from) const
{
    QFile f(rawPath());
    if (!f.open(QIODevice::ReadOnly) || !f.seek(from))
        return -1;
    const QByteArray bytes = f.readAll();
    int peak = 0;
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

void TestMci::noAudioDeviceIsAnOpenError()
{
    QVERIFY(noDeviceCode_ != 0);
    QVERIFY2(noDeviceReply_.contains(QStringLiteral("サウンド装置を開けません")), qPrintable(noDeviceReply_));
    QVERIFY2(noDeviceReply_.contains(QStringLiteral("no-such-driver")), qPrintable(noDeviceReply_)); // SDL's reason
    QVERIFY(!noDevicePlaying_);
}

void TestMci::playProducesSamples_data()
{
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QString>("playedAs"); // under the program folder
    QTest::newRow("chime") << "PINPON.WAV"
                           << "サウンド/PINPON.WAV";
    QTest::newRow("buzzer") << "PASS.WAV"
                            << "サウンド/PASS.WAV";
    QTest::newRow("music") << "Coffee.mid"
                           << "サウンド/Coffee.mid";
    QTest::newRow("spaces in the path") << "PINPON.WAV"
                                        << "my sounds/pin pon.wav";
    QTest::newRow("midi, spaces") << "Coffee.mid"
                                  << "my sounds/coffee break.MID";
}

void TestMci::playProducesSamples()
{
    QFETCH(QString, asset);
    QFETCH(QString, playedAs);
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("サウンド"));
    const QString path = sb.path(playedAs);
    QDir().mkpath(QFileInfo(path).path());
    if (!QFileInfo::exists(path))
        QVERIFY(QFile::copy(sb.path(QStringLiteral("サウンド/") + asset), path));

    QString reply = QStringLiteral("untouched");
    QCOMPARE(platform::mcisend(openCommand(path), reply), 0L);
    QCOMPARE(reply, QStringLiteral("untouched")); // the reply is only written on failure
    const qint64 before = rawSize();
    QCOMPARE(platform::mcisend(QStringLiteral("play mcifile notify"), reply), 0L);
    QVERIFY(platform::mciPlaying());
    QTest::qWait(500);
    QVERIFY2(rawSize() > before, "the audio device wrote nothing");
    const int peak = peakSince(before);
    QVERIFY2(peak > 1000, qPrintable(QStringLiteral("peak %1: silence").arg(peak)));
    QCOMPARE(platform::mcisend(QStringLiteral("close mcifile"), reply), 0L);
    QVERIFY(!platform::mciPlaying());
}

void TestMci::failures_data()
{
    QTest::addColumn<QString>("command"); // "<folder>" stands for the program folder
    QTest::newRow("missing file") << openCommand(QStringLiteral("<folder>/サウンド/NONE.WAV"));
    QTest::newRow("empty path") << QStringLiteral("open  alias mcifile ");
    QTest::newRow("not a sound") << openCommand(QStringLiteral("<folder>/text.WAV"));
    QTest::newRow("midi without MThd") << openCommand(QStringLiteral("<folder>/broken.mid"));
    QTest::newRow("folder") << openCommand(QStringLiteral("<folder>/サウンド"));
    QTest::newRow("unknown command") << QStringLiteral("stop mcifile");
    QTest::newRow("other alias") << QStringLiteral("play music notify");
    QTest::newRow("empty command") << QString();
    QTest::newRow("close when closed") << QStringLiteral("close mcifile");
    QTest::newRow("play when closed") << QStringLiteral("play mcifile notify");
}

void TestMci::failures()
{
    QFETCH(QString, command);
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("サウンド"));
    sb.write(QStringLiteral("text.WAV"), "This is plain text, not a RIFF file.\r\n");
    // A MIDI body without its header: it would load and play silence.
    QByteArray midi = sb.read(QStringLiteral("サウンド/Coffee.mid"));
    QVERIFY(midi.startsWith("MThd"));
    sb.write(QStringLiteral("broken.mid"), midi.mid(14));

    QString reply;
    const long code = platform::mcisend(QString(command).replace(QStringLiteral("<folder>"), sb.folder()), reply);
    QVERIFY2(code != 0, qPrintable(command));
    QVERIFY2(!reply.trimmed().isEmpty(), qPrintable(command));
    QVERIFY(!platform::mciPlaying());
}

void TestMci::failedOpenLeavesChannelClosed()
{
    tqtest::Sandbox sb;
    sb.write(QStringLiteral("PINPON.WAV"), "not a sound");
    QVERIFY(send(openCommand(sb.path(QStringLiteral("PINPON.WAV")))) != 0);
    QString reply;
    QVERIFY(platform::mcisend(QStringLiteral("play mcifile notify"), reply) != 0);
    QVERIFY(!reply.isEmpty());
}

void TestMci::closeThenPlayFails()
{
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("サウンド"));
    QCOMPARE(send(openCommand(sb.path(QStringLiteral("サウンド/Coffee.mid")))), 0L);
    QCOMPARE(send(QStringLiteral("play mcifile notify")), 0L);
    QVERIFY(platform::mciPlaying());
    QCOMPARE(send(QStringLiteral("close mcifile")), 0L);
    QVERIFY(!platform::mciPlaying()); // closing stops the sound at once
    QString reply;
    QVERIFY(platform::mcisend(QStringLiteral("play mcifile notify"), reply) != 0);
    QVERIFY(!reply.isEmpty());
    QVERIFY(!platform::mciPlaying());
}

void TestMci::playDoesNotBlock()
{
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("サウンド"));
    // Coffee.mid lasts far longer than any test: if play waited for its end, the
    // function timeout would catch it; mciPlaying() right after shows it runs on.
    QCOMPARE(send(openCommand(sb.path(QStringLiteral("サウンド/Coffee.mid"))) + QStringLiteral("   ")), 0L);
    QCOMPARE(send(QStringLiteral("play mcifile notify")), 0L);
    QVERIFY(platform::mciPlaying());
    // Trailing blanks and upper case are accepted, as the multimedia layer does.
    QCOMPARE(send(QStringLiteral("CLOSE mcifile  ")), 0L);
}

void TestMci::shortpathOfMissingIsEmpty()
{
    tqtest::Sandbox sb;
    sb.copyAsset(QStringLiteral("サウンド"));
    const QString existing = sb.path(QStringLiteral("サウンド/PASS.WAV"));
    QCOMPARE(platform::shortpath(existing), existing);
    QCOMPARE(platform::shortpath(sb.path(QStringLiteral("サウンド/NONE.WAV"))), QString());
    QCOMPARE(platform::shortpath(QString()), QString());
}

QTEST_GUILESS_MAIN(TestMci)
void TestMci::libraryOpenedOnFirstUse_data()
{
    QTest::addColumn<QString>("soname");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("problem"); // "" when the function is bound
    QTest::newRow("present") << "libm.so.6"
                             << "cos"
                             << "";
    QTest::newRow("no such library") << "libtq-no-such-library.so.0"
                                     << "cos"
                                     << "libtq-no-such-library.so.0 を読み込めません";
    QTest::newRow("no such function") << "libm.so.6"
                                      << "tq_no_such_function"
                                      << "tq_no_such_function がありません";
}

// Sound and package reading stand on this: a library that is missing or too old is a
// message, never a crash.
void TestMci::libraryOpenedOnFirstUse()
{
    QFETCH(QString, soname);
    QFETCH(QString, function);
    QFETCH(QString, problem);
    platform::SharedLibrary library(soname.toLatin1().constData());
    double (*f)(double) = nullptr;
    QString error;
    const bool bound = library.open(error) && library.bind(f, function.toLatin1().constData(), error);
    QCOMPARE(bound, problem.isEmpty());
    if (bound)
        QCOMPARE(f(0.0), 1.0);
    else
        QVERIFY2(error.contains(problem), qPrintable(error));
}

#include "tst_mci.moc"
