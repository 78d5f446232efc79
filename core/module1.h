#pragma once
#include <QString>

// Module1: the state every screen shares, and the routines that read and write the
// program's files. The routines take no arguments: a screen sets the fields (and an
// operation selector), calls the routine and reads the results from the fields.
// Each routine returns true when its file could be read (and written); on false the
// files are untouched, the fields are left sane and `lastFileProblem` says why in
// Japanese, so the caller can tell the user.
namespace tq {

struct SharedState {
    // Persisted in the settings file.
    bool resumeAtStartup = false;   // b101
    bool soundOn = false;           // b102
    int questionsPerLesson = 0;     // i104
    int colourScheme = 0;           // i105
    int questionFontSize = 0;       // i108
    qint32 questionFontColour = 0;  // L109, &H00BBGGRR
    int answerFontSize = 0;         // i118
    qint32 answerFontColour = 0;    // L119
    int questionMode = 0;           // i120
    QString dataFilePath;           // s203
    QString gradeFilePath;          // s204
    int launchCount = 0;            // i304
    int windowTop = 0;              // i110, twips
    int windowLeft = 0;             // i111, twips
    int windowWidth = 0;            // i121, twips

    // Run-time only. Counts are ints so that files of more than 32,767 records work.
    QString settingsFilePath;
    int selectionLoadCount = 0;
    bool resumeRequested = false;
    QString pendingGradeFilePath;
    int questionCount = 0;
    int currentQuestion = 0;
    QString questionText;
    QString answerText;
    int questionHeight = 0;
    int answerHeight = 0;
    int savedQuestionHeight = 0;
    int fitToPicture = 0;
    int dataFileOp = 0;   // 1 count, 2 fetch, 3 rewrite, 4 rewrite and append, 5 idle
    QString fileBuffer;
    QString chosenAnswer;
    QString progressString;
    QString reportProgress;
    int gradeFileOp = 0;  // 2 store the progress record; the editor's new-file marker 4/0
    int achievedCount = 0;
    int lessonAsked = 0;
    int hoverNumber = 0;
    int hoverAnswer = 0;
    bool noSoundDeviceTold = false; // the missing audio device is mentioned once a run

    // Why the last file routine returned false ("" after success).
    QString lastFileProblem;
};

SharedState& shared();
void resetSharedState(); // program start: every field zero, False or ""

// The heights the editor's bars allow (twips); a data file's heights are read into them.
inline constexpr int kQuestionHeightMin = 372;
inline constexpr int kAnswerHeightMin = 288;
inline constexpr int kHeightBarMax = 7000;

inline const QString kSettingsFileName = QStringLiteral("ＴＱおぼえ道場.ini");

// Settings file (31 lines).
bool savesettings();
bool loadsettings();
// One more program start in launchCount.
void countLaunch();

// Question data file at dataFilePath, by dataFileOp.
bool readdata();
bool writedata();
// The editor's first writing of a new data file: header, description, heights
// (lines ending in CR alone), the first record and CR LF.
bool writeNewDataFile(const QString& path, const QString& description, int questionHeight, int answerHeight,
                      const QString& question, const QString& answer);

// Progress record of dataFilePath in gradeFilePath.
bool readprogress();
bool writeprogress();

// Path utilities and sound.
bool fileexists(const QString& path);
QString shortpath(const QString& path);
// The user's name: the grade file's name as the folder lists it (as written when it is
// gone), up to its first "."; a name without a dot is shown whole.
QString userName(const QString& gradeFilePath);
// The picture a question shows: a question "%name" whose name is a file in the program
// folder's "tqpic" folder. "" for any other question, and for a name that would reach
// outside tqpic, since the names come from data files.
QString picturePath(const QString& questionText);
long mcisend(const QString& command, QString& reply);
// The one way every sound is played: "close mcifile", test, open, message on
// failure, play. Returns false when the open failed (the message was shown); a
// missing audio device is not such a failure: told once a run, then silence.
bool playsound(const QString& fileName);

} // namespace tq
