#pragma once
#include <functional>

// How a session ends the program from outside. Logging out, shutting down or closing the
// terminal sends TERM, HUP or INT: these are taken as a close of the program, which runs
// `onEnd` from the event loop once (a message box's loop included). A second such signal,
// or an end that has not finished after kEndSeconds, ends the program at once.
namespace platform {

inline constexpr unsigned kEndSeconds = 10;

void handleEndSignals(std::function<void()> onEnd);
// True once a signal asked for the end: nobody is there to answer a question.
bool sessionEnding();

// The window system's connection broke (the X server or the compositor went away): Qt
// then ends the program by exit() or by a fatal message, and `last` runs once just before,
// as it does at any exit() of the program. It may only write files: no window is left.
void beforeConnectionLoss(void (*last)());

} // namespace platform
