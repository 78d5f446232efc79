#pragma once
#include <QString>
#include <QStringList>

// Directory searches as the program expects them: ordinary files only (no folders,
// no hidden files, which here are dot files), names matched case-insensitively,
// in a fixed order (sorted by name).
namespace platform {

// True when a directory search for the path finds an ordinary file: the file
// itself, any file matching a wildcard in the last component, or, for a path that
// ends in a separator, any file in that folder. "" is false.
bool fileexists(const QString& path);

// The ordinary files of a folder matching one or more patterns separated by ";"
// ("*.bmp;*.gif;*.jpg"), names only, sorted by name. A name with a control character is
// left out: no file of the program can hold it on one line (the settings, a grade file's
// key), so none is offered.
QStringList dirSearch(const QString& folder, const QString& patterns);

bool folderExists(const QString& path);
bool makeFolder(const QString& path);

// The one rule for names a user types that become file names (a user name, a new data
// file, a grade file chosen by name, an imported file): why the name cannot be one, as a
// Japanese message, or "" when it can. Refused: control characters (line feeds
// included), separators and the characters the desktop forbids (\ / : * ? " < > |),
// "..", a leading "." (a hidden file), a trailing blank or ".", the desktop's device
// names (CON, NUL, COM1, ...), and names too long once `extension` is added.
QString fileNameProblem(const QString& name, const QString& extension);
// Whether a name holds a control character (a line break, a tab, ...), as that rule sees one.
bool hasControlCharacter(QStringView name);

// True when anything at all is at the path, hidden or not: the question before a new
// file is written ("would this overwrite something?").
bool pathTaken(const QString& path);

// The entry of a folder whose name equals `name` but for letter case, when no entry has
// exactly that name (files written on the desktop name each other without regard to
// case); otherwise `name` itself. An exact match always wins.
QString findInFolder(const QString& folder, const QString& name);
// A path inside the program folder with its last component looked up that way; other
// paths as they are.
QString findInProgramFolder(const QString& path);

// When the file at `path` (or, when there is none, the folder it would go in) belongs to
// another user than the one running the program (an earlier run as root left it behind),
// a Japanese sentence that says whose it is and how to take it back; otherwise "".
QString ownershipProblem(const QString& path);

// The file name of an existing path as the directory lists it; "" when absent.
QString listedName(const QString& path);
// The listed name, or the last component as written when the file is gone.
QString nameOnDisk(const QString& path);

} // namespace platform
