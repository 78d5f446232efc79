#pragma once

// One running copy of the program per program folder. Two copies on one folder would
// each write the grade and settings files from their own memory, and the one closed last
// would silently undo the other's progress.
namespace tq {

// Takes the program folder's lock. False when another copy holds it: that copy's window
// has been brought forward (or the user was told that the program is already running),
// and this copy must end. Call once QApplication exists, before the first window shows.
bool startAsOnlyCopy();

} // namespace tq
