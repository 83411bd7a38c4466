#include "shelf/albumsearchrun.h"

#include "app/progressdialog.h"
#include "database/database.h"
#include "database/identifiers.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "shelf/albumitem.h"
#include "shelf/shelfdialogs.h"
#include "shelf/shelfdoc.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace lumora::AlbumSearchRun {

namespace {

constexpr int kStrSearchResults = 118;
constexpr int kStrResultsDescription = 119;
constexpr int kStrAllAlbums = 120;
constexpr int kStrSearching = 121;
constexpr int kMsgNothingFound = 16008;
constexpr int kStrSearchingCaption = 16046;
constexpr int kSearchAnimation = 10008;

Question &questionOverride()
{
    static Question question;
    return question;
}

Answer ask(const QString &pictureName, const QString &albumName, QWidget *owner)
{
    if (questionOverride())
        return questionOverride()(pictureName, albumName, owner);
    FoundPictureDialog dialog(owner, pictureName, albumName);
    switch (dialog.exec()) {
    case FoundPictureDialog::FindNext:
        return Answer::FindNext;
    case FoundPictureDialog::FindAll:
        return Answer::FindAll;
    default:
        return Answer::Stop;
    }
}

std::unique_ptr<ProgressDialog> makeProgress(QWidget *owner)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return std::make_unique<ProgressDialog>(owner, str(kStrSearchingCaption), kSearchAnimation);
}

// Gives the search flag back however the search ends.
class BusyRelease
{
public:
    explicit BusyRelease(CShelfDoc &document) : m_document(&document) {}
    ~BusyRelease()
    {
        if (m_document)
            m_document->searchBusy().end();
    }
    BusyRelease(const BusyRelease &) = delete;
    BusyRelease &operator=(const BusyRelease &) = delete;

private:
    QPointer<CShelfDoc> m_document;
};

} // namespace

void setQuestion(Question question)
{
    questionOverride() = std::move(question);
}

QString scopeName(const CShelfDoc &document, const Request &request)
{
    if (request.albumId.isEmpty())
        return str(kStrAllAlbums);
    const CAlbumItem *item = document.findById(request.albumId);
    return item ? item->name() : request.albumId;
}

quint32 run(CShelfDoc &document, const Request &request, QWidget *owner, bool busyTaken)
{
    if (!document.isOpen()) {
        if (busyTaken)
            document.searchBusy().end();
        return E_FAIL;
    }
    if (!busyTaken && !document.searchBusy().tryBegin())
        return E_BUSY;
    BusyRelease release(document);
    QPointer<CShelfDoc> doc(&document);
    const QString scope = scopeName(document, request);
    std::unique_ptr<ProgressDialog> progress = makeProgress(owner);
    if (progress) {
        progress->setPos(0);
        progress->setText(str(kStrSearching).arg(scope, QStringLiteral("0")));
    }
    AlbumSearchQuery query;
    query.words = splitSearchKeywords(request.keywords);
    query.matchAll = request.matchAll;
    query.albumId = request.albumId;
    std::vector<AlbumSearchHit> hits;
    if (!runAlbumSearch(*document.database(), query, hits))
        return S_OK; // reported as a database error
    if (hits.empty()) {
        if (progress)
            progress->finish();
        UserMessage::post(kMsgNothingFound, Severity::Information);
        return S_OK;
    }
    if (progress)
        progress->setText(str(kStrSearching).arg(scope).arg(hits.size()));
    for (size_t i = 0; i < hits.size(); ++i) {
        if (!doc || !doc->isOpen())
            return S_OK;
        const AlbumSearchHit &hit = hits[i];
        if (hit.albumId == deletedAlbumId())
            continue;
        QPointer<CAlbumItem> item = doc->findById(hit.albumId);
        // A hit whose window cannot be shown is still offered.
        if (item && item->openWindow(doc->path(), doc->controller()) && item)
            item->selectPicture(hit.picId);
        if (!doc)
            return S_OK;
        if (progress)
            progress->hide();
        const QString albumName = item ? item->name() : hit.albumId;
        const Answer answer = ask(hit.name, albumName, owner);
        if (!doc)
            return S_OK;
        if (answer == Answer::FindAll) {
            if (progress)
                progress->finish();
            progress.reset();
            collectAll(*doc, request, hits, i, owner);
            return S_OK;
        }
        if (answer == Answer::Stop)
            break;
        if (progress)
            progress->show();
    }
    return S_OK;
}

int collectAll(CShelfDoc &document, const Request &request, const std::vector<AlbumSearchHit> &hits,
               size_t from, QWidget *owner, CAlbumItem **album)
{
    if (album)
        *album = nullptr;
    if (!document.isOpen())
        return -1;
    QPointer<CShelfDoc> doc(&document);
    const QString scope = scopeName(document, request);
    std::unique_ptr<ProgressDialog> progress = makeProgress(owner);
    if (progress && !hits.empty()) {
        progress->setRange(0, int(hits.size() - from));
        progress->setStep(1);
        progress->setText(str(kStrSearching).arg(scope).arg(hits.size()));
        progress->show();
        progress->raise();
    }
    QString name;
    if (!document.makeUniqueAlbumName(str(kStrSearchResults).arg(request.keywords), name))
        return -1;
    AlbumRecord record;
    record.name = name;
    record.type = AlbumTypeSearch;
    record.description = str(kStrResultsDescription).arg(request.keywords, scope);
    QPointer<CAlbumItem> results = document.addAlbum(record);
    if (!results)
        return -1;
    int copied = 0;
    for (size_t i = from; i < hits.size(); ++i) {
        if (progress && progress->checkCancelButton())
            break;
        if (!doc || !results)
            return copied;
        if (hits[i].albumId != deletedAlbumId() &&
            !doc->copyPictureIntoAlbum(hits[i].picId, results).isEmpty()) {
            ++copied;
        }
        if (progress)
            progress->stepIt();
    }
    if (progress)
        progress->finish();
    if (album)
        *album = results;
    if (doc && results)
        doc->openAlbumWindow(results);
    return copied;
}

} // namespace lumora::AlbumSearchRun
