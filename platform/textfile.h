#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Line-oriented text files in code page 932, with a UTF-8 fallback so that files
// from today's editors read and nothing is lost. Lines end with CR LF, a lone CR
// or a lone LF. Writes replace a file atomically.
namespace platform {

enum class Encoding {
    Cp932,   // Shift_JIS, code page 932 (glibc iconv "CP932")
    Utf8,    // valid UTF-8 without a byte order mark
    Utf8Bom, // UTF-8 with a byte order mark
};

enum class FileStatus { Ok, Missing, NotAFile, Unreadable, NotWritable };

// A whole file in memory, still as bytes. Lines are cut on demand, so a reader that
// only needs a few lines of a large file decodes only those.
struct RawText {
    QByteArray bytes;
    Encoding encoding = Encoding::Cp932;
    qsizetype bodyStart = 0; // past a byte order mark

    // Decodes one line. Sets *lossless to false when bytes were not valid in the
    // file's encoding (they are shown as U+FFFD).
    QString decode(QByteArrayView line, bool* lossless = nullptr) const;
};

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

// Guesses the encoding of file content: a UTF-8 byte order mark, else UTF-8 when
// the text holds non-ASCII bytes that are valid UTF-8, else CP932.
Encoding detectEncoding(QByteArrayView bytes);

FileStatus readRaw(const QString& path, RawText& out);

// Convenience for small files: every line, decoded. `lossless` is false when some
// bytes were not valid in the detected encoding.
FileStatus readLines(const QString& path, QStringList& lines, Encoding* encoding = nullptr,
                     bool* lossless = nullptr);

QString decodeCp932(QByteArrayView bytes, bool* lossless = nullptr);
// Returns false when the text holds a character that CP932 cannot hold.
bool encodeCp932(const QString& text, QByteArray& out);
bool isValidUtf8(QByteArrayView bytes);

// Encodes text for a file that is meant to be `preferred`: CP932 stays CP932 while
// every character fits, otherwise the file becomes UTF-8 with a byte order mark.
QByteArray encodeText(const QString& text, Encoding preferred, Encoding* used = nullptr);

// Replaces (or creates) a file atomically: a temporary file in the same folder,
// flushed and renamed over the target. On failure the old file is untouched.
FileStatus writeBytesAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);
FileStatus writeTextAtomic(const QString& path, const QString& text, Encoding preferred = Encoding::Cp932,
                           Encoding* used = nullptr, QString* error = nullptr);

// A short Japanese sentence that tells the user what went wrong with a file.
QString describeFileProblem(FileStatus status, const QString& path);

} // namespace platform
