// lumora-db print: an album's pages as a PDF file, run as a real process on a real database and
// read back through pdftoppm.
#include "pdfpages.h"
#include "storetest.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

class LumoraDbPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = m_dir.filePath("Mnemo.mdb");
        ASSERT_EQ(run({"create", m_db}), 0);
        QByteArray out;
        ASSERT_EQ(run({"add-album", m_db, "Colours"}, &out), 0);
        m_album = QString::fromUtf8(out).trimmed();
        QStringList files;
        for (int i = 0; i < 9; ++i) {
            QImage picture(400, 300, QImage::Format_RGB32);
            picture.fill(testColour(i));
            const QString path = m_dir.filePath(QStringLiteral("colour%1.png").arg(i));
            ASSERT_TRUE(picture.save(path));
            files << path;
        }
        ASSERT_EQ(run(QStringList{"add-files", m_db, m_album, "--copy"} + files), 0);
    }

    int run(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr)
    {
        return runProgram(binDir() + "/lumora-db", args, out, err);
    }

    QTemporaryDir m_dir;
    QString m_db;
    QString m_album;
};

} // namespace

TEST_F(LumoraDbPrintTest, LayoutsGiveTheirPages)
{
    // No display is needed: the tool draws its pages off the screen.
    qunsetenv("DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    struct Case
    {
        const char *layout;
        int pages;
    };
    for (const Case &c : {Case{"medium", 3}, Case{"small", 1}, Case{"large", 9}, Case{"full", 9}}) {
        SCOPED_TRACE(c.layout);
        const QString pdf = m_dir.filePath(QStringLiteral("%1.pdf").arg(c.layout));
        QByteArray err;
        ASSERT_EQ(run({"print", m_db, m_album, "--layout", c.layout, pdf}, nullptr, &err), 0)
            << err.toStdString();
        const QList<QImage> pages = renderPdfPages(pdf, 50);
        ASSERT_EQ(pages.size(), c.pages);
        const QImage &last = pages.last();
        const QRect box = colourBox(last, testColour(8), 30);
        ASSERT_FALSE(box.isNull());
        if (QByteArray(c.layout) == "medium") {
            // The third page: the ninth picture alone, in the top-left cell.
            EXPECT_LT(box.right(), last.width() / 2);
            EXPECT_LT(box.bottom(), last.height() / 2);
            for (int other = 0; other < 8; ++other)
                EXPECT_TRUE(colourBox(last, testColour(other), 30).isNull()) << other;
        } else if (QByteArray(c.layout) == "small") {
            // Four to a row on Letter: the fifth picture starts the second row.
            const QRect first = colourBox(last, testColour(0), 30);
            const QRect fourth = colourBox(last, testColour(3), 30);
            const QRect fifth = colourBox(last, testColour(4), 30);
            EXPECT_LT(first.right(), fourth.left());
            EXPECT_GT(fifth.top(), first.bottom());
            EXPECT_NEAR(fifth.left(), first.left(), 2);
        } else if (QByteArray(c.layout) == "full") {
            EXPECT_TRUE(darkBox(last, last.rect()).isNull());
        } else {
            EXPECT_FALSE(darkBox(last, last.rect()).isNull()); // header and caption
        }
    }
}

TEST_F(LumoraDbPrintTest, BadArgumentsAndMissingAlbumsWriteNoFile)
{
    const QString pdf = m_dir.filePath("out.pdf");
    QByteArray err;
    EXPECT_EQ(run({"print", m_db, m_album, "--layout", "huge", pdf}, nullptr, &err), 2);
    EXPECT_TRUE(err.contains("usage: lumora-db print")) << err.toStdString();
    EXPECT_EQ(run({"print", m_db, m_album, pdf}), 2);
    EXPECT_EQ(run({"print", m_db, m_album, "--layout", "small", m_dir.filePath("out.png")}), 2);
    err.clear();
    EXPECT_EQ(run({"print", m_db, "zzzz", "--layout", "small", pdf}, nullptr, &err), 1);
    EXPECT_TRUE(err.contains("has no album zzzz")) << err.toStdString();
    EXPECT_EQ(run({"print", m_dir.filePath("none.mdb"), m_album, "--layout", "small", pdf}), 1);
    err.clear();
    EXPECT_EQ(run({"print", m_db, m_album, "--layout", "small", m_dir.filePath("no/out.pdf")},
                  nullptr, &err),
              1);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"*.pdf"}).isEmpty());
}
