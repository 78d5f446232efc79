#pragma once
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// What keeping one running copy of the program takes from the system: a lock that lasts
// exactly as long as the process, and a local socket to talk to the copy holding it.
namespace platform {

enum class RunLock { Taken, HeldByAnother, Unavailable };

// The hidden file in a folder whose lock says that a copy of the program writes there.
inline const QString kLockFileName = QStringLiteral(".ＴＱおぼえ道場.lock");

// Takes an exclusive lock on the folder's lock file (made when missing) and keeps it for
// the rest of the run. The system releases it whenever the process ends, however it ends
// (the program's own end skips every destructor; a crash too), so a lock is never left
// stale. Programs started from this one do not inherit it. A folder this process holds
// already is Taken again.
// A lock file this user may not write (one left by another user or by a run as root, a
// read-only copy) is locked through a read-only descriptor; a link at its name is never
// followed. Unavailable: no lock can be had at all; `why` then says in Japanese which
// file, why, and how to mend it.
RunLock lockFolderForTheRun(const QString& folder, QString* why = nullptr);

// The number of the user the process runs as.
uint userId();

// Whether `path` is a folder only this user can enter: a real folder (no link), owned by
// this user, mode 0700. Made so when missing.
bool ownPrivateFolder(const QString& path);

// A local (Unix domain) stream socket, closed when the object goes. A plain socket rather
// than Qt's network module: linking that costs every start.
class LocalSocket {
public:
    enum class Connect { Connected, Refused, Impossible };
    // read() of a socket that does not block, when nothing has arrived yet (or a signal
    // came first): try again when it is readable.
    static constexpr qint64 kNothingYet = -2;

    LocalSocket() = default;
    ~LocalSocket();
    LocalSocket(LocalSocket&& other) noexcept;
    LocalSocket& operator=(LocalSocket&& other) noexcept;
    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;

    // Connects, blocking, to the socket at `path`. Refused: nothing listens there (yet).
    // Impossible: the path is too long for a socket's address, or no socket can be made.
    Connect connectTo(const QString& path);
    // Listens at `path` without blocking, for this user only. Whatever socket file is
    // there already is removed first: the caller must own the name. False (and closed)
    // when it cannot.
    bool listenAt(const QString& path);
    // The next caller waiting on a listening socket, not blocking either; a closed socket
    // when none waits.
    LocalSocket accept() const;

    bool isOpen() const { return fd_ >= 0; }
    // What a QSocketNotifier watches.
    qintptr descriptor() const { return fd_; }
    void close();

    // The bytes read, 0 once the other side has closed, kNothingYet, or -1 on an error.
    qint64 read(char* into, qint64 size);
    // The bytes sent, or -1. A caller that has gone raises no signal here.
    qint64 send(QByteArrayView bytes);
    // True once there is something to read (or the other side has closed); false when
    // `timeoutMs` passed first or a signal came.
    bool waitForReadable(int timeoutMs);

private:
    explicit LocalSocket(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace platform
