#pragma once
#include <QByteArrayView>
#include <QString>
#include <memory>

// A file that grows by small records, for a journal kept beside a file the program stores
// whole: each append is one write at the end, and what was appended reaches the disk
// (fdatasync) within kFlushMs, however the program ends afterwards. Only a regular file of
// the user's own is opened, never through a link.
namespace platform {

inline constexpr int kFlushMs = 2000;

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(AppendFile&&) noexcept = default;
    AppendFile& operator=(AppendFile&&) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // An existing file (made by an atomic write, which checks where it may write).
    bool open(const QString& path);
    bool isOpen() const { return state_ != nullptr; }
    // False when not all of it was written: the file is then closed.
    bool append(QByteArrayView bytes);
    // To disk now; false when the disk refused.
    bool flush();
    // Flushed, then closed.
    void close();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Removes a file; true when it is gone (or was never there).
bool removeFile(const QString& path);

} // namespace platform
