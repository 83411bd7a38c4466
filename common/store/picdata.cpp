// CPicData: kinds, conversions between them, measures, the stream form and the volume check.
#include "store/picdata.h"

#include "store/diskprompt.h"

#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "platform/volume.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>
#include <QtEndian>
#include <QThread>

#include <cstdlib>
#include <new>

namespace lumora {

namespace {

constexpr int kMessageNoMemory = 61706;
constexpr int kMessageInsertDisk = 16006;
constexpr int kMessageReadError = 16005;
constexpr int kMessageDecompressError = 16058;

// What a packed device-independent bitmap's header says about the block.
struct DibLayout
{
    bool valid = false;
    qint64 total = 0; // header + masks + colour table + pixel bytes
    int width = 0;
    int height = 0;
    int bits = 0;
};

DibLayout parseDib(const QByteArray &block)
{
    DibLayout d;
    const auto *p = reinterpret_cast<const uchar *>(block.constData());
    const qint64 size = block.size();
    if (size < 12)
        return d;
    const quint32 headerSize = qFromLittleEndian<quint32>(p);
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    qint64 imageSize = 0;
    qint64 colours = 0;
    int entryBytes = 4;
    qint64 masks = 0;
    if (headerSize == 12) {
        width = qFromLittleEndian<quint16>(p + 4);
        height = qFromLittleEndian<quint16>(p + 6);
        bits = qFromLittleEndian<quint16>(p + 10);
        entryBytes = 3;
        colours = bits <= 8 ? (qint64(1) << bits) : 0;
    } else if (headerSize >= 40 && headerSize <= 4096 && size >= 40) {
        width = qFromLittleEndian<qint32>(p + 4);
        height = qFromLittleEndian<qint32>(p + 8);
        bits = qFromLittleEndian<quint16>(p + 14);
        compression = qFromLittleEndian<quint32>(p + 16);
        imageSize = qFromLittleEndian<quint32>(p + 20);
        const quint32 used = qFromLittleEndian<quint32>(p + 32);
        colours = used != 0 ? qint64(used) : (bits <= 8 ? (qint64(1) << bits) : 0);
        if (headerSize == 40 && compression == 3)
            masks = 12;
        else if (headerSize == 40 && compression == 6)
            masks = 16;
    } else {
        return d;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return d;
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0 || width > EngineMaxSide || height > EngineMaxSide ||
        colours > 256)
        return d;
    // Uncompressed rows are measured from the header; the stored size can be 0 or wrong.
    const bool packed = compression == 1 || compression == 2;
    const qint64 stride = ((width * bits + 31) / 32) * 4;
    const qint64 pixels = packed ? imageSize : stride * height;
    if (pixels <= 0)
        return d;
    d.total = headerSize + masks + colours * entryBytes + pixels;
    d.width = int(width);
    d.height = int(height);
    d.bits = bits;
    d.valid = true;
    return d;
}

// Volumes the user declined to insert during this run. Files are also decoded on worker
// threads (the file search), so the set is shared under a lock.
QMutex g_declinedLock;
QSet<quint32> g_declined;

bool volumeDeclined(quint32 serial)
{
    QMutexLocker locker(&g_declinedLock);
    return g_declined.contains(serial);
}

void declineVolume(quint32 serial)
{
    QMutexLocker locker(&g_declinedLock);
    g_declined.insert(serial);
}

// Only the user answers the insert-disk question, and only the user-interface thread can show
// it; a prompt set by the program stands in for the default one there.
// Set while a picture is decoded for painting: a paint must not wait for the user.
thread_local bool t_painting = false;

bool canAskForDisk(bool promptSet)
{
    if (t_painting)
        return false;
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    return promptSet;
}

CPicData::InsertDiskPrompt &promptSlot()
{
    static CPicData::InsertDiskPrompt slot;
    return slot;
}

// Where a missing path's removable disk would be mounted: the nearest existing folder plus the
// next part of the path (/media/<user>/<label> for the usual mounts).
QString expectedMountPoint(const QString &path)
{
    QString p = QDir::cleanPath(path);
    QString child = p;
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        child = p;
        p = parent;
    }
    return child;
}

// Files the programs wrote themselves from downloads and camera streams live in the kept
// pictures folder; they are decoded as outside data, like the bytes they came from.
bool isKeptPictureFile(const QString &path)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        return false;
    const QString folder = QDir::cleanPath(pictures + QStringLiteral("/Lumora")) + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(folder);
}

