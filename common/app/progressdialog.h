#pragma once

// The progress dialog ("Please wait..."): modeless, with a progress bar, an animation, a text
// line, a title line and a Stop button. Its owner window is disabled while it is shown. The
// caller advances it one step at a time and asks between steps whether Stop was pressed; each
// of those calls first handles every pending event, so the window stays responsive while the
// work runs on the user-interface thread.

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace lumora {

class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 10011;
    // The animations of the programs' resources.
    static constexpr int kAnimationDelete = 10006;
    static constexpr int kAnimationMove = 10007;
    static constexpr int kFrameMs = 75;

    // caption: the window title. animationId: a ":/progress/<id>-..." strip of the program's
    // resources (0: none). autoPlay: the animation runs from the start.
    ProgressDialog(QWidget *owner, const QString &caption, int animationId = 0,
                   bool autoPlay = true);
    ~ProgressDialog() override;

    // The resource path of an animation strip, empty when the program has none.
    static QString animationResource(int animationId);

    void setText(const QString &text);
    QString text() const;
    void setTitleLine(const QString &text);
    void setRange(int lower, int upper);
    void setStep(int step);
    // Each of these first handles the pending events.
    void stepIt();
    void setPos(int position);
    // True once Stop was pressed.
    bool checkCancelButton();
    bool isCancelled() const { return m_cancelled; }
    int position() const;

    void playAnimation(bool play);
    bool isAnimationPlaying() const;
    int animationFrameCount() const { return int(m_frames.size()); }

    // Closes the dialog and enables the owner again (also done on destruction).
    void finish();

signals:
    // Once, the moment the user asks to stop (Stop, Escape or closing the window), whatever the
    // caller is waiting on: work that runs aside can be told at once.
    void stopPressed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void cancel();
    void pumpEvents();
    void nextFrame();
    void loadAnimation(int animationId);

    QPointer<QWidget> m_owner;
    bool m_ownerWasEnabled = false;
    bool m_finished = false;
    bool m_cancelled = false;
    int m_step = 1;
    QLabel *m_title = nullptr;
    QLabel *m_animation = nullptr;
    QLabel *m_text = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_help = nullptr;
    QTimer *m_timer = nullptr;
    QVector<QPixmap> m_frames;
    int m_frame = 0;
};

} // namespace lumora
