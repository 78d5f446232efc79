#pragma once
#include <QString>
#include <QtGlobal>

// Files read through a descriptor of their own, for readers that go back to a file at
// offsets they remember instead of holding it in memory.
namespace platform {

// What tells one version of a file from another without reading it.
struct FileVersion {
    quint64 device = 0;
    quint64 inode = 0; // a file replaced by renaming (every save of ours) is a new inode
    qint64 size = -1;
    qint64 mtimeNs = 0; // a write in place changes both times, unless it falls within the
    qint64 ctimeNs = 0; // same tick of the file system's clock
    bool operator==(const FileVersion&) const = default;
};

// The wall clock, in nanoseconds since 1970 as FileVersion's times count them.
qint64 nowNs();

// What a path names. A symbolic link is followed.
enum class FileType { Missing, Folder, Regular, Other };
FileType fileType(const QString& path);

// Renames `from` over `to` in one step: a reader of `to` finds the old file or the new
// one, never neither. False when the system refuses.
bool renameOver(const QString& from, const QString& to);

// An open file, closed when the object goes.
class File {
public:
    enum class Open { Opened, Missing, Failed };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens for reading only. Not blocking: a pipe or a device named like a file must not
    // hang the program. Missing: the path or a folder on it does not exist.
    Open open(const QString& path);
    void close();

    // What the open file is now; false when the system cannot say.
    bool describe(FileVersion& version, FileType& type) const;

    // Reads of up to `size` bytes, taken up again when a signal interrupts them: the bytes
    // read, 0 at the end of the file, -1 on an error. readAt leaves the position alone.
    qint64 read(char* into, qint64 size);
    qint64 readAt(char* into, qint64 size, qint64 offset) const;

private:
    int fd_ = -1;
};

} // namespace platform
