#pragma once
#include <QString>

namespace tq {

// A question data file the user opened from a file manager (or named on the command
// line), as a name in the program folder: a file already there is taken as it is; one
// from elsewhere is copied in when the user agrees, never moved and never over a file of
// the same name. "" when there is nothing to select (told to the user).
QString bringIntoProgramFolder(const QString& path);

} // namespace tq
