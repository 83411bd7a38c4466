#pragma once

// The data source of one album picture, for the clipboard and for dragging: the 52-byte picture
// record at once and, only when someone asks for it, the picture's stored image 0 as an image.

#include <QMimeData>
#include <QPointer>
#include <QString>

namespace lumora {

class CAlbumDoc;

class PictureMimeData : public QMimeData
{
    Q_OBJECT
public:
    PictureMimeData(CAlbumDoc *document, const QString &albumId, const QString &picId);

    const QString &albumId() const { return m_albumId; }
    const QString &picId() const { return m_picId; }

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QImage renderImage() const;

    QPointer<CAlbumDoc> m_document;
    QString m_albumId;
    QString m_picId;
};

} // namespace lumora
