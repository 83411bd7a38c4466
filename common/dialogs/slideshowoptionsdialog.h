#pragma once

// "Slide Show Options" (dialog 10004): how the slide show advances. The slide show itself, the
// album window and the library each run it on the show's three settings before a show starts.
// User-interface thread only.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumora {

// The slide show's settings, as the show keeps them.
struct SlideShowSettings
{
    static constexpr int kDefaultDelay = 5000;

    int delay = kDefaultDelay; // milliseconds a picture stays on screen
    bool autoRepeat = false;   // after the last picture, start again at the first
    bool autoShow = true;      // advance by the timer (true) or only when the user asks

    bool operator==(const SlideShowSettings &other) const = default;
};

class SlideShowOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 10004;
    static constexpr int kAutomaticId = 10001;
    static constexpr int kSecondsId = 10002;
    static constexpr int kManualId = 10003;
    static constexpr int kRepeatId = 10004;
    static constexpr int kMaxSeconds = 1000;

    // Shows the settings; OK writes them back into the given place (which must outlive the
    // dialog).
    SlideShowOptionsDialog(QWidget *parent, SlideShowSettings *settings);

    // The whole seconds the field shows for a delay: rounded to the nearest second, halves up.
    static qint64 secondsForDelay(int delayMs);

    QRadioButton *automaticButton() const { return m_automatic; }
    QRadioButton *manualButton() const { return m_manual; }
    QLineEdit *secondsEdit() const { return m_seconds; }
    QCheckBox *repeatBox() const { return m_repeat; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *helpButton() const { return m_help; }

public slots:
    // Refuses a number of seconds outside 0 to 1000 with the range message and stays open.
    void accept() override;

private:
    void updateEnabled();
    void showHelp();

    SlideShowSettings *m_settings;
    QRadioButton *m_automatic = nullptr;
    QRadioButton *m_manual = nullptr;
    QLineEdit *m_seconds = nullptr;
    QCheckBox *m_repeat = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_help = nullptr;
};

} // namespace lumora
