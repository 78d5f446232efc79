#pragma once
#include "platform/msgbox.h"
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <deque>

// A fresh program folder for one test: the shared state is zeroed, message boxes
// are answered from a script and recorded, the random source follows a script
// when one is given, and a program end is recorded instead of ending the test.
namespace tqtest {

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    QString folder() const;
    QString path(const QString& name) const; // folder + separator + name

    // Files in the program folder.
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    bool exists(const QString& name) const;
    // Copies a file or folder from the source tree's assets/ (e.g. "data/都道府県.tqd",
    // "サウンド") into the program folder, under its own last name.
    void copyAsset(const QString& relative) const;

    // Message boxes: queued answers (vbOK when the queue is empty) and what was shown.
    void answer(int result);
    QList<platform::MsgBoxCall> shown;
    std::deque<int> answers;
    int beeps = 0;

    // Random values r in [0, 1), used in order; once used up, the real source goes on.
    void scriptRandom(std::initializer_list<double> values);
    std::deque<double> randoms;

    bool ended() const;

private:
    QTemporaryDir dir_;
    QString oldCwd_;
};

// Every entry below a folder, hidden ones and links included: files with their bytes,
// links with where they point, folders and other entries (pipes, sockets) marked. Two
// equal snapshots mean that nothing below the folder changed.
inline const QByteArray kFolderMark = "<folder>";
inline const QByteArray kFifoMark = "<fifo>";
QMap<QString, QByteArray> snapshot(const QString& folder);

// Encodes text as CP932 bytes (test fixtures are written in the program's own encoding).
QByteArray sjis(const QString& text);

} // namespace tqtest
