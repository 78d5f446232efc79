#pragma once
#include <QString>
#include <functional>

// Where the program lives and how it ends.
namespace platform {

inline const QString kAppTitle = QStringLiteral("ＴＱおぼえ道場");

// The program folder: where every file the program uses is read and written (chosen at
// start-up by settleProgramFolder; tests point it at a temporary folder).
QString programFolder();
void setProgramFolder(const QString& folder);

// programFolder() + separator + name: every file the program uses is built this way.
QString programPath(const QString& name);
QString separator();

// The folder that holds the executables (the help viewer is started from here); tests
// point it at their program folder.
QString executableFolder();
void setExecutableFolder(const QString& folder);

// The command line after the program's name, as one string ("" when none).
QString commandLine();
void setCommandLine(const QString& line);

// A question data file named on the command line (opened from a file manager), taken
// out of the command line above: the selection screen selects it once. Absolute path.
QString dataFileArgument();
void setDataFileArgument(const QString& path);

// Whether the program's error output goes to a terminal (a person reads it as it comes).
bool errorOutputIsTerminal();

// End the program at once, without further events. Callers return right after
// the call: in tests the handler only records the end.
void endProgram();
bool endRequested();
void setEndHandler(std::function<void()> handler);
void clearEndRequest();
// Called first by endProgram (the forms layer closes every window without events).
void setEndObserver(std::function<void()> observer);
// Called last by endProgram when it really ends the process (not when a test's handler
// takes the end), in the order added: what a clean end tidies away (a socket file).
void atProgramEnd(std::function<void()> hook);

} // namespace platform
