#pragma once

// CSlideView: shows the show's current picture, centred on black, and runs the show: start,
// stop, the steps forward and back that skip unreadable pictures, the 250 ms timer that moves on
// after the delay, and idle work that reads the next picture ahead so that a step only draws.
// User-interface thread only.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace lumora {

class CSlideDoc;

class CSlideView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 250;
    // Idle calls after the last activity before the next picture is read ahead.
    static constexpr int kIdleCountBeforePrefetch = 5;

    explicit CSlideView(CSlideDoc *document, QWidget *parent = nullptr);

    CSlideDoc *document() const { return m_document; }
    // -1: no current picture.
    int currentIndex() const { return m_current; }
    bool isRunning() const { return m_running; }
    bool closesAtEnd() const { return m_closeAtEnd; }

    // ---- Show control ----
    // Runs the show from the current picture (or the first readable one). When nothing can be
    // shown: with closeAtEnd the document is closed (the program ends), otherwise the show
    // leaves full screen. closeAtEnd also decides what passing the last picture does.
    void start(bool closeAtEnd);
    // Only while running: stops the timer, then closes the document or leaves full screen.
    void stop(bool close);
    // A step by the user or the timer. Past the last picture of a running show: with AutoRepeat
    // the show goes on at the first picture, otherwise it stops (closing when started so).
    bool advance(bool forward);
    // From the current picture (none: forward from the first, backward from the last) to the
    // next one that can be read; false when there is none (the current picture stays).
    bool step(bool forward);
    // "First Picture" and "Last Picture": no current picture, then a step.
    bool first();
    bool last();
    // Whether the commands have somewhere to go.
    bool hasNext() const;
    bool hasPrevious() const;

    // The timer's work: while running with AutoShow, moves on once the delay has passed.
    void tick();
    // Idle work: reads the next readable picture after the current one (wrapping once) into
    // the cache. True while there is more to do.
    bool idle(int idleCount);

    // Milliseconds for show times (tests replace it).
    void setClock(std::function<qint64()> clock);
    qint64 now() const;

signals:
    // The show stopped without closing, or found nothing to show: leave full screen.
    void leaveFullScreenRequested();
    void runningChanged(bool running);
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setCurrent(int index);
    void setRunning(bool running);
    void forget();
    void noteActivity();
    void onAboutToBlock();
    void idleTick();
    bool idleWaits() const;
    // A press that only activates the window is swallowed.
    bool swallowActivatingClick();
    void handleClick(Qt::MouseButton button);

    QPointer<CSlideDoc> m_document;
    int m_current = -1;
    bool m_running = false;
    bool m_closeAtEnd = false;
    qint64 m_shownAt = 0;
    QTimer m_timer;
    QElapsedTimer m_clockBase;
    std::function<qint64()> m_clock;

    QTimer *m_idleTimer = nullptr;
    int m_idleCount = 0;
    bool m_idleWanted = false;
};

} // namespace lumora
