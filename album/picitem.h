#pragma once

#include "platform/automation.h"
#include "store/picinfoset.h"

#include <QString>

#include <optional>

namespace lumora {

class CAlbumDoc;

// One picture of the open album: its identifier, its place (order key) and, once asked for,
// its picture record. Owned by the document's list.
class CPicItem
{
public:
    CPicItem(CAlbumDoc *document, const QString &picId, const PictureRecord *record = nullptr);
    // Closes the picture window opened from this item (errors ignored).
    ~CPicItem();
    CPicItem(const CPicItem &) = delete;
    CPicItem &operator=(const CPicItem &) = delete;

    CAlbumDoc *document() const { return m_document; }
    const QString &picId() const { return m_picId; }
    const QString &orderKey() const { return m_orderKey; }
    void setOrderKey(const QString &key) { m_orderKey = key; }

    // The picture record, read through the document on first use and kept; nullptr when it
    // cannot be read (no database, no row, or the database does not answer).
    const PictureRecord *record();
    // The record as held, without reading it.
    const PictureRecord *cachedRecord() const { return m_record ? &*m_record : nullptr; }
    bool hasRecord() const { return m_record.has_value(); }
    // Changed in place by the Properties command, then written with
    // CAlbumDoc::updatePictureRecord(). nullptr when the record cannot be read.
    PictureRecord *editableRecord();
    void setRecord(const PictureRecord &record);
    // Forgets the record so that the next record() reads it again.
    void forgetRecord();

    // The record's fields, empty when it cannot be read (captions).
    QString name();
    QString description();
    QString source();

    // The connection to the picture window (retouch) that shows this picture, if one was
    // opened from this album.
    const AutomationObject &pictureWindow() const { return m_pictureWindow; }
    void setPictureWindow(const AutomationObject &window) { m_pictureWindow = window; }
    // Calls the window's Close without waiting for it and releases the connection.
    void closePictureWindow();

private:
    CAlbumDoc *m_document;
    QString m_picId;
    QString m_orderKey;
    std::optional<PictureRecord> m_record;
    bool m_recordMissing = false; // looked up and found no row
    AutomationObject m_pictureWindow;
};

} // namespace lumora
