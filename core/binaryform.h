#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>

// The little-endian fields of the program's own binary files (the identities beside a grade
// file, the journal of answers): written by appending, read with every length checked, so
// a cut or damaged file reads as "no more" and never beyond its end.
namespace tq::binary {

inline constexpr quint64 kFnvBasis = 0xcbf29ce484222325;
inline constexpr quint64 kFnvPrime = 0x100000001b3;

// A checksum of a file's part (FNV-1a over whole 8-byte words, then the bytes left): it
// tells a cut or damaged part from a whole one, nothing more.
inline quint64 checksum(QByteArrayView bytes, quint64 h = kFnvBasis)
{
    qsizetype i = 0;
    for (; i + 8 <= bytes.size(); i += 8)
        h = (h ^ qFromLittleEndian<quint64>(bytes.data() + i)) * kFnvPrime;
    for (; i < bytes.size(); ++i)
        h = (h ^ quint8(bytes[i])) * kFnvPrime;
    return h;
}

template <typename T> void put(QByteArray& out, T v)
{
    char b[sizeof(T)];
    qToLittleEndian(v, b);
    out.append(b, sizeof b);
}

// A u32 byte count and the text in UTF-8.
inline void putText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    put(out, quint32(utf8.size()));
    out += utf8;
}

class In {
public:
    explicit In(QByteArrayView bytes) : bytes_(bytes) {}
    template <typename T> bool get(T& v)
    {
        if (bytes_.size() - at_ < qsizetype(sizeof(T)))
            return false;
        v = qFromLittleEndian<T>(bytes_.data() + at_);
        at_ += sizeof(T);
        return true;
    }
    bool text(QString& v)
    {
        quint32 n = 0;
        QByteArrayView utf8;
        if (!get(n) || !take(qsizetype(n), utf8))
            return false;
        v = QString::fromUtf8(utf8);
        return true;
    }
    bool take(qsizetype n, QByteArrayView& v)
    {
        if (n < 0 || bytes_.size() - at_ < n)
            return false;
        v = bytes_.sliced(at_, n);
        at_ += n;
        return true;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    QByteArrayView bytes_;
    qsizetype at_ = 0;
};

} // namespace tq::binary
