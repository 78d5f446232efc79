#pragma once
#include "platform/file.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

// Line-oriented text files in code page 932, with a UTF-8 fallback so that files
// from today's editors read and nothing is lost. Lines end with CR LF, a lone CR
// or a lone LF. Writes replace a file atomically.
namespace platform {

enum class Encoding {
    Cp932, // Shift_JIS, code page 932 (glibc iconv "CP932")
    Utf8, // valid UTF-8 without a byte order mark
    Utf8Bom, // UTF-8 with a byte order mark
};

enum class FileStatus {
    Ok,
    Missing,
    NotAFile, // a folder
    NotRegular, // a device, a pipe, a socket
    TooLarge, // beyond kMaxTextFileBytes, or more than memory holds
    Unreadable,
    NotWritable,
};

// No file of the program comes near this (a million questions take about 40 MB); a
// bigger file named like one is refused before it is read.
inline constexpr qint64 kMaxTextFileBytes = 64ll * 1024 * 1024;

// A whole file in memory, still as bytes. Lines are cut on demand, so a reader that
// only needs a few lines of a large file decodes only those.
struct RawText {
    QByteArray bytes;
    Encoding encoding = Encoding::Cp932;
    qsizetype bodyStart = 0; // past a byte order mark

    QString decode(QByteArrayView line, bool* lossless = nullptr) const;
};

// The one decoder of the program's files. Sets *lossless to false when bytes were not
// valid in the encoding (they are shown as U+FFFD, and a byte order mark inside the text
// stays a character).
QString decode(QByteArrayView bytes, Encoding encoding, bool* lossless = nullptr);

// Iterates the lines of a RawText as byte views (line ends removed). A final line
// without a line end still counts; a file that ends with a line end has no empty
// last line.
class LineCursor {
public:
    explicit LineCursor(const RawText& text);
    bool next(QByteArrayView& line);

private:
    const char* p_;
    const char* end_;
};

// The encoding of file content: a UTF-8 byte order mark says UTF-8. Without one, text
// that is not valid UTF-8 is CP932, and so is valid UTF-8 whose non-ASCII bytes are only
// two-byte sequences that are also pairs of CP932 half-width katakana ("ﾃｽ" is C3 BD):
// Japanese text in UTF-8 is made of three-byte sequences. Other valid UTF-8 is UTF-8.
Encoding detectEncoding(QByteArrayView bytes);

// The same decision fed in pieces, for files read in chunks.
class EncodingScan {
public:
    void feed(QByteArrayView bytes);
    Encoding result() const; // after the last piece
    // True once the answer can no longer change (bytes that are no UTF-8 were seen).
    bool settled() const { return invalid_; }

private:
    unsigned char carry_[4] = {};
    int carried_ = 0;
    bool started_ = false;
    bool bom_ = false;
    bool invalid_ = false;
    bool longSequence_ = false; // a three- or four-byte sequence
    bool latinPair_ = false; // a two-byte sequence that is no katakana pair
    void scan(const unsigned char* p, const unsigned char* end, bool last);
    friend Encoding detectEncoding(QByteArrayView);
    friend bool isValidUtf8(QByteArrayView);
};

FileStatus readRaw(const QString& path, RawText& out);
// Opens a file for reading, refusing what readRaw refuses (folders, devices and pipes,
// files beyond the size limit). On Ok, `file` is open and `version` describes it.
FileStatus openForReading(const QString& path, File& file, FileVersion& version);

// Convenience for small files: every line, decoded. `lossless` is false when some
// bytes were not valid in the detected encoding.
FileStatus readLines(const QString& path, QStringList& lines, Encoding* encoding = nullptr, bool* lossless = nullptr);

QString decodeCp932(QByteArrayView bytes, bool* lossless = nullptr);
// Returns false when the text holds a character that CP932 cannot hold.
bool encodeCp932(const QString& text, QByteArray& out);
// The one validity check of UTF-8 (overlongs, surrogates and cut sequences are invalid).
bool isValidUtf8(QByteArrayView bytes);

// Encodes text for a file that is meant to be `preferred`: CP932 stays CP932 while
// every character fits, otherwise the file becomes UTF-8 with a byte order mark.
QByteArray encodeText(const QString& text, Encoding preferred, Encoding* used = nullptr);

// Replaces (or creates) a file atomically: a hidden temporary file in the same folder,
// written, flushed to the disk and renamed over the target, then the folder flushed. On
// failure the old file is untouched and no temporary file stays; `error` says why
// ("ファイルに書きこめません：path" and the reason, with whose file it is when the system
// refused). Only a folder flush that fails comes after the new file is in place, and the
// message says so.
// A symbolic link is written through (the link stays a link) only when the file it
// finally names lies inside the program folder and belongs to the user; any other link,
// a dangling one included, is refused and nothing is written. A plain file is written
// wherever it is (a grade file named on the command line).
FileStatus writeBytesAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);
FileStatus writeTextAtomic(const QString& path, const QString& text, Encoding preferred = Encoding::Cp932,
                           Encoding* used = nullptr, QString* error = nullptr);

// Removes from `folder` the files whose names `isLeftover` accepts and that a write cut
// off by a kill or a power loss left behind: regular files of the user (never a folder, a
// link or another user's file named so), older than `minimumAgeSeconds` (a write of
// another copy may still be busy with a younger one). Returns how many went.
int removeOwnLeftovers(const QString& folder, const std::function<bool(const QString&)>& isLeftover,
                       qint64 minimumAgeSeconds = 60);
// The same for the temporary files of the atomic writes above, by their exact name shape.
int removeLeftoverTemporaries(const QString& folder, qint64 minimumAgeSeconds = 60);

// A run that must not write (another copy may be writing the same files and no lock says
// otherwise): every later atomic write fails with `reason` and changes nothing. "" lifts it.
void refuseWrites(const QString& reason);
// Whether this run refuses every write (the user was told why when it began).
bool writesRefused();

// A short Japanese sentence that tells the user what went wrong with a file.
QString describeFileProblem(FileStatus status, const QString& path);
// Why a write failed, in Japanese, from the system's error number.
QString describeWriteError(int error);

} // namespace platform
