// The picture document on real databases and files: loading with its result codes, undo with
// its menu texts, saving back to the database (thumbnail, CRCs, a locked database), saving to
// a file, and the properties box's texts.

#include "retouchtest.h"

#include "database/database.h"
#include "display/picturesource.h"
#include "retouch/picdoc.h"
#include "retouch/picframe.h"
#include "retouch/propertiesdialog.h"
#include "store/vtpicset.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

class PicDocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useRetouchStrings();
        ASSERT_TRUE(m_dir.isValid());
        m_dbPath = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        createDatabase(m_dbPath);
        m_albumId = addAlbum(m_dbPath, QStringLiteral("Holidays"));
    }

    void exec(const QString &sql, const QVariantList &params = {})
    {
        Database db;
        db.open(m_dbPath);
        db.exec(sql, params);
    }

    MessageCapture m_messages;
    QTemporaryDir m_dir;
    QString m_dbPath;
    QString m_albumId;
};

QStringList texts(const std::vector<MessageCapture::Box> &boxes)
{
    QStringList out;
    for (const auto &box : boxes)
        out << box.text;
    return out;
}

TEST_F(PicDocTest, LoadPictureReadsTheStoredPictureWithItsFacts)
{
    const QString picId = storePictureFile(m_dbPath, m_albumId, photographPath());
    CPicDoc doc;
    QSignalSpy updates(&doc, &CPicDoc::updated);
    ASSERT_EQ(doc.loadPicture(m_dbPath, picId), PicLoadResult::Loaded);
    EXPECT_EQ(doc.picId(), picId);
    EXPECT_TRUE(doc.hasImage());
    EXPECT_TRUE(doc.isDatabasePicture());
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.title(), QStringLiteral("Aqua"));
    EXPECT_EQ(doc.properties().width, 2560);
    EXPECT_EQ(doc.properties().height, 1600);
    EXPECT_EQ(doc.properties().bitsPerPixel, 24);
    EXPECT_TRUE(doc.properties().compressed);
    EXPECT_EQ(doc.properties().storedSize, QFileInfo(photographPath()).size());
    EXPECT_EQ(doc.pathName(), CPicDoc::temporaryPathName());
    EXPECT_EQ(doc.sizeText(), CPicDoc::groupedNumber(QFileInfo(photographPath()).size()) +
                                  QStringLiteral(" bytes in database"));
    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.at(0).at(0).toInt(), int(CPicDoc::HintNewPicture));
    EXPECT_TRUE(m_messages.take().empty());
}

