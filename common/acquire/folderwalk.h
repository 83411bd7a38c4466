#pragma once

// The walk of the file search over a folder tree, shared by every caller that adds the picture
// files of folders (the album's search, lumora-db add-files). Any thread, one walk per object.
//
// Every physical folder is entered once, so symbolic links that point back up the tree (or
// sideways) neither hang the walk nor give a file twice; links are taken for what they point
// to. Entries that vanish while the walk runs are passed over. An explicit stack instead of
// recursion, so that a deep tree cannot exhaust the stack, and a folder's listing is read whole
// before its entries are handled, so no folder handle stays open while subfolders are walked.

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <set>

namespace lumora {

class FolderWalk
{
public:
    // A failure status (or E_ABORT) returned by either step ends the walk with that status.
    using FileStep = std::function<quint32(const QByteArray &fullName)>;
    using AfterEntry = std::function<quint32()>;
    // Called every few hundred entries while a long listing is read.
    using ListingStep = std::function<void()>;

    // excludedFolders: never entered; a trailing "/" or another spelling of the same folder (a
    // symbolic link to it) is excluded as well. sortByName: each folder's entries in byte order
    // of their names (scripts want a repeatable order), else in the order the file system
    // lists them.
    FolderWalk(bool includeSubfolders, const QStringList &excludedFolders, bool sortByName = false);

    // Walks the tree under start: fileStep for every entry that is not a folder, afterEntry
    // after each entry (the last one of a folder included). S_FALSE when the whole tree was
    // walked, else the first failure a step returned.
    quint32 run(const QByteArray &start, const FileStep &fileStep, const AfterEntry &afterEntry,
                const ListingStep &listingStep = {});

    int directoriesScanned() const { return m_directoriesScanned; }

private:
    struct FolderId
    {
        quint64 device = 0;
        quint64 inode = 0;
        auto operator<=>(const FolderId &) const = default;
    };
    struct Entry
    {
        QByteArray name;
        unsigned char type = 0; // dirent's d_type
    };
    struct Frame
    {
        QByteArray path; // ends with "/"
        std::vector<Entry> entries;
        size_t next = 0;
    };

    bool openFolder(const QByteArray &path, Frame &frame, const ListingStep &listingStep);
    // The subfolder to enter, or empty when the entry is a file (isFile) or a folder to skip.
    QByteArray folderToEnter(const QByteArray &fullName, const Entry &entry, bool &isFile);
    bool isExcluded(const QByteArray &fullName, const FolderId &id) const;

    bool m_includeSubfolders = true;
    bool m_sortByName = false;
    int m_directoriesScanned = 0;
    std::set<QByteArray> m_excludedPaths;
    std::set<FolderId> m_excludedIds;
    std::set<FolderId> m_visited;
};

} // namespace lumora