// Decompression is not re-entered (a prompt's event loop can ask for another one).
thread_local bool t_decompressing = false;

struct ByteOrderScope
{
    explicit ByteOrderScope(QDataStream &s) : stream(s), order(s.byteOrder())
    {
        s.setByteOrder(QDataStream::LittleEndian);
    }
    ~ByteOrderScope() { stream.setByteOrder(order); }
    QDataStream &stream;
    QDataStream::ByteOrder order;
};

} // namespace

// ---------------------------------------------------------------------------------------------

const char *ArchiveException::what() const noexcept
{
    switch (m_cause) {
    case BadSchema:
        return "picture data of an unknown version";
    case EndOfFile:
        return "the stream ends inside the picture data";
    case Generic:
        break;
    }
    return "the stream holds no valid picture data";
}

int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const qint64 n = qint64(a) * b;
    const bool negative = (n < 0) != (c < 0);
    const qint64 un = n < 0 ? -n : n;
    const qint64 uc = c < 0 ? -qint64(c) : qint64(c);
    const qint64 q = (un + uc / 2) / uc;
    return int(negative ? -q : q);
}

QSize fitSize(const QSize &box, const QSize &image)
{
    const qint64 W = image.width();
    const qint64 H = image.height();
    if (W == 0 || H == 0)
        return box;
    const int w = std::abs(box.width());
    const int h = std::abs(box.height());
    const int iw = int(std::abs(W));
    const int ih = int(std::abs(H));
    int rw = 0;
    int rh = 0;
    if (qint64(ih) * w < qint64(iw) * h) {
        rw = w;
        rh = mulDiv(w, ih, iw);
    } else {
        rw = mulDiv(h, iw, ih);
        rh = h;
    }
    // A very wide or tall picture still keeps a row or a column in a box that has room.
    if (w != 0 && h != 0) {
        rw = std::max(rw, 1);
        rh = std::max(rh, 1);
    }
    return QSize(box.width() < 0 ? -rw : rw, box.height() < 0 ? -rh : rh);
}

// ---------------------------------------------------------------------------------------------

void CPicData::empty()
{
    m_memory = QByteArray();
    m_bitmap.free();
    m_kind = PicKindEmpty;
    m_lastDecodeResult = EngineSuccess;
    m_fromOutside = false;
    changed();
}

void CPicData::changed()
{
    m_screen = QPixmap();
    m_infoRead = false;
    m_infoBits = 0;
    m_infoSize = QSize();
}

bool CPicData::hasData() const
{
    if (m_kind == PicKindBitmap)
        return m_bitmap.isAllocated();
    return m_kind != PicKindEmpty && !m_memory.isEmpty();
}

bool CPicData::setMemory(QByteArray block, int kind, qsizetype byteCount)
{
    if (kind < PicKindEmpty || kind > PicKindLast || kind == PicKindBitmap)
        return false;
    if (kind == PicKindEmpty) {
        empty();
        return true;
    }
    if (block.isEmpty() || byteCount < 0 || byteCount > block.size())
        return false;
    if (kind != PicKindDibHandle && byteCount > 0 && byteCount < block.size())
        block.truncate(byteCount);
    empty();
    m_memory = std::move(block);
    m_kind = kind;
    return true;
}

int CPicData::kindForFileInfo(const FileInfo &info)
{
    if (info.compression == QLatin1String("JPEG") || info.compression == QLatin1String("LEAD"))
        return info.bitsPerPixel == 1 ? PicKindMono : PicKindJpeg;
    return PicKindCompressed;
}

