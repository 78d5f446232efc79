/*
 * Keeps one append-only descriptor in a shared State and gets its appends to disk later rather
 * than on every write. open checks the file before creating a State. append writes every byte,
 * then arranges one fdatasync: a Qt single-shot timer when an application object exists, or an
 * immediate sync when none does. The timer holds only a weak pointer, so a State dropped in the
 * meantime is skipped. flush syncs at once, and the State's destructor syncs unflushed appends
 * before closing, so dropping the last owner still reaches the disk.
 */
#include "platform/appendfile.h"
#include "platform/file.h"
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct AppendFile::State {
    int fd = -1;
    bool dirty = false; // appended since the last flush
    bool flushDue = false; // a flush is on its way
    ~State()
    {
        if (fd >= 0) {
            if (dirty)
                ::fdatasync(fd);
            ::close(fd);
        }
    }
};

namespace {

bool syncNow(AppendFile::State& s)
{
    // Cleared even when the sync fails: the false return is the only report, and the destructor
    // syncs again only if more is appended.
    s.dirty = false;
    int r;
    do
        r = ::fdatasync(s.fd);
    while (r < 0 && errno == EINTR);
    return r == 0;
}

} // namespace

AppendFile::~AppendFile() { close(); }

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept
{
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

bool AppendFile::open(const QString& path)
{
    close();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // A file that is not regular, or not owned by the effective user, is closed again. O_NOFOLLOW
    // has already refused a final symbolic link, and O_NONBLOCK keeps a FIFO at the path from
    // blocking open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    state_ = std::make_shared<State>();
    state_->fd = fd;
    return true;
}

bool AppendFile::append(QByteArrayView bytes)
{
    if (!state_)
        return false;
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(state_->fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write, or any error but EINTR, drops this object's State. Earlier unflushed
        // appends are still synced by its destructor, but some of these bytes may already have
        // been written.
        if (n <= 0) {
            state_.reset();
            return false;
        }
        p += n;
        left -= n;
    }
    state_->dirty = true;
    // At most one timer is pending per State, and appends made within the kFlushMs window share
    // it.
    if (!state_->flushDue) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            state_->flushDue = true;
            QTimer::singleShot(kFlushMs, app, [weak = std::weak_ptr<State>(state_)] {
                if (const std::shared_ptr<State> s = weak.lock()) {
                    s->flushDue = false;
                    if (s->dirty)
                        syncNow(*s);
                }
            });
        } else {
            syncNow(*state_); // no event loop to flush later
        }
    }
    return true;
}

// True when nothing is pending; false when no file is open.
bool AppendFile::flush() { return state_ && (!state_->dirty || syncNow(*state_)); }

void AppendFile::close() { state_.reset(); }

bool removeFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

} // namespace platform
