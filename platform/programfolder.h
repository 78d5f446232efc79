#pragma once
#include <QString>
#include <QStringList>

// Where both programs keep their files, decided once at start-up.
//
// A portable program folder (build/program, a copied folder) holds the executables and
// everything the program writes. An installed program lives in a folder the user cannot
// write (/usr/lib/tqoboe) beside read-only material (/usr/share/tqoboe); its program
// folder is then a per-user folder under the XDG data home, made on the first start and
// brought up to date from the material on every start.
namespace platform {

// The desktop file name, the window class and the AppStream id: one name, so that docks
// group the windows with the launcher.
inline const QString kDesktopId = QStringLiteral("jp.tqoboe.tqoboe");
// The per-user folder's name under the XDG data home.
inline const QString kUserFolderName = QStringLiteral("tqoboe");
// Inside the per-user folder: which installed file was brought in with which content.
inline const QString kSeedRecordName = QStringLiteral(".tqoboe-seeded");
// Inside the per-user folder: the read-only program folders the user has been told about.
inline const QString kToldRecordName = QStringLiteral(".tqoboe-told");

struct ProgramFolderChoice {
    bool installed = false;
    QString folder; // the program folder: where every file is read and written
    QString material; // installed: the read-only material the folder is seeded from
    bool readOnly = false; // the executable's folder is a program folder that cannot be written
};

// installedMaterial: the material folder of an installed layout beside the executable
// ("" or a missing folder when there is none). userDataHome: the XDG data home.
ProgramFolderChoice chooseProgramFolder(const QString& executableFolder, const QString& installedMaterial,
                                        const QString& userDataHome);

// Brings the installed material into the per-user folder: a file the user does not have
// yet is added, a file still as it was brought in is replaced by a newer installed one,
// and a file the user changed or deleted is left alone. Returns the files it could not
// write ("" items never), with the reason. An install into the user's own folder follows
// the same rule with the same record (packaging/install_material.cmake): change both alike.
QStringList seedProgramFolder(const QString& material, const QString& folder);

// A file path kept in the settings, as it is to be used in this program folder. The
// settings keep full paths, so a copied or moved program folder would go on using the
// files of the folder it came from: a path into another program folder (one that holds
// a settings file named settingsName) or into a folder that is gone means the file of the
// same name here. A file the user chose elsewhere (a grade file on the command line) stays.
QString followProgramFolder(const QString& stored, const QString& settingsName);

// Whether a path names a file in an existing folder other than the program folder (a grade
// file opened from elsewhere). A bare name, a path into the program folder and one into a
// folder that is gone are not.
bool outsideProgramFolder(const QString& path);

// Decides for this run (from the executable's folder and XDG_DATA_HOME), makes and seeds
// the per-user folder when installed, and sets programFolder(). Returns a Japanese
// message when the folder cannot be made or seeded completely ("" when all went well).
// With `notice`: a read-only program folder, the first time this user starts from it,
// sets *notice to where the files go instead and why ("" otherwise); the caller shows it.
QString settleProgramFolder(QString* notice = nullptr);
// The same for a choice made already.
QString settleProgramFolder(const ProgramFolderChoice& choice, QString* notice);

} // namespace platform
