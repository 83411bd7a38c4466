#include "acquire/folderwalk.h"

#include "platform/statuscodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace lumora {

namespace {

QByteArray withSlash(QByteArray path)
{
    if (!path.isEmpty() && !path.endsWith('/'))
        path += '/';
    return path;
}

// The folder's own spelling without a trailing "/" (or "//", "/./").
QByteArray cleanFolder(const QString &path)
{
    return QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

} // namespace

FolderWalk::FolderWalk(bool includeSubfolders, const QStringList &excludedFolders, bool sortByName)
    : m_includeSubfolders(includeSubfolders), m_sortByName(sortByName)
{
    for (const QString &folder : excludedFolders) {
        if (folder.isEmpty())
            continue;
        const QByteArray clean = cleanFolder(folder);
        m_excludedPaths.insert(clean);
        // The folder itself, however it is spelt when the walk meets it.
        struct stat st;
        if (::stat(clean.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            m_excludedIds.insert({quint64(st.st_dev), quint64(st.st_ino)});
    }
}

bool FolderWalk::isExcluded(const QByteArray &fullName, const FolderId &id) const
{
    if (m_excludedIds.count(id))
        return true;
    QByteArray clean = fullName;
    while (clean.size() > 1 && clean.endsWith('/'))
        clean.chop(1);
    return m_excludedPaths.count(clean) != 0;
}

bool FolderWalk::openFolder(const QByteArray &path, Frame &frame, const ListingStep &listingStep)
{
    ++m_directoriesScanned;
    frame.path = withSlash(path);
    frame.entries.clear();
    frame.next = 0;
    if (path.isEmpty())
        return false;
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return false;
    int sinceCheck = 0;
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        frame.entries.push_back({QByteArray(name), e->d_type});
        if (++sinceCheck == 256) {
            sinceCheck = 0;
            if (listingStep)
                listingStep();
        }
    }
    ::closedir(dir);
    if (m_sortByName)
        std::sort(frame.entries.begin(), frame.entries.end(),
                  [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return true;
}

QByteArray FolderWalk::folderToEnter(const QByteArray &fullName, const Entry &entry, bool &isFile)
{
    bool isFolder = entry.type == DT_DIR;
    const bool known = entry.type == DT_DIR || entry.type == DT_REG;
    struct stat st;
    bool haveStat = false;
    if (!known || isFolder) {
        // Links and file systems that do not give the type are asked; a link is taken for what
        // it points to. An entry that has vanished is a file that cannot be read.
        haveStat = ::stat(fullName.constData(), &st) == 0;
        isFolder = haveStat && S_ISDIR(st.st_mode);
    }
    isFile = !isFolder;
    if (!isFolder || !m_includeSubfolders || !haveStat)
        return QByteArray();
    const FolderId id{quint64(st.st_dev), quint64(st.st_ino)};
    if (isExcluded(fullName, id))
        return QByteArray();
    // A folder met a second time (through a link) is not scanned again.
    if (!m_visited.insert(id).second)
        return QByteArray();
    return fullName;
}

quint32 FolderWalk::run(const QByteArray &start, const FileStep &fileStep,
                        const AfterEntry &afterEntry, const ListingStep &listingStep)
{
    m_directoriesScanned = 0;
    m_visited.clear();
    std::vector<Frame> stack;
    stack.emplace_back();
    if (!openFolder(start, stack.back(), listingStep))
        return S_FALSE;
    {
        struct stat st;
        if (::stat(start.constData(), &st) == 0)
            m_visited.insert({quint64(st.st_dev), quint64(st.st_ino)});
    }

    while (true) {
        Frame &frame = stack.back();
        quint32 result = S_FALSE;
        if (frame.next >= frame.entries.size()) {
            stack.pop_back();
            if (stack.empty())
                return S_FALSE;
        } else {
            const Entry &entry = frame.entries[frame.next++];
            const QByteArray fullName = frame.path + entry.name;
            bool isFile = false;
            const QByteArray subfolder = folderToEnter(fullName, entry, isFile);
            if (isFile) {
                result = fileStep(fullName);
            } else if (!subfolder.isEmpty()) {
                Frame child;
                if (openFolder(subfolder, child, listingStep)) {
                    stack.push_back(std::move(child));
                    continue;
                }
            }
        }
        if (failed(result))
            return result;
        if (afterEntry) {
            const quint32 after = afterEntry();
            if (failed(after))
                return after;
        }
    }
}

} // namespace lumora
