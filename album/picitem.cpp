#include "album/picitem.h"

#include "album/albumdoc.h"

namespace lumora {

CPicItem::CPicItem(CAlbumDoc *document, const QString &picId, const PictureRecord *record)
    : m_document(document), m_picId(picId)
{
    if (record)
        m_record = *record;
}

CPicItem::~CPicItem()
{
    closePictureWindow();
}

const PictureRecord *CPicItem::record()
{
    if (!m_record && !m_recordMissing && m_document && !m_picId.isEmpty()) {
        PictureRecord r;
        switch (m_document->readPictureRecord(m_picId, r)) {
        case CAlbumDoc::RecordResult::Found:
            m_record = std::move(r);
            break;
        case CAlbumDoc::RecordResult::Missing:
            m_recordMissing = true; // not asked again until the picture is refreshed
            break;
        case CAlbumDoc::RecordResult::Failed:
            break;
        }
    }
    return m_record ? &*m_record : nullptr;
}

PictureRecord *CPicItem::editableRecord()
{
    record();
    return m_record ? &*m_record : nullptr;
}

void CPicItem::setRecord(const PictureRecord &record)
{
    m_record = record;
    m_recordMissing = false;
}

void CPicItem::forgetRecord()
{
    m_record.reset();
    m_recordMissing = false;
}

QString CPicItem::name()
{
    const PictureRecord *r = record();
    return r ? r->name : QString();
}

QString CPicItem::description()
{
    const PictureRecord *r = record();
    return r ? r->description : QString();
}

QString CPicItem::source()
{
    const PictureRecord *r = record();
    return r ? r->source : QString();
}

void CPicItem::closePictureWindow()
{
    if (m_pictureWindow.isNull())
        return;
    // Errors are of no interest: the window may be gone already.
    m_pictureWindow.asyncCall(QStringLiteral("Close"));
    m_pictureWindow.release();
}

} // namespace lumora
