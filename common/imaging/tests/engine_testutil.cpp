#include "engine_testutil.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace lumora::test {

EngineBitmap makeTestBitmap(int bits, int width, int height)
{
    EngineBitmap b;
    b.initialize(width, height, bits);
    QImage &img = b.image();
    if (bits == 1) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, ((x / 3 + y / 2) % 2 == 0 || x == y) ? 1 : 0);
        return b;
    }
    if (bits == 4 || bits == 8) {
        const int colours = bits == 4 ? 16 : 256;
        QVector<QRgb> table;
        for (int i = 0; i < colours; ++i)
            table << qRgb((i * 37) & 255, (i * 91 + 13) & 255, (255 - i * 53) & 255);
        img.setColorTable(table);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, uint((x * 7 + y * 13 + (x * y) % 5) % colours));
        return b;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int r = (x * 255) / std::max(1, width - 1);
            const int g = (y * 255) / std::max(1, height - 1);
            // Smooth enough for JPEG, different in every pixel for the lossless coders.
            const int bl = (x * y * 255) / std::max(1, (width - 1) * (height - 1));
            img.setPixel(x, y, qRgba(r, g, bl, 255));
        }
    return b;
}

int maxChannelDifference(const EngineBitmap &a, const EngineBitmap &b)
{
    if (a.size() != b.size())
        return -1;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

double psnr(const EngineBitmap &a, const EngineBitmap &b)
{
    if (a.size() != b.size() || a.width() == 0)
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const double dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q),
                         db = qBlue(p) - qBlue(q);
            sum += dr * dr + dg * dg + db * db;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    if (mse == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / mse);
}

bool haveTool(const QString &program)
{
    if (program.startsWith(QLatin1Char('/')))
        return QFile::exists(program);
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool runTool(const QString &program, const QStringList &arguments, const QByteArray &input,
             QByteArray *output)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return false;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace lumora::test
