// The search across albums as the shelf runs it: stepping through the hits, "Find All
// Pictures" into a results album of copies, the library's SearchAlbums, and the Search in
// Albums dialog.

#include "shelftest.h"

#include "dialogs/searchalbumsdialog.h"
#include "shelf/albumsearchrun.h"
#include "shelf/library.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

using Answer = AlbumSearchRun::Answer;

class ShelfSearch : public ShelfFixture
{
protected:
    void SetUp() override
    {
        ShelfFixture::SetUp();
        m_trips = addAlbum(QStringLiteral("Trips"));
        m_home = addAlbum(QStringLiteral("Home"));
        m_car1 = addPicture(m_trips->id(), QStringLiteral("red car"), {}, {}, true);
        m_car2 = addPicture(m_trips->id(), QStringLiteral("blue car"));
        m_car3 = addPicture(m_home->id(), QStringLiteral("old car"), QStringLiteral("in the barn"));
        addPicture(m_home->id(), QStringLiteral("garden"));
        addPicture(QStringLiteral("000"), QStringLiteral("deleted car"));
    }
    void TearDown() override
    {
        AlbumSearchRun::setQuestion({});
        ShelfFixture::TearDown();
    }
    // Answers the question with the given answers in turn (Stop once they run out) and
    // records which pictures were asked about.
    void answer(std::vector<Answer> answers)
    {
        m_asked.clear();
        AlbumSearchRun::setQuestion([this, answers, n = size_t(0)](const QString &picture,
                                                                   const QString &album,
                                                                   QWidget *) mutable {
            m_asked << picture + QStringLiteral(" in ") + album;
            return n < answers.size() ? answers[n++] : Answer::Stop;
        });
    }
    AlbumSearchRun::Request request(const QString &keywords, const QString &albumId = {})
    {
        AlbumSearchRun::Request r;
        r.keywords = keywords;
        r.albumId = albumId;
        return r;
    }
    QStringList pictureNames(const QString &albumId) const
    {
        return rowsOf(m_dbPath,
                      QStringLiteral("SELECT i.NAME FROM VT_ALBUMPICS p JOIN VT_PICINFO i ON "
                                     "p.PICID = i.PICID WHERE p.ALBUMID = ? ORDER BY p.ORDERINDEX"),
                      {albumId});
    }

    CAlbumItem *m_trips = nullptr;
    CAlbumItem *m_home = nullptr;
    QString m_car1, m_car2, m_car3;
    QStringList m_asked;
};

} // namespace

TEST_F(ShelfSearch, StepsThroughTheHitsUntilStopped)
{
    answer({Answer::FindNext, Answer::FindNext, Answer::FindNext});
    MessageCapture messages;
    EXPECT_EQ(AlbumSearchRun::run(*m_doc, request(QStringLiteral("car")), nullptr), S_OK);
    EXPECT_EQ(m_asked.size(), 3) << "never Deleted Pictures";
    EXPECT_TRUE(m_asked.contains(QStringLiteral("old car in Home")));
    EXPECT_FALSE(m_doc->searchBusy().isSet());
    EXPECT_EQ(m_doc->count(), 3) << "no album was made";
    answer({Answer::Stop});
    EXPECT_EQ(AlbumSearchRun::run(*m_doc, request(QStringLiteral("car")), nullptr), S_OK);
    EXPECT_EQ(m_asked.size(), 1);
    // One album only.
    answer({Answer::FindNext, Answer::FindNext, Answer::FindNext});
    EXPECT_EQ(AlbumSearchRun::run(*m_doc, request(QStringLiteral("car"), m_home->id()), nullptr),
              S_OK);
    EXPECT_EQ(m_asked, QStringList{QStringLiteral("old car in Home")});
    // Nothing found: said so, nothing asked.
    messages.take();
    answer({});
    EXPECT_EQ(AlbumSearchRun::run(*m_doc, request(QStringLiteral("zebra")), nullptr), S_OK);
    EXPECT_TRUE(m_asked.isEmpty());
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("No pictures were found."));
}

