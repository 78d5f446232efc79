#include "core/storedindex.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tq::recordindex {
namespace {

constexpr char kMagic[8] = {'T', 'Q', 'I', 'N', 'D', 'E', 'X', '1'};
constexpr quint32 kByteOrder = 0x01020304;
// Entries beyond this many (the least recently stored) are removed.
constexpr int kMaxEntries = 8;

struct Header {
    char magic[8];
    quint32 byteOrder;
    quint32 encoding;
    Version version;
    qint32 records;
    quint32 checkpoints;
    qint32 line2Size; // -1: the file has no such line
    qint32 line3Size;
    quint32 line1IsRecord;
    quint32 reserved;
    quint64 checksum; // of everything after the header
};

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/tqoboe");
}

// One entry per file (device and inode); a new version of the file replaces it.
QString entryPath(const Version& v)
{
    return folder() + QStringLiteral("/%1-%2.index").arg(v.device, 0, 16).arg(v.inode, 0, 16);
}

quint64 checksum(QByteArrayView bytes) { return quint64(qHashBits(bytes.data(), size_t(bytes.size()), 0)); }

bool validEncoding(quint32 e)
{
    using platform::Encoding;
    return e == quint32(Encoding::Cp932) || e == quint32(Encoding::Utf8) || e == quint32(Encoding::Utf8Bom);
}

// A record starts the file (after its byte order mark) or follows a line end.
bool startsLine(int fd, quint32 offset, platform::Encoding encoding)
{
    if (offset == 0 || (offset == 3 && encoding == platform::Encoding::Utf8Bom))
        return true;
    char before = 0;
    ssize_t got;
    while ((got = ::pread(fd, &before, 1, offset - 1)) < 0 && errno == EINTR) {
    }
    return got == 1 && (before == '\n' || before == '\r');
}

void removeOldEntries()
{
    const QFileInfoList entries = QDir(folder()).entryInfoList({QStringLiteral("*.index")}, QDir::Files, QDir::Time);
    for (qsizetype i = kMaxEntries; i < entries.size(); ++i)
        QFile::remove(entries[i].filePath());
}

} // namespace

std::optional<Index> loadStoredIndex(const Version& version, int fd)
{
    if (version.size < kStoredIndexMinBytes)
        return std::nullopt;
    QFile file(entryPath(version));
    // The entry is at most a few megabytes (a checkpoint per sixteen records of a file of
    // at most 64 MiB); anything bigger is not ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 8 * 1024 * 1024)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    Header h;
    if (bytes.size() < qsizetype(sizeof h))
        return std::nullopt;
    std::memcpy(&h, bytes.constData(), sizeof h);
    const QByteArrayView body = QByteArrayView(bytes).sliced(sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.byteOrder != kByteOrder || !(h.version == version)
        || !validEncoding(h.encoding) || h.records < 0 || h.checkpoints != quint32((h.records + kStride - 1) / kStride)
        || h.line2Size < -1 || h.line3Size < -1 || h.line1IsRecord > 1
        || body.size() != qsizetype(std::max(h.line2Size, 0)) + std::max(h.line3Size, 0) + qsizetype(h.checkpoints) * 4
        || h.checksum != checksum(body))
        return std::nullopt;

    Index index;
    index.version = version;
    index.settled = true;
    index.encoding = platform::Encoding(h.encoding);
    index.records = h.records;
    index.line1IsRecord = h.line1IsRecord != 0;
    qsizetype at = 0;
    if (h.line2Size >= 0)
        index.line2 = body.sliced(at, h.line2Size).toByteArray();
    at += std::max(h.line2Size, 0);
    if (h.line3Size >= 0)
        index.line3 = body.sliced(at, h.line3Size).toByteArray();
    at += std::max(h.line3Size, 0);
    index.checkpoints.resize(h.checkpoints);
    std::memcpy(index.checkpoints.data(), body.constData() + at, index.checkpoints.size() * 4);
    for (size_t i = 0; i < index.checkpoints.size(); ++i)
        if (qint64(index.checkpoints[i]) >= version.size || (i > 0 && index.checkpoints[i] <= index.checkpoints[i - 1]))
            return std::nullopt;
    // Cheap proof that the offsets belong to this file: the first and last start lines.
    if (!index.checkpoints.empty()
        && (!startsLine(fd, index.checkpoints.front(), index.encoding)
            || !startsLine(fd, index.checkpoints.back(), index.encoding)))
        return std::nullopt;
    return index;
}

void storeIndex(const Index& index)
{
    if (!index.settled || index.version.size < kStoredIndexMinBytes || !QDir().mkpath(folder()))
        return;
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.byteOrder = kByteOrder;
    h.encoding = quint32(index.encoding);
    h.version = index.version;
    h.records = index.records;
    h.checkpoints = quint32(index.checkpoints.size());
    h.line2Size = index.line2 ? qint32(index.line2->size()) : -1;
    h.line3Size = index.line3 ? qint32(index.line3->size()) : -1;
    h.line1IsRecord = index.line1IsRecord ? 1 : 0;
    QByteArray body;
    body.reserve(index.checkpoints.size() * 4 + 1024);
    if (index.line2)
        body += *index.line2;
    if (index.line3)
        body += *index.line3;
    body.append(reinterpret_cast<const char*>(index.checkpoints.data()), qsizetype(index.checkpoints.size()) * 4);
    h.checksum = checksum(body);

    QSaveFile file(entryPath(index.version));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(reinterpret_cast<const char*>(&h), sizeof h);
    file.write(body);
    if (file.commit())
        removeOldEntries();
}

} // namespace tq::recordindex
