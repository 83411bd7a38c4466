#include "slide/slideview.h"

#include "display/picdata_display.h"
#include "slide/slidedoc.h"
#include "store/picdata.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace lumora {

CSlideView::CSlideView(CSlideDoc *document, QWidget *parent) : QWidget(parent), m_document(document)
{
    setObjectName(QStringLiteral("slideView"));
    // Every pixel is painted: the picture and black around it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    m_clockBase.start();

    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CSlideView::tick);

    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(0);
    connect(m_idleTimer, &QTimer::timeout, this, &CSlideView::idleTick);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &CSlideView::onAboutToBlock);

    if (m_document) {
        connect(m_document, &CSlideDoc::stopRequested, this, [this] { stop(false); });
        connect(m_document, &CSlideDoc::cleared, this, &CSlideView::forget);
        connect(m_document, &CSlideDoc::settingsChanged, this, [this] { update(); });
        // A picture read ahead has arrived: the idle work goes on with the one after it.
        connect(&m_document->pictureSource(), &PictureSource::pictureDecoded, this,
                [this] { m_idleWanted = true; });
    }
}

void CSlideView::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

qint64 CSlideView::now() const
{
    return m_clock ? m_clock() : m_clockBase.elapsed();
}

// ---------------------------------------------------------------------------------------------
// Show control

void CSlideView::start(bool closeAtEnd)
{
    const bool wasRunning = m_running;
    m_closeAtEnd = closeAtEnd;
    setRunning(true);
    update();
    if (m_current >= 0) {
        m_shownAt = now();
    } else if (!step(true)) {
        m_timer.stop();
        setRunning(false);
        if (closeAtEnd && m_document)
            m_document->requestClose();
        else
            emit leaveFullScreenRequested();
        return;
    }
    if (!wasRunning)
        m_timer.start();
}

void CSlideView::stop(bool close)
{
    if (!m_running)
        return;
    setRunning(false);
    m_timer.stop();
    if (close && m_document)
        m_document->requestClose();
    else
        emit leaveFullScreenRequested();
}

bool CSlideView::advance(bool forward)
{
    noteActivity();
    bool found = step(forward);
    if (m_running && forward && !found) {
        if (m_document && m_document->settings().autoRepeat) {
            setCurrent(-1);
            found = step(true);
        }
        if (!found)
            stop(m_closeAtEnd);
    }
    return found;
}

bool CSlideView::step(bool forward)
{
    if (!m_document)
        return false;
    const int count = m_document->count();
    int index = m_current;
    for (;;) {
        if (index < 0)
            index = forward ? 0 : count - 1;
        else
            index += forward ? 1 : -1;
        if (index < 0 || index >= count)
            return false;
        // Unreadable pictures are passed over; the cache remembers them as such.
        if (m_document->picture(index)) {
            setCurrent(index);
            m_shownAt = now();
            noteActivity();
            // Drawn now: the step is over when the picture is on screen.
            repaint();
            return true;
        }
    }
}

bool CSlideView::first()
{
    setCurrent(-1);
    return advance(true);
}

bool CSlideView::last()
{
    setCurrent(-1);
    return advance(false);
}

bool CSlideView::hasNext() const
{
    const int count = m_document ? m_document->count() : 0;
    return m_current < 0 ? count > 0 : m_current + 1 < count;
}

bool CSlideView::hasPrevious() const
{
    const int count = m_document ? m_document->count() : 0;
    return m_current < 0 ? count > 0 : m_current > 0;
}

void CSlideView::tick()
{
    if (!m_running || !m_document || !m_document->settings().autoShow)
        return;
    const qint64 time = now();
    if (time < m_shownAt + m_document->settings().delay)
        return;
    m_shownAt = time;
    advance(true);
}

void CSlideView::setCurrent(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    emit currentChanged(index);
}

void CSlideView::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    // The pointer would only be in the way of the pictures.
    if (running)
        setCursor(Qt::BlankCursor);
    else
        unsetCursor();
    emit runningChanged(running);
}

void CSlideView::forget()
{
    if (m_running) {
        setRunning(false);
        m_timer.stop();
    }
    setCurrent(-1);
    update();
}

// ---------------------------------------------------------------------------------------------
// Idle work

void CSlideView::noteActivity()
{
    m_idleCount = 0;
    m_idleWanted = true;
}

void CSlideView::onAboutToBlock()
{
    if (!m_idleWanted || !isVisible() || m_idleTimer->isActive() || idleWaits())
        return;
    m_idleTimer->start();
}

bool CSlideView::idleWaits() const
{
    // A picture on its way ends with its delivery, and the loop asks again after it.
    return m_document && m_document->pictureSource().isPrefetching();
}

void CSlideView::idleTick()
{
    if (!idle(m_idleCount++))
        m_idleWanted = false;
}

bool CSlideView::idle(int idleCount)
{
    if (idleCount < kIdleCountBeforePrefetch)
        return true;
    if (!m_document || m_document->count() == 0)
        return false;
    if (m_document->pictureSource().isPrefetching())
        return true;
    const int count = m_document->count();
    // The pictures after the current one, then once round from the first.
    for (int walked = 1; walked <= count; ++walked) {
        const int index = m_current < 0 ? walked - 1 : (m_current + walked) % count;
        if (index == m_current)
            break;
        if (m_document->isLoaded(index))
            return false; // the next readable picture is ready
        if (m_document->isCached(index))
            continue; // known to be unreadable
        switch (m_document->prefetch(index)) {
        case PictureDecoder::Prefetch::Started:
        case PictureDecoder::Prefetch::Busy:
            return true;
        case PictureDecoder::Prefetch::Stopped:
            return false;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Painting and input

void CSlideView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CPicData *picture = m_document && m_current >= 0 ? m_document->picture(m_current) : nullptr;
    if (!picture || !picture->decodeForDrawing()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The cache shrank the picture to the screen in device pixels: drawn at its own size.
    const qreal ratio = devicePixelRatioF();
    const QSize size = (QSizeF(picture->size()) / ratio).toSize();
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    const QRegion around = QRegion(rect()).subtracted(QRegion(target));
    for (const QRect &r : around)
        painter.fillRect(r, Qt::black);
    drawPicData(&painter, picture, QRect(QPoint(0, 0), picture->size()), target, QRect(), false);
}

bool CSlideView::swallowActivatingClick()
{
    // A click that brings the show's window to the front is not a step of the show.
    QWidget *top = window();
    if (QApplication::activeWindow() || (top && top->isActiveWindow()))
        return false;
    if (top)
        top->activateWindow();
    return true;
}

void CSlideView::handleClick(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        advance(true);
    else if (button == Qt::RightButton)
        advance(false);
}

void CSlideView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (swallowActivatingClick())
        return;
    handleClick(event->button());
}

void CSlideView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    handleClick(event->button());
}

} // namespace lumora
