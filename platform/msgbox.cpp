/*
 * Routes message boxes and beeps to handlers installed at run time. Without a handler, a message
 * goes to stderr and a beep does nothing.
 */
#include "platform/msgbox.h"
#include "platform/program.h"
#include <cstdio>

namespace platform {
namespace {
MsgBoxHandler g_handler;
std::function<void()> g_beep;
} // namespace

int msgbox(const QString& text, int style, const QString& title)
{
    MsgBoxCall call{text, style, title.isEmpty() ? kAppTitle : title};
    if (g_handler)
        return g_handler(call);
    // Without a GUI handler (command-line tools) the message goes to stderr.
    std::fprintf(stderr, "%s: %s\n", qPrintable(call.title), qPrintable(text));
    // The low three bits of style hold the button set. A yes/no question with no handler is
    // answered No, anything else OK.
    return (style & 7) == vbYesNo ? vbNo : vbOK;
}

void setMsgBoxHandler(MsgBoxHandler handler) { g_handler = std::move(handler); }

void beep()
{
    if (g_beep)
        g_beep();
}

void setBeepHandler(std::function<void()> handler) { g_beep = std::move(handler); }

} // namespace platform
