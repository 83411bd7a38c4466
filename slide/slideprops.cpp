#include "slide/slideprops.h"

#include "platform/settings.h"

namespace lumora {

namespace {

const QString kSection = QStringLiteral("Settings");

int intSetting(const QString &key, int fallback)
{
    bool ok = false;
    const int value = Settings::value(kSection, key, fallback).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

CSlideProps::CSlideProps(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("slideProperties"));
}

void CSlideProps::load()
{
    const SlideShowSettings defaults;
    m_values.delay = intSetting(QStringLiteral("Delay"), defaults.delay);
    m_values.autoShow = intSetting(QStringLiteral("AutoShow"), defaults.autoShow ? 1 : 0) != 0;
    m_values.autoRepeat =
        intSetting(QStringLiteral("AutoRepeat"), defaults.autoRepeat ? 1 : 0) != 0;
}

void CSlideProps::save() const
{
    Settings::setValue(kSection, QStringLiteral("Delay"), m_values.delay);
    Settings::setValue(kSection, QStringLiteral("AutoShow"), m_values.autoShow ? 1 : 0);
    Settings::setValue(kSection, QStringLiteral("AutoRepeat"), m_values.autoRepeat ? 1 : 0);
}

} // namespace lumora
