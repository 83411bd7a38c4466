#pragma once

// The search across albums as the user sees it: the progress window while the statement runs,
// then each hit shown selected in its album window with the question "Found picture ... in
// album ..." (next, all the rest, stop), and "Find All Pictures", which copies the hit shown and
// those after it into a new album of search results. One search runs at a time per shelf (the
// document's search flag). User-interface thread only; the windows are called through
// automation and the shelf may be re-entered meanwhile.

#include "store/albumsearch.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class QWidget;

namespace lumora {

class CAlbumItem;
class CShelfDoc;

namespace AlbumSearchRun {

struct Request
{
    QString keywords;
    bool matchAll = false;
    QString albumId; // empty: all albums
};

enum class Answer
{
    FindNext,
    FindAll,
    Stop,
};

// Replaces the question (tests answer it themselves); empty: the dialog.
using Question =
    std::function<Answer(const QString &pictureName, const QString &albumName, QWidget *owner)>;
void setQuestion(Question question);

// The whole search. S_OK when it ran (with or without hits), E_FAIL without an open database,
// E_BUSY while another search runs. busyTaken: the caller holds the document's search flag
// already (a queued request), and the search gives it back.
quint32 run(CShelfDoc &document, const Request &request, QWidget *owner, bool busyTaken = false);

// Copies the hits from `from` on (passing over "Deleted Pictures") into a new album named
// "Search Results: <keywords>" at the end of the shelf, then opens it in its window. The number
// copied, or -1 when the album could not be made. `album` receives the new album.
int collectAll(CShelfDoc &document, const Request &request, const std::vector<AlbumSearchHit> &hits,
               size_t from, QWidget *owner, CAlbumItem **album = nullptr);

// "all albums", or the name of the one album searched.
QString scopeName(const CShelfDoc &document, const Request &request);

} // namespace AlbumSearchRun
} // namespace lumora
