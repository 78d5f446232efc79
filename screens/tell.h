#pragma once
#include "core/problem.h"
#include <QString>

// How the screens tell the user what core reports: the message boxes that go with saving
// the settings and playing a sound, shown alike from every screen.
namespace tq::tell {

// Saves the settings; a file that cannot be written is told once (a burst of saves, as
// every screen change saves, must not bury the user in boxes) until a save succeeds.
Problem saveSettings();
// Reads the settings at a start of the selection screen; a missing file is written first.
// False when there is none and none could be written: the settings stay as they are. One
// that exists but cannot be read is told once a run, and kept (no save writes over it).
bool loadSettings();

// Plays a sound of the folder "サウンド". A machine without sound is told once a run and
// then drills in silence; a file that cannot be opened is shown, and false returned.
bool playSound(const QString& fileName);

// Forgets what was told once (a new run).
void forget();

// A file problem in a message box with the exclamation icon.
void problem(const Problem& p, const QString& title = QString());

} // namespace tq::tell