bool CPicData::setFileBytes(QByteArray bytes)
{
    FileInfo info;
    if (engine::fileInfo(bytes, &info, DataSource::Outside) != EngineSuccess)
        return false;
    if (!setMemory(std::move(bytes), kindForFileInfo(info)))
        return false;
    m_infoRead = true;
    m_infoBits = info.bitsPerPixel;
    m_infoSize = QSize(info.width, info.height);
    return true;
}

bool CPicData::setDib(QByteArray dib)
{
    const DibLayout layout = parseDib(dib);
    if (!layout.valid || layout.total > dib.size())
        return false;
    return setMemory(std::move(dib), PicKindDib, qsizetype(layout.total));
}

void CPicData::setBitmap(EngineBitmap bitmap)
{
    empty();
    if (!bitmap.isAllocated())
        return;
    m_bitmap = std::move(bitmap);
    m_kind = PicKindBitmap;
}

void CPicData::setBitmapResult(EngineBitmap bitmap)
{
    const int result = m_lastDecodeResult;
    setBitmap(std::move(bitmap));
    m_lastDecodeResult = result;
}

bool CPicData::referToFile(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QByteArray bytes = absolute.toUtf8();
    bytes.append('\0');
    const VolumeInfo volume = volumeOf(absolute);
    if (volume.found && volume.isRemovableOrCdrom()) {
        char serial[4];
        qToLittleEndian<quint32>(volume.serial, serial);
        bytes.append(serial, 4);
        QByteArray label = volume.label.toUtf8();
        label.replace('\0', "");
        bytes.append(label);
        bytes.append('\0');
    }
    return setMemory(std::move(bytes), PicKindFile);
}

QString CPicData::filePath() const
{
    if (m_kind != PicKindFile)
        return QString();
    const qsizetype end = m_memory.indexOf('\0');
    return QString::fromUtf8(end < 0 ? m_memory : m_memory.left(end));
}

quint32 CPicData::volumeSerial() const
{
    if (m_kind != PicKindFile)
        return 0;
    const qsizetype end = m_memory.indexOf('\0');
    if (end < 0 || m_memory.size() - end - 1 < 4)
        return 0;
    return qFromLittleEndian<quint32>(m_memory.constData() + end + 1);
}

QString CPicData::volumeLabel() const
{
    if (m_kind != PicKindFile)
        return QString();
    const qsizetype end = m_memory.indexOf('\0');
    if (end < 0 || m_memory.size() - end - 1 < 4)
        return QString();
    const QByteArray rest = m_memory.mid(end + 5);
    const qsizetype stop = rest.indexOf('\0');
    return QString::fromUtf8(stop < 0 ? rest : rest.left(stop));
}

bool CPicData::copyFrom(const CPicData &other)
{
    if (this == &other)
        return true;
    try {
        // The bytes and pixels are shared until either side changes them (Qt's implicit
        // sharing), which is a deep copy as far as every user of the data can tell.
        CPicData copy;
        copy.m_memory = other.m_memory;
        copy.m_kind = other.m_kind;
        copy.m_bitmap = other.m_bitmap;
        copy.m_lastDecodeResult = other.m_lastDecodeResult;
        copy.m_fromOutside = other.m_fromOutside;
        takeFrom(copy);
        return true;
    } catch (const std::bad_alloc &) {
        empty();
        UserMessage::post(kMessageNoMemory, Severity::Warning);
        return false;
    }
}

void CPicData::takeFrom(CPicData &other)
{
    if (this == &other)
        return;
    m_memory = std::move(other.m_memory);
    m_kind = other.m_kind;
    m_bitmap = std::move(other.m_bitmap);
    m_lastDecodeResult = other.m_lastDecodeResult;
    m_fromOutside = other.m_fromOutside;
    m_screen = std::move(other.m_screen);
    m_infoRead = other.m_infoRead;
    m_infoBits = other.m_infoBits;
    m_infoSize = other.m_infoSize;
    other.empty();
}

