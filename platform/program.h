#pragma once
#include <QString>
#include <functional>

// Where the program lives and how it ends.
namespace platform {

inline const QString kAppTitle = QStringLiteral("ＴＱおぼえ道場");

// The folder that holds the executable; tests point it at a temporary folder.
QString programFolder();
void setProgramFolder(const QString& folder);

// programFolder() + separator + name: every file the program uses is built this way.
QString programPath(const QString& name);
QString separator();

// The command line after the program's name, as one string ("" when none).
QString commandLine();
void setCommandLine(const QString& line);

// End the program at once, without further events. Callers return right after
// the call: in tests the handler only records the end.
void endProgram();
bool endRequested();
void setEndHandler(std::function<void()> handler);
void clearEndRequest();
// Called first by endProgram (the forms layer closes every window without events).
void setEndObserver(std::function<void()> observer);

} // namespace platform
