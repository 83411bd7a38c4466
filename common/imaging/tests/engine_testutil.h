#pragma once

// Pictures, comparisons and outside tools for the engine tests.

#include "imaging/engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumora::test {

// A picture of the given depth with detail in every part: odd sizes catch row padding faults.
EngineBitmap makeTestBitmap(int bitsPerPixel, int width = 37, int height = 23);

// Largest difference of any channel over the common area; -1 when the sizes differ.
int maxChannelDifference(const EngineBitmap &a, const EngineBitmap &b);
// Peak signal-to-noise ratio over R, G, B (or grey) in dB; 99 for identical pictures.
double psnr(const EngineBitmap &a, const EngineBitmap &b);

// Runs a program with an argument vector; true when it ran and exited 0.
bool runTool(const QString &program, const QStringList &arguments,
             const QByteArray &input = QByteArray(), QByteArray *output = nullptr);
// Whether the program is on the PATH (or an absolute path that exists).
bool haveTool(const QString &program);

QByteArray readAll(const QString &path);
bool writeAll(const QString &path, const QByteArray &bytes);

} // namespace lumora::test
