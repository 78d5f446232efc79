#pragma once
#include <QString>

// The help text file and its two readers. They work on a path and the viewer's own
// strings, so that they run without a window; the viewer shows the message and ends
// when they report a missing file.
namespace tqhelp {

// "ヘルプ2/Tqoboe.tqh" beside the viewer.
QString helpFilePath();

// True for an existing ordinary file; "" , folders and hidden files do not count.
bool Ffee(const QString& path);

// Builds the chapter index into listText and the introduction into bodyText (which is
// only replaced when the file has an introduction). False when the file is missing.
bool loadindex(const QString& path, QString& listText, QString& bodyText);

// Builds the section list of `chapter` into listText and the text of `section` into
// bodyText. False when the file is missing.
bool loadchapter(const QString& path, qint16 chapter, qint16 section, QString& listText, QString& bodyText);

} // namespace tqhelp
