// CPicDoc: the Image menu's operations. Each prepares undo under its name, applies itself to the
// current image, tells the views and marks the document modified. An operation the engine
// refuses leaves the image as it was; the document is still marked modified.

#include "retouch/picdoc.h"

#include "imaging/effects.h"
#include "platform/stringtable.h"

#include <QApplication>
#include <QGuiApplication>

namespace lumora {

bool CPicDoc::ensureBitmap()
{
    if (m_image.hasBitmap())
        return true;
    if (m_image.isCompressed())
        return m_image.decompress();
    return m_image.makeBitmap();
}

void CPicDoc::updateSizeFromImage()
{
    const QSize size = m_image.size();
    if (size.isValid() && (size.width() != m_props.width || size.height() != m_props.height)) {
        m_props.width = size.width();
        m_props.height = size.height();
        m_props.storedSize = -1;
    }
    if (m_image.hasData())
        m_props.bitsPerPixel = m_image.bitsPerPixel();
}

void CPicDoc::finishEdit(int hint, bool sizeMayChange)
{
    if (sizeMayChange)
        updateSizeFromImage();
    else if (m_image.hasData())
        m_props.bitsPerPixel = m_image.bitsPerPixel();
    if (m_props.compressed)
        m_props.storedSize = -1;
    emit updated(hint);
    setModified(true);
}

bool CPicDoc::rotate(int degrees)
{
    if (!hasImage() || m_busy)
        return false;
    prepareUndo(OpRotate);
    const bool resizeCanvas = degrees != 180;
    int rc = EngineErrorNoBitmap;
    if (ensureBitmap())
        rc = runLong(m_image, [degrees, resizeCanvas](EngineBitmap *b, effects::Progress *) {
            return engine::rotate(b, degrees, resizeCanvas);
        });
    finishEdit(resizeCanvas ? HintSize : HintContent, resizeCanvas);
    return rc == EngineSuccess;
}

bool CPicDoc::flip(bool topToBottom)
{
    if (!hasImage() || m_busy)
        return false;
    prepareUndo(OpFlip);
    int rc = EngineErrorNoBitmap;
    if (ensureBitmap())
        rc = runLong(m_image, [topToBottom](EngineBitmap *b, effects::Progress *) {
            return topToBottom ? engine::flip(b) : engine::reverse(b);
        });
    finishEdit(HintContent, false);
    return rc == EngineSuccess;
}

bool CPicDoc::resizeTo(int width, int height)
{
    if (!hasImage() || m_busy || width < 1 || height < 1)
        return false;
    if (width == m_image.width() && height == m_image.height())
        return false;
    prepareUndo(OpResize);
    bool resized = false;
    if (ensureBitmap()) {
        resized = runLong(m_image, [width, height](EngineBitmap *b, effects::Progress *) {
                      if (b->bitsPerPixel() != 24 && b->bitsPerPixel() != 32) {
                          if (const int rc = engine::changeBitsPerPixel(b, 24); rc != EngineSuccess)
                              return rc;
                      }
                      return engine::resample(b, width, height);
                  }) == EngineSuccess;
    }
    // A resampling that failed keeps the old width and height.
    finishEdit(HintSize, resized);
    return resized;
}

bool CPicDoc::crop(const QRect &selection)
{
    if (!hasImage() || m_busy)
        return false;
    const QRect whole(QPoint(0, 0), m_image.size());
    const QRect rect = selection.normalized() & whole;
    if (rect.isEmpty() || rect == whole)
        return false;
    prepareUndo(OpCrop);
    bool cropped = false;
    if (ensureBitmap()) {
        cropped = runLong(m_image, [rect](EngineBitmap *b, effects::Progress *) {
                      return engine::crop(b, rect);
                  }) == EngineSuccess;
    }
    finishEdit(HintSize, cropped);
    if (cropped)
        m_props.storedSize = -1;
    return cropped;
}

bool CPicDoc::vignette()
{
    if (!hasImage() || m_busy)
        return false;
    prepareUndo(OpVignette);
    int rc = EngineErrorNoBitmap;
    if (ensureBitmap())
        rc = runLong(m_image, [](EngineBitmap *b, effects::Progress *p) {
            return effects::vignette(b, 0, 35, qRgb(0, 0, 0), p);
        });
    finishEdit(HintContent, false);
    return rc == EngineSuccess;
}

bool CPicDoc::mapToSphere()
{
    if (!hasImage() || m_busy)
        return false;
    prepareUndo(OpSphere);
    int rc = EngineErrorNoBitmap;
    if (ensureBitmap())
        rc = runLong(m_image, [](EngineBitmap *b, effects::Progress *p) {
            return effects::mapToSphere(b, p);
        });
    finishEdit(HintSize, true);
    return rc == EngineSuccess;
}

bool CPicDoc::mapToCylinder(int mode)
{
    if (!hasImage() || m_busy)
        return false;
    prepareUndo(OpCylinder);
    int rc = EngineErrorNoBitmap;
    if (ensureBitmap())
        rc = runLong(m_image, [mode](EngineBitmap *b, effects::Progress *p) {
            return effects::mapToCylinder(b, mode, p);
        });
    finishEdit(HintContent, false);
    return rc == EngineSuccess;
}

bool CPicDoc::invert()
{
    if (!hasImage() || m_busy)
        return false;
    prepareUndo(OpInvert);
    int rc = EngineErrorNoBitmap;
    if (ensureBitmap())
        rc = runLong(m_image,
                     [](EngineBitmap *b, effects::Progress *) { return engine::invert(b); });
    finishEdit(HintContent, false);
    return rc == EngineSuccess;
}

bool CPicDoc::applyResult(CPicData &&result, int operationNameId)
{
    if (!hasImage() || m_busy || !result.hasData())
        return false;
    prepareUndo(operationNameId);
    m_image = std::move(result);
    finishEdit(HintContent, true);
    return true;
}

} // namespace lumora