TEST_F(PicDocTest, BadInputGivesTheDocumentedResultAndAnEmptyDocument)
{
    const QString good = storePictureFile(m_dbPath, m_albumId, photographPath());
    // Segments that do not reach the stored total.
    const QString brokenSegments = storePictureFile(m_dbPath, m_albumId, photographPath());
    exec(QStringLiteral("UPDATE VT_BLOB SET BLOB_TOTAL_SIZE = CAST(BLOB_TOTAL_SIZE AS INTEGER) + "
                        "1000 WHERE BLOB_PERSON_ID = ? AND CAST(BLOB_IMAGE_ID AS INTEGER) = 0"),
         {brokenSegments});
    // Whole segments whose bytes are no JPEG.
    const QString brokenBytes = storePictureFile(m_dbPath, m_albumId, photographPath());
    exec(QStringLiteral("UPDATE VT_BLOB SET BLOB_SEGMENT = zeroblob(length(BLOB_SEGMENT)) "
                        "WHERE BLOB_PERSON_ID = ? AND CAST(BLOB_IMAGE_ID AS INTEGER) = 0"),
         {brokenBytes});
    // A reference to a file that is not a picture.
    const QString textFile = m_dir.filePath(QStringLiteral("notes.jpg"));
    {
        QFile f(textFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are words, not pixels");
    }
    const QString refPicture = storePictureFile(m_dbPath, m_albumId, photographPath(), false);
    exec(QStringLiteral("UPDATE VT_BLOB SET BLOB_SEGMENT = ? WHERE BLOB_PERSON_ID = ? "
                        "AND CAST(BLOB_IMAGE_ID AS INTEGER) = 0"),
         {QByteArray(textFile.toUtf8() + QByteArray(1, '\0')), refPicture});
    exec(QStringLiteral("UPDATE VT_BLOB SET BLOB_TOTAL_SIZE = ? WHERE BLOB_PERSON_ID = ? "
                        "AND CAST(BLOB_IMAGE_ID AS INTEGER) = 0"),
         {QString::number(textFile.toUtf8().size() + 1), refPicture});

    struct Case
    {
        const char *what;
        QString db;
        QString picId;
        PicLoadResult result;
        QString message; // the start of the message the user sees
    };
    const Case cases[] = {
        {"no such picture", m_dbPath, QStringLiteral("ZZZZZ"), PicLoadResult::NoPicture, {}},
        {"no database", m_dir.filePath(QStringLiteral("missing/Mnemo.mdb")), good,
         PicLoadResult::DatabaseFailed, QStringLiteral("Database error")},
        {"segments broken", m_dbPath, brokenSegments, PicLoadResult::NoImageData,
         QStringLiteral("Image data is invalid")},
        {"bytes broken", m_dbPath, brokenBytes, PicLoadResult::NoImageData, QString()},
        {"not an image file", m_dbPath, refPicture, PicLoadResult::NoImageData,
         QStringLiteral("Unknown image file format")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CPicDoc doc;
        EXPECT_EQ(doc.loadPicture(c.db, c.picId), c.result);
        EXPECT_FALSE(doc.hasImage());
        EXPECT_EQ(doc.title(), QStringLiteral("(none)"));
        EXPECT_TRUE(doc.picId().isEmpty()); // not found by its key afterwards
        const QStringList shown = texts(m_messages.take());
        if (c.message.isEmpty() && c.result == PicLoadResult::NoPicture) {
            EXPECT_TRUE(shown.isEmpty()) << qPrintable(shown.join(QLatin1Char('|')));
        } else if (!c.message.isEmpty()) {
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_TRUE(shown.join(QLatin1Char('\n')).contains(c.message))
                << qPrintable(shown.join(QLatin1Char('|')));
        } else {
            EXPECT_FALSE(shown.isEmpty()); // the decoding failure is reported
        }
    }
    // None of it changed the database: the good picture still loads.
    CPicDoc doc;
    EXPECT_EQ(doc.loadPicture(m_dbPath, good), PicLoadResult::Loaded);
}

TEST_F(PicDocTest, OpeningAFileThatIsNoImageLeavesAnEmptyDocument)
{
    const QString textFile = m_dir.filePath(QStringLiteral("letter.png"));
    {
        QFile f(textFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Dear reader, this is no picture.");
    }
    CPicDoc doc;
    EXPECT_FALSE(doc.openFile(textFile));
    EXPECT_FALSE(doc.hasImage());
    EXPECT_EQ(doc.title(), QStringLiteral("(none)"));
    const QStringList shown = texts(m_messages.take());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Unknown image file format"));
}

TEST_F(PicDocTest, UndoTogglesBetweenTheTwoStatesWithItsMenuText)
{
    CPicDoc doc;
    ASSERT_TRUE(doc.openFile(photographPath()));
    EXPECT_EQ(doc.undoMenuText(), QStringLiteral("&Undo\tCtrl+Z"));
    EXPECT_FALSE(doc.canUndo());
    const QSize before = doc.image().size();
    ASSERT_TRUE(doc.rotate(90));
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.image().size(), before.transposed());
    EXPECT_EQ(doc.undoMenuText(), QStringLiteral("&Undo Rotate\tCtrl+Z"));
    doc.undo();
    EXPECT_EQ(doc.image().size(), before);
    EXPECT_EQ(doc.properties().width, before.width());
    EXPECT_FALSE(doc.isModified()); // the unrotated state was the saved one
    EXPECT_EQ(doc.undoMenuText(), QStringLiteral("&Redo Rotate\tCtrl+Z"));
    doc.undo();
    EXPECT_EQ(doc.image().size(), before.transposed());
    EXPECT_EQ(doc.properties().width, before.height());
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.undoMenuText(), QStringLiteral("&Undo Rotate\tCtrl+Z"));
}

TEST_F(PicDocTest, SavingWritesPictureAndThumbnailBackAndReportsTheirCrcs)
{
    const QString picId = storePictureFile(m_dbPath, m_albumId, photographPath());
    CPicDoc doc;
    ASSERT_EQ(doc.loadPicture(m_dbPath, picId), PicLoadResult::Loaded);
    QSignalSpy saved(&doc, &CPicDoc::savedToDatabase);
    ASSERT_TRUE(doc.rotate(-90));
    EXPECT_EQ(doc.sizeText(), QStringLiteral("(Not yet saved to database)"));
    ASSERT_FALSE(doc.saveNeedsFile());
    ASSERT_TRUE(doc.save());
    EXPECT_FALSE(doc.isModified());
    ASSERT_EQ(saved.count(), 1);

    CPicData picture = storedImage(m_dbPath, picId, CVTPicSet::ImagePicture);
    CPicData thumbnail = storedImage(m_dbPath, picId, CVTPicSet::ImageThumbnail);
    EXPECT_EQ(picture.kind(), PicKindJpeg); // the kind it was read with
    EXPECT_EQ(saved.at(0).at(0).toUInt(), crcOf(picture.memory()));
    EXPECT_EQ(saved.at(0).at(1).toUInt(), crcOf(thumbnail.memory()));
    ASSERT_TRUE(picture.decompress());
    EXPECT_EQ(picture.size(), QSize(1600, 2560));
    ASSERT_TRUE(thumbnail.decompress());
    // 1600 x 2560 fits 200 x 143 as 89 x 143.
    EXPECT_EQ(thumbnail.size(), QSize(89, 143));
    // The document holds what is stored now.
    EXPECT_EQ(doc.properties().storedSize, storedImage(m_dbPath, picId, 0).memory().size());
    EXPECT_FALSE(doc.canUndo());
}

TEST_F(PicDocTest, SavingIntoALockedDatabaseKeepsBothTheStoredAndTheEditedPicture)
{
    const QString picId = storePictureFile(m_dbPath, m_albumId, photographPath());
    const quint32 storedBefore = crcOf(storedImage(m_dbPath, picId, 0).memory());
    const quint32 thumbBefore = crcOf(storedImage(m_dbPath, picId, 2).memory());
    CPicDoc doc;
    ASSERT_EQ(doc.loadPicture(m_dbPath, picId), PicLoadResult::Loaded);
    doc.source()->database()->setBusyTimeout(200);
    ASSERT_TRUE(doc.rotate(90));
    m_messages.take();
    {
        // Another program holds the write lock for as long as the save tries.
        Database other;
        other.open(m_dbPath);
        Transaction lock(other, Transaction::Immediate);
        QSignalSpy saved(&doc, &CPicDoc::savedToDatabase);
        EXPECT_FALSE(doc.save());
        EXPECT_EQ(saved.count(), 0);
        lock.rollback();
    }
    const QStringList shown = texts(m_messages.take());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.join(QLatin1Char('\n')).contains(QStringLiteral("locked")))
        << qPrintable(shown.join(QLatin1Char('|')));
    EXPECT_EQ(crcOf(storedImage(m_dbPath, picId, 0).memory()), storedBefore);
    EXPECT_EQ(crcOf(storedImage(m_dbPath, picId, 2).memory()), thumbBefore);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.image().size(), QSize(1600, 2560));
    // Once the lock is gone the same save goes through.
    EXPECT_TRUE(doc.save());
    EXPECT_NE(crcOf(storedImage(m_dbPath, picId, 0).memory()), storedBefore);
}

