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

PictureMimeData::PictureMimeData(CAlbumDoc *document, const QString &albumId, const QString &picId)
    : m_document(document), m_albumId(albumId), m_picId(picId)
{
    setData(pictureRecordMimeType(), encodePicRecord(kPicRecordPictureFormat, albumId, picId));
}

QStringList PictureMimeData::formats() const
{
    QStringList list = QMimeData::formats();
    if (!list.contains(imageMimeType()))
        list.append(imageMimeType());
    return list;
}

bool PictureMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == imageMimeType() || QMimeData::formats().contains(mimeType);
}

QVariant PictureMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == imageMimeType() && !QMimeData::formats().contains(mimeType)) {
        const QImage image = renderImage();
        if (image.isNull())
            return QVariant();
        // Rendered once; later askers get the same image.
        const_cast<PictureMimeData *>(this)->setImageData(image);
        return QVariant(image);
    }
    return QMimeData::retrieveData(mimeType, type);
}

QImage PictureMimeData::renderImage() const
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