TEST_F(ShelfSearch, FindAllCopiesTheHitShownAndThoseAfterItIntoAlbumOfCopies)
{
    // Hits come album by album (by identifier), each album in its order.
    QStringList everyHit;
    for (CAlbumItem *album :
         m_trips->id() < m_home->id() ? std::vector{m_trips, m_home} : std::vector{m_home, m_trips})
        everyHit += pictureNames(album->id()).filter(QStringLiteral("car"));
    ASSERT_EQ(everyHit.size(), 3);
    const int pictures = queryCount(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO"));
    const int images = queryCount(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_BLOB"));
    for (const int stepsBefore : {0, 1, 2}) {
        SCOPED_TRACE(stepsBefore);
        std::vector<Answer> answers(size_t(stepsBefore), Answer::FindNext);
        answers.push_back(Answer::FindAll);
        answer(answers);
        ASSERT_EQ(m_doc->count(), 3);
        EXPECT_EQ(AlbumSearchRun::run(*m_doc, request(QStringLiteral("car")), nullptr), S_OK);
        ASSERT_EQ(m_doc->count(), 4);
        CAlbumItem *results = m_doc->itemAt(3);
        EXPECT_EQ(results->type(), AlbumTypeSearch);
        EXPECT_EQ(results->name(), QStringLiteral("Search Results: car"));
        EXPECT_EQ(results->record().description,
                  QStringLiteral("Results of search for \"car\" in all albums"));
        EXPECT_EQ(pictureNames(results->id()), everyHit.mid(stepsBefore));
        // Copies: identifiers of their own, with the stored images.
        const QStringList ids = linkRows(results->id());
        for (const QString &id : {m_car1, m_car2, m_car3})
            EXPECT_FALSE(ids.contains(id));
        EXPECT_GT(queryCount(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_BLOB")), images);
        // Deleting the results album with its pictures leaves the originals.
        EXPECT_EQ(m_doc->deleteAlbum(results, false), CShelfDoc::DeleteResult::Deleted);
        EXPECT_EQ(queryCount(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO")),
                  pictures);
        EXPECT_EQ(queryCount(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_BLOB")), images);
        EXPECT_EQ(pictureNames(m_trips->id()),
                  (QStringList{QStringLiteral("red car"), QStringLiteral("blue car")}));
        EXPECT_EQ(pictureNames(m_home->id()),
                  (QStringList{QStringLiteral("old car"), QStringLiteral("garden")}));
    }
}

TEST_F(ShelfSearch, LibrarySearchAlbumsQueuesOneSearchAtATime)
{
    QWidget window;
    CLibrary library(m_doc.get(), &window, nullptr);
    answer({Answer::FindNext, Answer::FindNext, Answer::FindNext});
    // The album is named ignoring case; an unknown name searches every album.
    EXPECT_EQ(library.SearchAlbums(QStringLiteral("car"), false, QStringLiteral("HOME")), S_OK);
    EXPECT_EQ(library.SearchAlbums(QStringLiteral("car"), false, QString()), E_BUSY);
    EXPECT_TRUE(m_asked.isEmpty()) << "the search runs after the answer";
    QTest::qWait(50);
    EXPECT_EQ(m_asked, QStringList{QStringLiteral("old car in Home")});
    EXPECT_FALSE(m_doc->searchBusy().isSet());
    answer({Answer::FindNext, Answer::FindNext, Answer::FindNext});
    EXPECT_EQ(library.SearchAlbums(QStringLiteral("car"), false, QStringLiteral("nosuch")), S_OK);
    QTest::qWait(50);
    EXPECT_EQ(m_asked.size(), 3);
    // Keywords of any kind are only searched for.
    EXPECT_EQ(library.SearchAlbums(QStringLiteral("'; DROP TABLE VT_ALBUMS; --"), true,
                                   QString(2000, QLatin1Char('n'))),
              S_OK);
    QTest::qWait(50);
    EXPECT_EQ(queryCount(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_ALBUMS")), 3);
    EXPECT_EQ(library.Activate(), S_OK);
    EXPECT_TRUE(window.isVisible());
    m_doc->clear();
    EXPECT_EQ(library.SearchAlbums(QStringLiteral("car"), false, QString()), E_FAIL);
}

TEST(SearchAlbumsDialog, AsksForKeywordsAndAnAlbumName)
{
    useShelfStrings();
    MessageCapture messages;
    SearchAlbumsDialog dialog(nullptr, {QStringLiteral("Trips"), QStringLiteral("Home")},
                              QStringLiteral("Home"));
    dialog.show();
    EXPECT_TRUE(dialog.onlyAlbumButton()->isChecked());
    EXPECT_EQ(dialog.albumName(), QStringLiteral("Home"));
    EXPECT_TRUE(dialog.albumList()->isEnabled());
    dialog.startButton()->click();
    EXPECT_TRUE(dialog.isVisible()) << "empty keywords";
    auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Please enter one or more words")));
    dialog.keywordsEdit()->setText(QStringLiteral("red \"old car\""));
    dialog.albumList()->setEditText(QString());
    dialog.startButton()->click();
    EXPECT_TRUE(dialog.isVisible()) << "no album name";
    boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Please enter the name of an album"));
    dialog.allAlbumsButton()->setChecked(true);
    EXPECT_FALSE(dialog.albumList()->isEnabled());
    dialog.allButton()->setChecked(true);
    dialog.startButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.keywords(), QStringLiteral("red \"old car\""));
    EXPECT_TRUE(dialog.matchAll());
    EXPECT_TRUE(dialog.albumName().isEmpty());
    saveScreenshot(&dialog, QStringLiteral("search-in-albums-dialog"));
}
