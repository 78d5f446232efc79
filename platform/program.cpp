/*
 * Keeps the process-wide folders, command line and end-of-program callbacks in file-local globals
 * that the setters fill and the getters read. Both folders come from the executable's directory on
 * the first read while unset, and are kept with native separators. endProgram marks the end and
 * calls the observer. It then either hands the end to a handler or runs the hooks in order and
 * leaves through _Exit.
 */
#include "platform/program.h"
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {
QString g_folder;
QString g_executableFolder;
QString g_commandLine;
QString g_dataFileArgument;
bool g_endRequested = false;
std::function<void()> g_endHandler;
std::function<void()> g_endObserver;
std::vector<std::function<void()>> g_endHooks;
} // namespace

QString programFolder()
{
    // An empty value counts as unset, so setting "" falls back to the executable folder at the
    // next read.
    if (g_folder.isEmpty())
        g_folder = executableFolder();
    return g_folder;
}

void setProgramFolder(const QString& folder) { g_folder = QDir::toNativeSeparators(folder); }

QString executableFolder()
{
    if (g_executableFolder.isEmpty())
        g_executableFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    return g_executableFolder;
}

void setExecutableFolder(const QString& folder) { g_executableFolder = QDir::toNativeSeparators(folder); }

QString separator() { return QString(QDir::separator()); }

QString programPath(const QString& name) { return programFolder() + separator() + name; }

QString commandLine() { return g_commandLine; }
void setCommandLine(const QString& line) { g_commandLine = line; }

QString dataFileArgument() { return g_dataFileArgument; }
void setDataFileArgument(const QString& path) { g_dataFileArgument = path; }

void endProgram()
{
    g_endRequested = true;
    if (g_endObserver)
        g_endObserver();
    if (g_endHandler) {
        g_endHandler();
        return;
    }
    for (const auto& hook : g_endHooks)
        hook();
    // _Exit skips destructors, atexit functions and stdio flushing, so buffered output is flushed
    // here first.
    std::fflush(nullptr);
    std::_Exit(0);
}

bool endRequested() { return g_endRequested; }
bool errorOutputIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void clearEndRequest() { g_endRequested = false; }
void setEndObserver(std::function<void()> observer) { g_endObserver = std::move(observer); }
void atProgramEnd(std::function<void()> hook) { g_endHooks.push_back(std::move(hook)); }
void setEndHandler(std::function<void()> handler) { g_endHandler = std::move(handler); }

} // namespace platform
