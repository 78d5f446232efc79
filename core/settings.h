#pragma once
#include "core/problem.h"
#include <QString>

// The settings file "ＴＱおぼえ道場.ini" (31 lines) and the settings it keeps, which every
// screen reads and some change during a run. The keys of the file are in the comments.
namespace tq {

struct Settings {
    bool resumeAtStartup = false; // b101
    bool soundOn = false; // b102
    int questionsPerLesson = 0; // i104
    int colourScheme = 0; // i105
    int questionFontSize = 0; // i108
    qint32 questionFontColour = 0; // L109, &H00BBGGRR
    int answerFontSize = 0; // i118
    qint32 answerFontColour = 0; // L119
    int questionMode = 0; // i120
    QString dataFilePath; // s203
    QString gradeFilePath; // s204; one outside the program folder is kept for its run only
    int launchCount = 0; // i304
    int windowTop = 0; // i110, twips
    int windowLeft = 0; // i111, twips
    int windowWidth = 0; // i121, twips
};

Settings& settings();
// Program start: every setting zero, False or "".
void resetSettings();

inline const QString kSettingsFileName = QStringLiteral("ＴＱおぼえ道場.ini");
QString settingsFilePath();

// The whole file, written atomically. Older readers know these as savesettings and
// loadsettings.
Problem saveSettings();
// A value that does not convert leaves its setting as it was. A file that exists but
// cannot be read (another user's, a failing disk) leaves every setting as it was and is
// kept: saveSettings refuses to write over it for the rest of the run.
Problem loadSettings();
// Why saveSettings refuses to write (a settings file that could not be read), or nothing.
Problem settingsFileKept();
// One more program start in launchCount.
void countLaunch();

// The drill window's width as the settings keep it, in twips: never narrower than the
// designed window, never wider than the program's limit (core/drillgeometry.h). The drill
// takes a stored width through it and stores no other.
int acceptedWindowWidth(double width);

} // namespace tq
