#include "album/jpegrotate.h"

#include <turbojpeg.h>

namespace lumora {

bool rotateJpegLossless(const QByteArray &jpeg, int degrees, QByteArray *out)
{
    int op = 0;
    switch (((degrees % 360) + 360) % 360) {
    case 90:
        op = TJXOP_ROT90;
        break;
    case 180:
        op = TJXOP_ROT180;
        break;
    case 270:
        op = TJXOP_ROT270;
        break;
    default:
        return false;
    }
    if (jpeg.isEmpty())
        return false;
    tjhandle handle = tjInitTransform();
    if (!handle)
        return false;
    tjtransform transform{};
    transform.op = op;
    // PERFECT: refuse rather than drop the partial blocks at the edges.
    transform.options = TJXOPT_PERFECT;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    const int rc =
        tjTransform(handle, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                    static_cast<unsigned long>(jpeg.size()), 1, &buffer, &size, &transform, 0);
    bool ok = rc == 0 && buffer && size > 0;
    if (ok)
        *out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    tjFree(buffer);
    tjDestroy(handle);
    return ok;
}

} // namespace lumora
