#pragma once

// CSlideProps: the slide show's settings as an automation object of their own (served at
// /SlideShow/Properties). Writing a property changes the value in memory at once; the settings
// reach the profile only when the show's Properties is put with this object, or through the
// Options dialog. User-interface thread only.

#include "dialogs/slideshowoptionsdialog.h"

#include <QObject>

namespace lumora {

class CSlideProps : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Lumora.SlideShowProperties")
    Q_PROPERTY(int Delay READ delay WRITE setDelay)
    Q_PROPERTY(bool AutoRepeat READ autoRepeat WRITE setAutoRepeat)
    Q_PROPERTY(bool AutoShow READ autoShow WRITE setAutoShow)

public:
    explicit CSlideProps(QObject *parent = nullptr);

    int delay() const { return m_values.delay; }
    void setDelay(int ms) { m_values.delay = ms; }
    bool autoRepeat() const { return m_values.autoRepeat; }
    void setAutoRepeat(bool on) { m_values.autoRepeat = on; }
    bool autoShow() const { return m_values.autoShow; }
    void setAutoShow(bool on) { m_values.autoShow = on; }

    const SlideShowSettings &values() const { return m_values; }
    void setValues(const SlideShowSettings &values) { m_values = values; }

    // The profile: section "Settings", integers "Delay", "AutoShow" and "AutoRepeat" of the
    // program's settings. Loading gives the defaults for what is missing or not a number.
    void load();
    void save() const;

private:
    SlideShowSettings m_values;
};

} // namespace lumora
