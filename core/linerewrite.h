#pragma once
#include "core/problem.h"
#include "platform/textfile.h"
#include <QByteArray>
#include <QStringList>
#include <vector>

// A new version of one of the program's text files, line by line: untouched lines stay the
// bytes they were, new lines are encoded in the file's encoding. A CP932 file that a new
// line does not fit in becomes UTF-8 with a byte order mark as a whole, so no character is
// ever lost. Used by the data file and the grade file alike.
namespace tq::detail {

class LineRewrite {
public:
    explicit LineRewrite(const platform::RawText& source) : source_(source) {}

    // Lines that follow each other with CR LF between them are copied as one range.
    void raw(QByteArrayView line);
    void text(const QString& line);
    // A line that becomes `line`: when it reads as that already, its bytes stay (bytes
    // that are no text included). Otherwise bytes that did not read as text would be
    // lost; unless `typed` (the user saw the line and wrote it anew), that refuses the write.
    void replace(QByteArrayView old, const QString& line, bool typed = false);

    // Every line ends with CR LF. False when a line that would have to be decoded and
    // written again holds bytes that are no text.
    bool bytes(QByteArray& out) const;

private:
    bool build(platform::Encoding& enc, QByteArray& out) const;

    struct Piece {
        QByteArrayView raw;
        int text;
    };
    const platform::RawText& source_;
    std::vector<Piece> pieces_;
    QStringList texts_;
    bool lossy_ = false;
};

// A whole file read for rewriting; the problem names the file.
Problem readWhole(const QString& path, platform::RawText& raw);
// Replaces a file atomically with `bytes`.
Problem writeWhole(const QString& path, const QByteArray& bytes);
// Said when a rewrite would lose bytes that read as no text.
Problem lossyFile(const QString& path);

} // namespace tq::detail