QByteArray CPicData::detach(int *kind)
{
    if (m_kind == PicKindBitmap && !makeDib()) {
        empty();
        if (kind)
            *kind = PicKindEmpty;
        return QByteArray();
    }
    if (kind)
        *kind = m_kind;
    QByteArray out = std::move(m_memory);
    empty();
    return out;
}

bool CPicData::dibFromBitmap(QByteArray *dib) const
{
    if (!m_bitmap.isAllocated())
        return false;
    return m_bitmap.toDib(dib) == EngineSuccess;
}

bool CPicData::makeDib()
{
    switch (m_kind) {
    case PicKindDib:
        return true;
    case PicKindBitmap: {
        QByteArray dib;
        if (!dibFromBitmap(&dib))
            return false;
        const int result = m_lastDecodeResult;
        if (!setMemory(std::move(dib), PicKindDib))
            return false;
        m_lastDecodeResult = result;
        return true;
    }
    case PicKindDibHandle: {
        const DibLayout layout = parseDib(m_memory);
        if (!layout.valid || layout.total > m_memory.size())
            return false;
        m_memory.truncate(qsizetype(layout.total));
        m_kind = PicKindDib;
        changed();
        return true;
    }
    default:
        return false;
    }
}

bool CPicData::makeBitmap()
{
    switch (m_kind) {
    case PicKindBitmap:
        return m_bitmap.isAllocated();
    case PicKindDib:
    case PicKindDibHandle: {
        EngineBitmap bitmap;
        int rc = EngineErrorNoMemory;
        try {
            rc = bitmap.fromDib(m_memory);
        } catch (const std::bad_alloc &) {
            rc = EngineErrorNoMemory;
        }
        m_lastDecodeResult = rc;
        if (rc != EngineSuccess)
            return false;
        setBitmapResult(std::move(bitmap));
        return true;
    }
    default:
        return false;
    }
}

bool CPicData::ensureBitmap()
{
    return makeBitmap();
}

bool CPicData::decompress(const QSize &targetSize)
{
    switch (m_kind) {
    case PicKindJpeg:
    case PicKindMono:
    case PicKindCompressed:
    case PicKindFile:
        break;
    case PicKindUnused4:
    case PicKindUnused6:
    case PicKindUnused8:
        m_lastDecodeResult = EngineErrorNotSupported;
        reportEngineError(EngineErrorNotSupported, kMessageDecompressError);
        return false;
    default:
        return true;
    }
    if (t_decompressing)
        return false;
    t_decompressing = true;
    struct Reset
    {
        ~Reset() { t_decompressing = false; }
    } reset;

    LoadOptions options;
    options.targetSize = targetSize;
    EngineBitmap bitmap;
    int rc = EngineErrorNoMemory;
    QString path;
    if (m_kind == PicKindFile) {
        if (!checkVolume())
            return false;
        path = filePath();
        options.source = fileSource(path);
        try {
            rc = engine::loadFile(path, &bitmap, options);
        } catch (const std::bad_alloc &) {
            rc = EngineErrorNoMemory;
        }
    } else {
        options.source = DataSource::Outside;
        try {
            rc = engine::loadMemory(m_memory, &bitmap, options);
        } catch (const std::bad_alloc &) {
            rc = EngineErrorNoMemory;
        }
    }
    m_lastDecodeResult = rc;
    if (rc != EngineSuccess) {
        if (m_kind == PicKindFile)
            reportEngineError(rc, kMessageReadError, path);
        else
            reportEngineError(rc, kMessageDecompressError);
        return false;
    }
    setBitmapResult(std::move(bitmap));
    return true;
}

bool CPicData::decodeForDrawing()
{
    switch (m_kind) {
    case PicKindJpeg:
    case PicKindMono:
    case PicKindCompressed:
    case PicKindFile:
        break;
    default:
        return ensureBitmap();
    }
    // A decoding that failed is not tried again at every paint (its report would come again).
    if (m_lastDecodeResult != EngineSuccess)
        return false;
    // Painting does not stop for the insert-disk question: a reference whose disk is missing
    // shows once the disk is in (the check is made again at the next paint).
    const bool painting = t_painting;
    t_painting = true;
    const bool decoded = decompress();
    t_painting = painting;
    return decoded;
}

