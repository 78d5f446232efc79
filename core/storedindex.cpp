#include "core/storedindex.h"
#include "platform/textfile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>

namespace tq::recordindex {
namespace {

constexpr char kMagic[8] = {'T', 'Q', 'I', 'N', 'D', 'E', 'X', '2'};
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
// Entries are this struct as it lies in memory: a change to it (or to platform::FileVersion)
// must come with a new kMagic.
static_assert(sizeof(Header) == 88);

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/tqoboe");
}

// One entry per file (device and inode); a new version of the file replaces it.
QString entryPath(const Version& v)
{
    return folder() + QStringLiteral("/%1-%2.index").arg(v.device, 0, 16).arg(v.inode, 0, 16);
}

// FNV-1a: the same in every run (Qt's own hashes are seeded per process).
quint64 fnv1a(const void* data, size_t size, quint64 hash = 0xcbf29ce484222325)
{
    for (const auto* p = static_cast<const unsigned char*>(data); size--; ++p)
        hash = (hash ^ *p) * 0x100000001b3;
    return hash;
}

quint64 checksum(QByteArrayView lines, const std::vector<quint32>& checkpoints, const std::vector<quint32>& marks)
{
    const quint64 h
        = fnv1a(checkpoints.data(), checkpoints.size() * sizeof(quint32), fnv1a(lines.data(), size_t(lines.size())));
    return fnv1a(marks.data(), marks.size() * sizeof(quint32), h);
}

bool validEncoding(quint32 e)
{
    using platform::Encoding;
    return e == quint32(Encoding::Cp932) || e == quint32(Encoding::Utf8) || e == quint32(Encoding::Utf8Bom);
}

// A store killed between creating its part and renaming it leaves the part behind.
void removeLeftoverParts()
{
    platform::removeOwnLeftovers(folder(), [](const QString& name) {
        return name.size() == 11 && name.endsWith(QStringLiteral(".part"), Qt::CaseInsensitive); // "XXXXXX.part"
    });
}

void removeOldEntries()
{
    const QFileInfoList entries = QDir(folder()).entryInfoList({QStringLiteral("*.index")}, QDir::Files, QDir::Time);
    for (qsizetype i = kMaxEntries; i < entries.size(); ++i)
        QFile::remove(entries[i].filePath());
}

} // namespace

std::optional<Index> loadStoredIndex(const Version& version, const platform::File& dataFile)
{
    if (version.size < kStoredIndexMinBytes)
        return std::nullopt;
    QFile file(entryPath(version));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The header first: an entry of an older version of the file is refused unread.
    Header h;
    if (file.read(reinterpret_cast<char*>(&h), sizeof h) != qint64(sizeof h)
        || std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.byteOrder != kByteOrder || !(h.version == version)
        || !validEncoding(h.encoding) || h.records < 0 || h.checkpoints != quint32((h.records + kStride - 1) / kStride)
        || h.line2Size < -1 || h.line3Size < -1 || h.line1IsRecord > 1
        || qint64(std::max(h.line2Size, 0)) + std::max(h.line3Size, 0) > version.size
        || file.size()
            != qint64(sizeof h) + std::max(h.line2Size, 0) + std::max(h.line3Size, 0) + qint64(h.checkpoints) * 8)
        return std::nullopt;

    Index index;
    index.version = version;
    index.settled = true;
    index.encoding = platform::Encoding(h.encoding);
    index.records = h.records;
    index.line1IsRecord = h.line1IsRecord != 0;
    const QByteArray lines = file.read(std::max(h.line2Size, 0) + std::max(h.line3Size, 0));
    if (h.line2Size >= 0)
        index.line2 = lines.first(h.line2Size);
    if (h.line3Size >= 0)
        index.line3 = lines.sliced(std::max(h.line2Size, 0));
    index.checkpoints.resize(h.checkpoints);
    index.marks.resize(h.checkpoints);
    const qint64 offsetBytes = qint64(h.checkpoints) * 4;
    if (file.read(reinterpret_cast<char*>(index.checkpoints.data()), offsetBytes) != offsetBytes
        || file.read(reinterpret_cast<char*>(index.marks.data()), offsetBytes) != offsetBytes
        || h.checksum != checksum(lines, index.checkpoints, index.marks))
        return std::nullopt;
    for (size_t i = 0; i < index.checkpoints.size(); ++i)
        if (qint64(index.checkpoints[i]) >= version.size || (i > 0 && index.checkpoints[i] <= index.checkpoints[i - 1]))
            return std::nullopt;
    // Cheap proof that the offsets belong to this file as it is now: a sample of them, the
    // first and the last included, each still the record counted there. A fetch checks the
    // one it uses.
    const size_t count = index.checkpoints.size();
    const size_t samples = std::min<size_t>(count, kSampledOffsets);
    for (size_t i = 0; i < samples; ++i) {
        const size_t at = samples == 1 ? 0 : i * (count - 1) / (samples - 1);
        if (!checkpointHolds(dataFile, index, at))
            return std::nullopt;
    }
    return index;
}

void storeIndex(const Index& index)
{
    if (!index.settled || index.version.size < kStoredIndexMinBytes || !QDir().mkpath(folder()))
        return;
    removeLeftoverParts();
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
    const QByteArray lines = index.line2.value_or(QByteArray()) + index.line3.value_or(QByteArray());
    h.checksum = checksum(lines, index.checkpoints, index.marks);

    // Written under a name of its own and renamed over the entry, so a reader never sees
    // half of it. A cache: nothing waits for the disk (a lost entry costs one scan).
    QTemporaryFile file(folder() + QStringLiteral("/XXXXXX.part"));
    if (!file.open())
        return;
    const qint64 offsetBytes = qint64(index.checkpoints.size()) * 4;
    const bool written = file.write(reinterpret_cast<const char*>(&h), sizeof h) == qint64(sizeof h)
        && file.write(lines) == lines.size()
        && file.write(reinterpret_cast<const char*>(index.checkpoints.data()), offsetBytes) == offsetBytes
        && file.write(reinterpret_cast<const char*>(index.marks.data()), offsetBytes) == offsetBytes && file.flush();
    if (written && platform::renameOver(file.fileName(), entryPath(index.version))) {
        file.setAutoRemove(false);
        removeOldEntries();
    }
}

void dropStoredIndex(const Version& version) { QFile::remove(entryPath(version)); }

} // namespace tq::recordindex
