/*
 * Gives each test its own temporary program folder. The constructor points the program's folder,
 * executable folder and working directory there, and swaps the message box, beep, random and end
 * hooks for ones that record calls or replay what the test queued. The destructor restores the
 * working directory and drops those hooks. The file helpers resolve names through the program's
 * own path function, so they see the same files the program does.
 */
#include "sandbox.h"
#ifdef TQ_TEST_SCREENS
#include "screens/forms.h"
#endif
#include "core/settings.h"
#include "platform/program.h"
#include "platform/rnd.h"
#include "platform/textfile.h"
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <random>

namespace tqtest {
namespace {

// Copies a file or a whole folder tree. An existing target file is removed first because
// QFile::copy does not overwrite, and each copy is made owner-readable and -writable so a test can
// change it even when the source is read-only.
void copyRecursively(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    if (info.isDir()) {
        QDir().mkpath(to);
        for (const QString& entry : QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            copyRecursively(from + u'/' + entry, to + u'/' + entry);
    } else {
        QFile::remove(to);
        QFile::copy(from, to);
        QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
}

} // namespace

Sandbox::Sandbox() : oldCwd_(QDir::currentPath())
{
    QVERIFY2(dir_.isValid(), "no temporary folder");
#ifdef TQ_TEST_SCREENS
    // Screen tests reset the whole run state; other tests reset only the settings.
    tq::resetRunState();
#else
    tq::resetSettings();
#endif
    platform::setProgramFolder(dir_.path());
    platform::setExecutableFolder(dir_.path()); // a portable folder: the help viewer sits beside the files
    platform::setCommandLine(QString());
    platform::setDataFileArgument(QString());
    platform::clearEndRequest();
    // An end request is only recorded here (ended() reads it back); the test process keeps
    // running.
    platform::setEndHandler([] {});
    platform::setMsgBoxHandler([this](const platform::MsgBoxCall& call) {
        shown.append(call);
        // With no scripted answer left, every message box counts as OK pressed.
        if (answers.empty())
            return int(platform::vbOK);
        const int a = answers.front();
        answers.pop_front();
        return a;
    });
    platform::setBeepHandler([this] { ++beeps; });
    platform::setRndSource([this] {
        if (randoms.empty()) {
            // The fallback engine is static, so once the script runs out, values carry on from
            // wherever earlier sandboxes in the same process left it; the fixed seed makes whole
            // runs repeatable.
            static std::mt19937 fallback(12345);
            return std::uniform_real_distribution<double>(0.0, 1.0)(fallback);
        }
        const double r = randoms.front();
        randoms.pop_front();
        return r;
    });
    QDir::setCurrent(dir_.path());
}

Sandbox::~Sandbox()
{
    // Work a screen queued for after its handler still belongs to this test's folder.
    QCoreApplication::processEvents();
    QDir::setCurrent(oldCwd_);
    // These handlers capture this, so they are cleared before the sandbox is destroyed.
    platform::setMsgBoxHandler({});
    platform::setBeepHandler({});
    platform::setRndSource({});
    platform::clearEndRequest();
}

QString Sandbox::folder() const { return platform::programFolder(); }
QString Sandbox::path(const QString& name) const { return platform::programPath(name); }

void Sandbox::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(path(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray Sandbox::read(const QString& name) const
{
    QFile f(path(name));
    // A missing or unopenable file reads as empty bytes, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool Sandbox::exists(const QString& name) const { return QFileInfo::exists(path(name)); }

void Sandbox::copyAsset(const QString& relative) const
{
    const QString from = QStringLiteral(TQ_SOURCE_DIR "/assets/") + relative;
    QVERIFY2(QFileInfo::exists(from), qPrintable(from));
    copyRecursively(from, path(QFileInfo(from).fileName()));
}

void Sandbox::answer(int result) { answers.push_back(result); }

void Sandbox::scriptRandom(std::initializer_list<double> values)
{
    for (double v : values)
        randoms.push_back(v);
}

bool Sandbox::ended() const { return platform::endRequested(); }

QByteArray sjis(const QString& text)
{
    QByteArray out;
    // Fixture text that CP932 cannot encode stops the whole run rather than writing wrong bytes.
    if (!platform::encodeCp932(text, out))
        qFatal("fixture text is not CP932");
    return out;
}

QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        // Links are checked before isDir, which follows them, so a link to a folder is recorded by
        // its target.
        if (it.fileInfo().isSymLink()) {
            out[name] = "-> " + QFile::encodeName(it.fileInfo().symLinkTarget());
        } else if (it.fileInfo().isDir()) {
            out[name] = kFolderMark;
        } else if (!it.fileInfo().isFile()) {
            // Anything neither folder nor regular file, sockets included, gets this same mark.
            out[name] = kFifoMark;
        } else {
            QFile f(path);
            out[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
    }
    return out;
}

} // namespace tqtest
