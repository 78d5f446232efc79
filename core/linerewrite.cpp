/*
 * Builds a rewritten text file from pieces: raw byte ranges of the source, kept as they were, and
 * new lines held as text. replace decides between the two by decoding the old bytes. bytes then
 * encodes everything in the source's encoding, and switches to UTF-8 with a byte order mark when
 * CP932 cannot hold a new line or the result would be detected as another encoding. readWhole,
 * writeWhole and lossyFile give file failures as a Problem naming the path.
 */
#include "core/linerewrite.h"

namespace tq::detail {

using platform::Encoding;

void LineRewrite::raw(QByteArrayView line)
{
    if (!pieces_.empty() && pieces_.back().text < 0) {
        QByteArrayView& last = pieces_.back().raw;
        const char* gap = last.data() + last.size();
        // The merge happens only when the new line starts exactly two bytes after the last piece
        // and those bytes are CR LF. For example, "ab\r\ncd" becomes one view of six bytes. The
        // views point into the source's bytes.
        if (gap + 2 == line.data() && gap[0] == '\r' && gap[1] == '\n') {
            last = QByteArrayView(last.data(), line.data() + line.size() - last.data());
            return;
        }
    }
    pieces_.push_back({line, -1});
}

void LineRewrite::text(const QString& line)
{
    pieces_.push_back({{}, static_cast<int>(texts_.size())});
    texts_.append(line);
}

void LineRewrite::replace(QByteArrayView old, const QString& line, bool typed)
{
    bool clean = true;
    // When the old bytes decode to the same text, they are kept as they are, including bytes that
    // do not decode.
    if (source_.decode(old, &clean) == line)
        return raw(old);
    if (!clean && !typed)
        lossy_ = true;
    text(line);
}

bool LineRewrite::bytes(QByteArray& out) const
{
    if (lossy_)
        return false;
    Encoding used = source_.encoding;
    if (!build(used, out))
        return false;
    // A file without a mark must read back in the encoding it was written in: CP932
    // made only of half-width katakana pairs that form UTF-8 by chance, or UTF-8 whose
    // only long sequences were in a line replaced. Such a file takes the mark.
    if (used != Encoding::Utf8Bom && platform::detectEncoding(out) != used) {
        used = Encoding::Utf8Bom;
        return build(used, out);
    }
    return true;
}

bool LineRewrite::build(Encoding& enc, QByteArray& out) const
{
    std::vector<QByteArray> encoded;
    encoded.reserve(texts_.size());
    if (enc == Encoding::Cp932) {
        for (const QString& t : texts_) {
            QByteArray b;
            // A single text that CP932 cannot encode moves the whole file to UTF-8 with a mark,
            // and whatever was encoded so far is dropped.
            if (!platform::encodeCp932(t, b)) {
                enc = Encoding::Utf8Bom;
                encoded.clear();
                break;
            }
            encoded.push_back(std::move(b));
        }
    }
    if (enc != Encoding::Cp932)
        for (const QString& t : texts_)
            encoded.push_back(t.toUtf8());
    // Raw pieces from a CP932 source are then decoded and re-encoded as UTF-8, and any undecodable
    // byte fails the build.
    const bool transcode = enc != Encoding::Cp932 && source_.encoding == Encoding::Cp932;

    out.clear();
    out.reserve(source_.bytes.size() + 64 + static_cast<qsizetype>(pieces_.size()) * (transcode ? 2 : 0));
    if (enc == Encoding::Utf8Bom)
        out += "\xEF\xBB\xBF";
    for (const Piece& p : pieces_) {
        if (p.text >= 0) {
            out += encoded[static_cast<size_t>(p.text)];
        } else if (transcode) {
            bool clean = true;
            out += source_.decode(p.raw, &clean).toUtf8();
            if (!clean)
                return false;
        } else {
            out += p.raw;
        }
        out += "\r\n";
    }
    if (pieces_.empty())
        out += "\r\n";
    return true;
}

Problem readWhole(const QString& path, platform::RawText& raw)
{
    const platform::FileStatus st = platform::readRaw(path, raw);
    return st == platform::FileStatus::Ok ? Problem() : Problem(platform::describeFileProblem(st, path));
}

Problem writeWhole(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (platform::writeBytesAtomic(path, bytes, &error) != platform::FileStatus::Ok)
        return Problem(error);
    return {};
}

Problem lossyFile(const QString& path)
{
    return Problem(QStringLiteral("ファイル「%1」には文字として読めない部分があります。"
                                  "その部分を書きかえると元に戻せなくなるため、書きこみをやめました。")
                       .arg(path));
}

} // namespace tq::detail