DataSource CPicData::fileSource(const QString &path) const
{
    return m_fromOutside || isKeptPictureFile(path) ? DataSource::Outside : DataSource::Trusted;
}

void CPicData::readInfo() const
{
    if (m_infoRead)
        return;
    m_infoRead = true;
    m_infoBits = 0;
    m_infoSize = QSize(0, 0);
    switch (m_kind) {
    case PicKindDib:
    case PicKindDibHandle: {
        const DibLayout layout = parseDib(m_memory);
        if (layout.valid) {
            m_infoBits = layout.bits;
            m_infoSize = QSize(layout.width, layout.height);
        }
        break;
    }
    case PicKindJpeg:
    case PicKindMono:
    case PicKindCompressed:
    case PicKindFile: {
        FileInfo info;
        const int rc = m_kind == PicKindFile
                           ? engine::fileInfo(filePath(), &info, fileSource(filePath()))
                           : engine::fileInfo(m_memory, &info, DataSource::Outside);
        if (rc == EngineSuccess) {
            m_infoBits = m_kind == PicKindMono ? 1 : info.bitsPerPixel;
            m_infoSize = QSize(info.width, info.height);
        }
        break;
    }
    default:
        break;
    }
}

int CPicData::bitsPerPixel() const
{
    switch (m_kind) {
    case PicKindEmpty:
    case PicKindUnused4:
        return 0;
    case PicKindBitmap:
        return m_bitmap.bitsPerPixel();
    case PicKindUnused6:
        return 24;
    case PicKindUnused8:
        return 1;
    default:
        readInfo();
        return m_infoBits;
    }
}

QSize CPicData::size() const
{
    switch (m_kind) {
    case PicKindBitmap:
        return m_bitmap.size();
    case PicKindDib:
    case PicKindDibHandle:
    case PicKindJpeg:
    case PicKindMono:
    case PicKindCompressed:
    case PicKindFile:
        readInfo();
        return m_infoSize;
    default:
        return QSize(0, 0);
    }
}

qsizetype CPicData::byteSize() const
{
    switch (m_kind) {
    case PicKindEmpty:
    case PicKindDibHandle:
        return 0;
    case PicKindBitmap:
        return m_bitmap.isAllocated() ? qsizetype(m_bitmap.image().sizeInBytes()) : 0;
    default:
        return m_memory.size();
    }
}

// ---------------------------------------------------------------------------------------------
// Stream form

void CPicData::store(QDataStream &stream) const
{
    ByteOrderScope order(stream);
    int kind = m_kind;
    QByteArray converted;
    const QByteArray *bytes = &m_memory;
    if (kind == PicKindBitmap) {
        if (!dibFromBitmap(&converted))
            throw ArchiveException(ArchiveException::Generic);
        bytes = &converted;
        kind = PicKindDib;
    } else if (kind == PicKindDibHandle) {
        const DibLayout layout = parseDib(m_memory);
        if (!layout.valid || layout.total > m_memory.size())
            throw ArchiveException(ArchiveException::Generic);
        converted = m_memory.left(qsizetype(layout.total));
        bytes = &converted;
        kind = PicKindDib;
    }
    const quint32 count = kind == PicKindEmpty ? 0 : quint32(bytes->size());
    if (kind != PicKindEmpty && count == 0)
        throw ArchiveException(ArchiveException::Generic);
    stream << StreamVersion << quint16(kind) << count;
    for (quint32 done = 0; done < count && stream.status() == QDataStream::Ok;) {
        const int piece = int(std::min<quint32>(StreamPiece, count - done));
        if (stream.writeRawData(bytes->constData() + done, piece) != piece)
            break;
        done += quint32(piece);
    }
    if (stream.status() != QDataStream::Ok)
        throw ArchiveException(ArchiveException::Generic);
}

