#include "platform/sessionend.h"
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
int g_pipe[2] = {-1, -1};
std::function<void()> g_onEnd;
bool g_ending = false;

void setAction(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

// Only what a signal handler may do: the next such signal, or the alarm, ends the program
// by its default action; the event loop learns of the end through the pipe.
extern "C" void onEndSignal(int signal)
{
    const int saved = errno;
    for (const int s : kEndSignals) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == onEndSignal)
            setAction(s, SIG_DFL);
    }
    ::alarm(kEndSeconds);
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void (*g_last)() = nullptr;
std::atomic<bool> g_lastRan{false};
QtMessageHandler g_previousHandler = nullptr;

void runLast()
{
    if (g_last && !g_lastRan.exchange(true))
        g_last();
}

// What Qt's platform plugins say right before they end the program for a lost connection.
bool connectionLost(const QString& message)
{
    return message.contains(QLatin1String("X11 connection broke"))
        || message.contains(QLatin1String("Wayland connection broke"))
        || message.contains(QLatin1String("Wayland connection experienced a fatal error"));
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtFatalMsg || (type == QtWarningMsg && connectionLost(message))) && onMainThread())
        runLast();
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

extern "C" void lastAtExit()
{
    if (onMainThread())
        runLast();
}

} // namespace

void handleEndSignals(std::function<void()> onEnd)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_onEnd = std::move(onEnd);
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {}
        if (g_ending)
            return;
        g_ending = true;
        notifier->setEnabled(false);
        if (g_onEnd)
            g_onEnd();
    });
    setAction(SIGALRM, SIG_DFL);
    // A signal ignored from the start stays ignored (a run under nohup, or started in the
    // background by a script, is meant to outlive the terminal).
    for (const int s : kEndSignals) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            setAction(s, onEndSignal);
    }
}

bool sessionEnding() { return g_ending; }

void beforeConnectionLoss(void (*last)())
{
    g_last = last;
    g_previousHandler = qInstallMessageHandler(messageHandler);
    std::atexit(lastAtExit);
}

} // namespace platform
