// A writer killed in the middle of storing a large image leaves a sound database holding either
// the old image or the new one, never a mix.
#include "store/picdata.h"
#include "store/vtpicset.h"

#include "blob_test_util.h"
#include "storetest.h"
#include "testsupport.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString kPic = QStringLiteral("abcde");
constexpr qsizetype kOldSize = 3 * 1024 * 1024 + 17;
constexpr qsizetype kNewSize = 8 * 1024 * 1024 + 5;

class BlobCrashTest : public BlobDatabaseTest
{
protected:
    QString child() const { return binDir() + QStringLiteral("/blob_test_child"); }

    // Starts a writer and waits for the line it prints at the given point.
    void startWriter(QProcess &p, qsizetype size, quint32 seed, const QString &waitFor,
                     const QStringList &extra = {})
    {
        p.start(child(),
                QStringList{"write", m_path, kPic, QString::number(size), QString::number(seed)} +
                    extra);
        ASSERT_TRUE(p.waitForStarted(10000));
        QByteArray seen;
        while (!seen.contains(waitFor.toUtf8())) {
            ASSERT_TRUE(p.waitForReadyRead(30000))
                << seen.toStdString() << p.readAllStandardError().toStdString();
            seen += p.readAllStandardOutput();
        }
    }

    void killWriter(QProcess &p)
    {
        p.kill(); // SIGKILL: no clean-up of any kind
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    }

    // The database is sound and holds exactly one of the images.
    int storedImage(const std::vector<QByteArray> &candidates)
    {
        Database db;
        db.open(m_path);
        EXPECT_EQ(db.integrityProblems(), QStringList());
        EXPECT_EQ(rowsOf(m_path, "PRAGMA integrity_check"), QStringList{"ok"});
        CVTPicSet images(&db);
        CPicData back;
        EXPECT_TRUE(images.read(kPic, 0, back));
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (back.memory() == candidates[i]) {
                const qsizetype segments =
                    (candidates[i].size() + CVTPicSet::kSegmentSize - 1) / CVTPicSet::kSegmentSize;
                EXPECT_EQ(segmentRows(m_path, kPic, 0).size(), segments);
                return int(i);
            }
        }
        ADD_FAILURE() << "the stored image is neither candidate (" << back.byteSize() << " bytes)";
        return -1;
    }
};

TEST_F(BlobCrashTest, KilledInsideTheWriteLeavesTheOldImage)
{
    m_db.close();
    const QByteArray old = noiseBytes(kOldSize, 1);
    ASSERT_EQ(runProgram(child(), {"write", m_path, kPic, QString::number(kOldSize), "1"}), 0);
    ASSERT_EQ(storedImage({old}), 0);

    // Stopped with 40 of the 129 new segments (and the old ones rewritten) inside the
    // transaction.
    QProcess writer;
    startWriter(writer, kNewSize, 2, "stalled", {"40"});
    killWriter(writer);
    EXPECT_EQ(storedImage({old}), 0);

    // The next writer is not hindered by what the killed one left.
    ASSERT_EQ(runProgram(child(), {"write", m_path, kPic, QString::number(kNewSize), "2"}), 0);
    EXPECT_EQ(storedImage({old, noiseBytes(kNewSize, 2)}), 1);
}

TEST_F(BlobCrashTest, KilledAtAnyMomentLeavesOneWholeImage)
{
    m_db.close();
    QByteArray current = noiseBytes(kOldSize, 1);
    ASSERT_EQ(runProgram(child(), {"write", m_path, kPic, QString::number(kOldSize), "1"}), 0);
    int replaced = 0;
    for (int delay : {0, 2, 5, 10, 20, 40, 80, 160}) {
        SCOPED_TRACE(delay);
        const quint32 seed = quint32(100 + delay);
        // Shorter and longer images in turn, so that both growing and shrinking are cut.
        const qsizetype size = delay % 20 == 0 ? kNewSize : kOldSize / 2;
        QProcess writer;
        startWriter(writer, size, seed, "writing");
        QThread::msleep(static_cast<unsigned long>(delay));
        // The writer may finish just before the kill; either way one image is there.
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        const QByteArray next = noiseBytes(size, seed);
        const int which = storedImage({current, next});
        ASSERT_GE(which, 0);
        if (which == 1) {
            current = next;
            ++replaced;
        }
    }
    RecordProperty("replaced", replaced);
}

} // namespace
