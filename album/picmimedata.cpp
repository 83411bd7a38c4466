#include "album/picmimedata.h"

#include "album/albumdoc.h"
#include "store/picdata.h"
#include "store/picrecord52.h"

#include <QImage>

namespace lumora {

namespace {

QString imageMimeType()
{
    return QStringLiteral("application/x-qt-image");
}

} // namespace

CPictureMimeData::CPictureMimeData(CAlbumDoc *document, const QString &albumId,
                                   const QString &picId)
    : m_document(document), m_albumId(albumId), m_picId(picId)
{
    setData(pictureRecordMimeType(), encodePicRecord(kPicRecordPictureFormat, albumId, picId));
}

QStringList CPictureMimeData::formats() const
{
    QStringList list = QMimeData::formats();
    if (!list.contains(imageMimeType()))
        list.append(imageMimeType());
    return list;
}

bool CPictureMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == imageMimeType() || QMimeData::formats().contains(mimeType);
}

QVariant CPictureMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == imageMimeType() && !QMimeData::formats().contains(mimeType)) {
        const QImage image = renderImage();
        if (image.isNull())
            return QVariant();
        // Rendered once; later askers get the same image.
        const_cast<CPictureMimeData *>(this)->setImageData(image);
        return QVariant(image);
    }
    return QMimeData::retrieveData(mimeType, type);
}

QImage CPictureMimeData::renderImage() const
{
    CPicData picture;
    if (!m_document || !m_document->readStoredPicture(m_picId, picture))
        return QImage();
    if (picture.isCompressed() && !picture.decompress())
        return QImage();
    if (!picture.makeBitmap())
        return QImage();
    return picture.bitmap().image();
}

} // namespace lumora