TEST_F(PicDocTest, AFileReferenceOpensItsFileAndSavesAsAFile)
{
    const QString copy = m_dir.filePath(QStringLiteral("Aqua copy.jpg"));
    ASSERT_TRUE(QFile::copy(photographPath(), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    const QString picId = storePictureFile(m_dbPath, m_albumId, copy, false);
    CPicDoc doc;
    ASSERT_EQ(doc.loadPicture(m_dbPath, picId), PicLoadResult::Loaded);
    EXPECT_TRUE(doc.properties().fromFile);
    EXPECT_EQ(doc.pathName(), copy);
    EXPECT_EQ(doc.sizeText(),
              CPicDoc::groupedNumber(QFileInfo(copy).size()) + QStringLiteral(" bytes on disk"));
    ASSERT_TRUE(doc.flip(true));
    EXPECT_EQ(doc.sizeText(), QStringLiteral("(Not yet saved to disk)"));

    // Save writes the file; the picture's thumbnail follows and the controller is told.
    const quint32 reference = crcOf(storedImage(m_dbPath, picId, 0).memory());
    const quint32 thumbBefore = crcOf(storedImage(m_dbPath, picId, 2).memory());
    QSignalSpy saved(&doc, &CPicDoc::savedToDatabase);
    ASSERT_FALSE(doc.saveNeedsFile());
    ASSERT_TRUE(doc.save());
    EXPECT_FALSE(doc.isModified());
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toUInt(), reference); // the reference itself is unchanged
    const quint32 thumbAfter = crcOf(storedImage(m_dbPath, picId, 2).memory());
    EXPECT_NE(thumbAfter, thumbBefore);
    EXPECT_EQ(saved.at(0).at(1).toUInt(), thumbAfter);
    CPicDoc reread;
    ASSERT_TRUE(reread.openFile(copy));
    CPicData flippedBack;
    flippedBack.copyFrom(reread.image());
    ASSERT_TRUE(flippedBack.flip(true));
    // The file holds the flipped picture (within the JPEG's loss): its top is the old bottom.
    CPicDoc original;
    ASSERT_TRUE(original.openFile(photographPath()));
    const QRgb a = flippedBack.bitmap().pixel(1280, 10),
               b = original.image().bitmap().pixel(1280, 10);
    EXPECT_LE(std::abs(qGreen(a) - qGreen(b)), 24);

    const QString target = m_dir.filePath(QStringLiteral("flipped.png"));
    ASSERT_TRUE(doc.saveAs(target, FormatPng, 24, 15));
    EXPECT_EQ(doc.pathName(), target);
    EXPECT_FALSE(doc.isModified());
    EXPECT_FALSE(doc.isDatabasePicture());
    CPicDoc again;
    ASSERT_TRUE(again.openFile(target));
    EXPECT_EQ(again.image().size(), QSize(2560, 1600));
    // A new file that cannot be written is not left behind.
    const QString nowhere = m_dir.filePath(QStringLiteral("no folder/x.png"));
    EXPECT_FALSE(doc.saveAs(nowhere, FormatPng, 24, 15));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    m_messages.take();
}

TEST_F(PicDocTest, PropertiesShowTheDocumentedTexts)
{
    EXPECT_EQ(CPicDoc::groupedNumber(1234), QStringLiteral("1,234"));
    EXPECT_EQ(CPicDoc::groupedNumber(999), QStringLiteral("999"));
    EXPECT_EQ(CPicDoc::groupedNumber(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(CPicDoc::groupedNumber(0), QStringLiteral("0"));

    const QString picId = storePictureFile(m_dbPath, m_albumId, photographPath());
    CPicDoc doc;
    ASSERT_EQ(doc.loadPicture(m_dbPath, picId), PicLoadResult::Loaded);
    CImagePropertiesDialog dialog(doc);
    EXPECT_EQ(dialog.value(QStringLiteral("name")), QStringLiteral("Aqua"));
    EXPECT_EQ(dialog.value(QStringLiteral("width")), QStringLiteral("2560 Pixels"));
    EXPECT_EQ(dialog.value(QStringLiteral("height")), QStringLiteral("1600 Pixels"));
    EXPECT_EQ(dialog.value(QStringLiteral("type")), QStringLiteral("24-bit Color"));
    EXPECT_FALSE(dialog.value(QStringLiteral("format")).isEmpty());
    EXPECT_TRUE(
        dialog.value(QStringLiteral("size")).endsWith(QStringLiteral(" bytes in database")));
}

TEST_F(PicDocTest, RevertReadsTheStoredPictureAgain)
{
    const QString picId = storePictureFile(m_dbPath, m_albumId, photographPath());
    CPicDoc doc;
    ASSERT_EQ(doc.loadPicture(m_dbPath, picId), PicLoadResult::Loaded);
    ASSERT_TRUE(doc.rotate(90));
    ASSERT_TRUE(doc.revert());
    EXPECT_EQ(doc.image().size(), QSize(2560, 1600));
    EXPECT_FALSE(doc.isModified());
    EXPECT_FALSE(doc.canUndo());
}

} // namespace

namespace {

// The window's commands over the document: the Undo item's text, Revert's question, Copy.
TEST_F(PicDocTest, TheWindowsCommandsFollowTheDocument)
{
    using retouch::Command;
    auto frame = CPicFrame::create();
    CPicDoc *doc = frame->document();
    frame->updateCommands();
    // Without a picture only Open is enabled.
    EXPECT_TRUE(frame->command(Command::Open)->isEnabled());
    for (Command c : {Command::Save, Command::Undo, Command::Copy, Command::Rotate180,
                      Command::AdjustByExample, Command::Revert, Command::SizeToFit})
        EXPECT_FALSE(frame->command(c)->isEnabled()) << retouch::commandNumber(c);
    EXPECT_FALSE(frame->runCommand(Command::RotateLeft));

    const QString picId = storePictureFile(m_dbPath, m_albumId, photographPath());
    ASSERT_EQ(doc->loadPicture(m_dbPath, picId), PicLoadResult::Loaded);
    frame->updateCommands();
    EXPECT_FALSE(frame->command(Command::Revert)->isEnabled()); // not modified
    ASSERT_TRUE(frame->runCommand(Command::RotateLeft));
    EXPECT_EQ(frame->command(Command::Undo)->text(), QStringLiteral("&Undo Rotate\tCtrl+Z"));
    ASSERT_TRUE(frame->runCommand(Command::Undo));
    EXPECT_EQ(frame->command(Command::Undo)->text(), QStringLiteral("&Redo Rotate\tCtrl+Z"));
    ASSERT_TRUE(frame->runCommand(Command::Undo));
    EXPECT_EQ(frame->command(Command::Undo)->text(), QStringLiteral("&Undo Rotate\tCtrl+Z"));
    EXPECT_TRUE(frame->command(Command::Revert)->isEnabled());

    // Revert answered No changes nothing; Yes reads the stored picture again.
    QString asked;
    CPicFrame::setQuestion([&asked](const QString &text) {
        asked = text;
        return false;
    });
    ASSERT_TRUE(frame->runCommand(Command::Revert));
    EXPECT_EQ(asked, QStringLiteral("Lose all changes since your last save?"));
    EXPECT_EQ(doc->image().size(), QSize(1600, 2560));
    EXPECT_TRUE(doc->isModified());
    CPicFrame::setQuestion([](const QString &) { return true; });
    ASSERT_TRUE(frame->runCommand(Command::Revert));
    EXPECT_EQ(doc->image().size(), QSize(2560, 1600));
    EXPECT_FALSE(doc->isModified());
    CPicFrame::setQuestion({});

    // Copy puts the picture on the clipboard.
    ASSERT_TRUE(frame->runCommand(Command::Copy));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(2560, 1600));
    EXPECT_TRUE(m_messages.take().empty());
    // The pop-up menu of the view: Copy, Undo, Print, Send Mail, Properties.
    QStringList popup;
    for (QAction *a : frame->contextMenu()->actions())
        popup << a->objectName();
    EXPECT_EQ(popup, QStringList({QStringLiteral("command57634"), QStringLiteral("command57643"),
                                  QStringLiteral("command57607"), QStringLiteral("command57612"),
                                  QStringLiteral("command32801")}));
}

} // namespace