void CPicData::load(QDataStream &stream)
{
    ByteOrderScope order(stream);
    quint16 version = 0;
    stream >> version;
    if (stream.status() != QDataStream::Ok)
        throw ArchiveException(ArchiveException::EndOfFile);
    if (version != StreamVersion)
        throw ArchiveException(ArchiveException::BadSchema);
    quint16 kind = 0;
    quint32 count = 0;
    stream >> kind >> count;
    if (stream.status() != QDataStream::Ok)
        throw ArchiveException(ArchiveException::EndOfFile);
    // Kinds 2 and 10 never travel in a stream; 4, 6 and 8 are never produced.
    if (kind > PicKindLast || kind == PicKindBitmap || kind == PicKindDibHandle ||
        kind == PicKindUnused4 || kind == PicKindUnused6 || kind == PicKindUnused8)
        throw ArchiveException(ArchiveException::Generic);
    if ((kind == PicKindEmpty) != (count == 0))
        throw ArchiveException(ArchiveException::Generic);

    // Read piece by piece: a count larger than the stream fails at its end instead of
    // allocating what the count claims.
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<quint32>(count, 1u << 20)));
    char piece[StreamPiece];
    for (quint32 done = 0; done < count;) {
        const int want = int(std::min<quint32>(StreamPiece, count - done));
        if (stream.readRawData(piece, want) != want)
            throw ArchiveException(ArchiveException::EndOfFile);
        bytes.append(piece, want);
        done += quint32(want);
    }
    CPicData loaded;
    if (kind != PicKindEmpty && !loaded.setMemory(std::move(bytes), kind))
        throw ArchiveException(ArchiveException::Generic);
    loaded.m_fromOutside = kind != PicKindEmpty;
    takeFrom(loaded);
}

void CPicData::serialize(QDataStream &stream, bool storing)
{
    if (storing)
        store(stream);
    else
        load(stream);
}

QByteArray CPicData::toStreamBytes() const
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    store(stream);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Volume check

void CPicData::setInsertDiskPrompt(InsertDiskPrompt prompt)
{
    promptSlot() = std::move(prompt);
}

void CPicData::resetInsertDiskPrompt()
{
    promptSlot() = nullptr;
}

bool CPicData::isVolumeDeclined(quint32 serial)
{
    return volumeDeclined(serial);
}

void CPicData::forgetDeclinedVolumes()
{
    QMutexLocker locker(&g_declinedLock);
    g_declined.clear();
}

bool CPicData::checkVolume() const
{
    m_volumeUnasked = false;
    if (m_kind != PicKindFile)
        return true;
    const quint32 serial = volumeSerial();
    if (serial == 0)
        return true;
    if (volumeDeclined(serial))
        return false;
    const QString path = filePath();
    const QString label = volumeLabel();
    for (;;) {
        const VolumeInfo volume = volumeOf(path);
        // A file that is there on a fixed disk needs no disk inserted.
        if (volume.found && volume.pathExists && !volume.isRemovableOrCdrom())
            return true;
        if (volume.found && volume.isRemovableOrCdrom() && volume.serial == serial)
            return true;
        // A removable disk that is not inserted leaves its mount point missing, so a missing
        // path on a fixed disk is asked for like a wrong disk in the drive.
        const QString drive = volume.found && volume.isRemovableOrCdrom()
                                  ? volume.mountPoint
                                  : expectedMountPoint(path);
        const InsertDiskPrompt &prompt = promptSlot() ? promptSlot() : defaultInsertDiskPrompt();
        if (!canAskForDisk(bool(prompt))) {
            // Nobody here can answer: the disk is neither there nor declined, and the question
            // stays for the user-interface thread.
            m_volumeUnasked = true;
            return false;
        }
        const bool ok = prompt(label, drive);
        if (!ok) {
            declineVolume(serial);
            return false;
        }
    }
}

} // namespace lumora
