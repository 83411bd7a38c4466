#pragma once

// The library's document: the open picture database and its albums, one CAlbumItem per album in
// shelf order. Every change to albums goes through it (create, rename, describe, reorder,
// delete, copy pictures in), and each change is reported by a signal of its own. It needs no
// window: dialogs belong to the frame and the views, and the progress window of a delete is
// shown only when the program has a screen.
//
// User-interface thread only. Operations that call album windows wait in a local event loop
// (platform/automation.h) and may be re-entered meanwhile.

#include "acquire/filesearch.h"
#include "platform/automation.h"
#include "shelf/albumitem.h"
#include "store/albumset.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QWidget;

namespace lumora {

class CAlbumPicSet;
class CPicInfoSet;
class CVTPicSet;
class Database;

class CShelfDoc : public QObject
{
    Q_OBJECT
public:
    explicit CShelfDoc(QObject *parent = nullptr);
    ~CShelfDoc() override;

    // Opens the database and loads the albums, adding "Deleted Pictures" when it is missing.
    // On failure the reason and "Failed to open the picture album" are shown, nothing in the
    // file is changed and the document stays empty.
    bool open(const QString &path);
    // Deletes the items (closing their windows), then the record sets and the database.
    void clear();
    bool isOpen() const;
    const QString &path() const { return m_path; }
    Database *database() const { return m_db.get(); }

    // ---- The albums in shelf order ----
    int count() const { return int(m_items.size()); }
    CAlbumItem *itemAt(int index) const;
    int indexOf(const CAlbumItem *item) const;
    CAlbumItem *findByName(const QString &name) const; // ignoring case
    CAlbumItem *findById(const QString &id) const;     // exactly
    QStringList albumNames() const;

    // The base name (or "Album") when no album has it, else "base 2", "base 3", ...
    bool makeUniqueAlbumName(const QString &base, QString &name);
    // A new album before `before` (at the end when null). Null when no database is open, the
    // name is taken (message "There is already an album named ...") or the write failed.
    CAlbumItem *addAlbum(const AlbumRecord &record, CAlbumItem *before = nullptr);
    // A new key, and the item before `before` (at the end when null). Nothing happens when the
    // item is its own target or stands there already; true then too.
    bool moveAlbum(CAlbumItem *item, CAlbumItem *before);
    // Stores a changed name or description and tells the album's window the new name.
    bool setAlbumProperties(CAlbumItem *item, const QString &name, const QString &description);

    enum class DeleteResult
    {
        Deleted,
        Refused, // "Deleted Pictures", or no such item
        Stopped, // Stop was pressed: message 110, the album stays
        Failed,
    };
    // Deletes the album, moving its pictures to the end of "Deleted Pictures" in their order
    // (keep) or deleting them with their images. Shows the progress window under `parent`
    // when the program has a screen. Closes the album's window.
    DeleteResult deleteAlbum(CAlbumItem *item, bool keep, QWidget *parent = nullptr);

    // The number of pictures in the album; -1 when it cannot be counted.
    int countPictures(CAlbumItem *item);
    // Copies one picture (record, stored image 0 and thumbnail as stored) under a new
    // identifier to the end of the album, in one transaction, and tells the album's window.
    // The new identifier, or empty on failure.
    QString copyPictureIntoAlbum(const QString &picId, CAlbumItem *target);
    // Adds an image file as a picture that refers to it; empty when the file is no readable
    // picture or the write failed.
    QString addPictureFileToAlbum(const QString &path, CAlbumItem *target);
    // Albums without an order key get keys after the largest one; the shelf is reloaded.
    bool repairOrderKeys();

    // ---- Albums for new pictures ----
    // The album the pictures of a file search of `folder` go to: a new album named `name`
    // (type 2, "Picture files found in <folder>") or the existing album of that name.
    CAlbumItem *albumForFileSearch(const QString &folder, const QString &name, bool newAlbum);
    // The same for an Internet search of `keywords` (type 2, "Results of Internet search for
    // ...") and for pictures loaded from a camera or scanner (type 1, "Pictures loaded on
    // <now>"). The base names of their new albums: baseNameFor().
    CAlbumItem *albumForInternetSearch(const QString &keywords, const QString &name, bool newAlbum);
    CAlbumItem *albumForDevicePictures(const QString &name, bool newAlbum);
    enum class NewPictures
    {
        FileSearch,     // "File Search Results"
        InternetSearch, // "Internet Search Results"
        Device,         // "New Pictures <today>"
    };
    static QString baseNameFor(NewPictures source);

    // ---- Album windows ----
    // The object album windows are given as their controller (the library's bus object).
    void setController(const AutomationRef &controller) { m_controller = controller; }
    const AutomationRef &controller() const { return m_controller; }
    // The slide show this library last started (reused while it still answers); told to close
    // when the document is cleared.
    AutomationObject &slideShow() { return m_slideShow; }
    // Shows the album in its window; on failure "Failed to open the picture album".
    bool openAlbumWindow(CAlbumItem *item);
    // Opens the album and starts a file search into it there.
    quint32 startFileSearch(CAlbumItem *item, const FileSearchRequest &request);
    // Opens the album and asks its window to print it.
    quint32 printAlbum(CAlbumItem *item);

    // The flag that lets one album search run at a time (automation asks it while one runs).
    BusyFlag &searchBusy() { return m_searchBusy; }

    // The item being dragged from a view of this document (null when none).
    void setDraggedItem(CAlbumItem *item) { m_dragged = item; }
    CAlbumItem *draggedItem() const { return m_dragged; }

signals:
    void itemInserted(lumora::CAlbumItem *item);
    void itemChanged(lumora::CAlbumItem *item);
    void itemRemoving(lumora::CAlbumItem *item);
    void itemsRemoved();
    // Opened, cleared or reloaded: the views start again from the list.
    void reloaded();

private:
    bool loadItems();
    void insertItem(std::unique_ptr<CAlbumItem> item, CAlbumItem *before);
    std::unique_ptr<CAlbumItem> takeItem(CAlbumItem *item);
    void closeRunningWindow(const QString &albumId);

    QString m_path;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<CAlbumSet> m_albums;
    std::unique_ptr<CAlbumPicSet> m_links;
    std::unique_ptr<CVTPicSet> m_images;
    std::unique_ptr<CPicInfoSet> m_records;
    std::vector<std::unique_ptr<CAlbumItem>> m_items;
    AutomationRef m_controller;
    AutomationObject m_slideShow;
    BusyFlag m_searchBusy;
    QPointer<CAlbumItem> m_dragged;
};

} // namespace lumora
