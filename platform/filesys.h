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
// ("*.bmp;*.gif;*.jpg"), names only, sorted by name.
QStringList dirSearch(const QString& folder, const QString& patterns);

bool folderExists(const QString& path);
bool makeFolder(const QString& path);

// Why a name typed by the user cannot become a file name in the program folder
// ("" when it can): separators, "..", control characters, characters a file name
// cannot hold (\ / : * ? " < > |), or too long once `extension` is added.
QString fileNameProblem(const QString& name, const QString& extension);

// The file name of an existing path as the directory lists it; "" when absent.
QString listedName(const QString& path);
// The listed name, or the last component as written when the file is gone.
QString nameOnDisk(const QString& path);

} // namespace platform
