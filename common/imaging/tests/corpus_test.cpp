// Every file of the fuzz corpus through its entry point, in the normal build: inputs that once
// crashed or hung a decoder stay fixed.
#include "entrypoints.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

TEST(FuzzCorpus, EveryFileRunsThroughItsEntryPoint)
{
    const QString root =
        qEnvironmentVariable("LUMORA_SOURCE_DIR") + QStringLiteral("/common/imaging/fuzz/corpus");
    ASSERT_TRUE(QDir(root).exists()) << root.toStdString();
    int files = 0;
    for (int i = 0; lumora::fuzz::kEntries[i]; ++i) {
        const char *entry = lumora::fuzz::kEntries[i];
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(entry), QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            SCOPED_TRACE(f.fileName().toStdString());
            EXPECT_TRUE(lumora::fuzz::runEntry(
                entry, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())));
            // Every file also goes through file information, as any picture file would.
            lumora::fuzz::runEntry("info", reinterpret_cast<const uint8_t *>(bytes.constData()),
                                   size_t(bytes.size()));
            ++files;
        }
    }
    EXPECT_GT(files, 0);
}
