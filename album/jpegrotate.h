#pragma once

// Turning a JPEG file's bytes by quarter turns without decoding them: the compressed blocks are
// rearranged (libjpeg-turbo's lossless transform), so no quality is lost and four turns give
// the same pixels back. That works only where the picture's width and height are whole
// multiples of its blocks (8 or 16 pixels, by its subsampling); otherwise the edge would be cut
// off, and the caller decodes and encodes instead.
//
// Any thread.

#include <QByteArray>

namespace lumora {

// degrees: 90 (clockwise), -90 or 270 (counter-clockwise), 180. False, with `out` untouched,
// when the bytes are no JPEG, the turn is not lossless for their size, or the transform fails.
bool rotateJpegLossless(const QByteArray &jpeg, int degrees, QByteArray *out);

} // namespace lumora
