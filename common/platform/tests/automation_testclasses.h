#pragma once

// The automation classes served by the test programs automation_testserver (one process per
// object, with an active object) and automation_testsingle (single instance).
#include "platform/automation.h"

namespace lumora::test {

inline const QString kTestInterface = QStringLiteral("org.vantre.Lumora.AutoTest");
inline const QString kProbeInterface = QStringLiteral("org.vantre.Lumora.AutoTestProbe");

inline AutomationClass testClass(const QString &className, const QString &busName,
                                 const QString &binary, Instancing instancing)
{
    AutomationClass c;
    c.className = className;
    c.busName = busName;
    c.objectPath = QStringLiteral("/AutoTest");
    c.interfaceName = kTestInterface;
    c.binaryName = binary;
    c.instancing = instancing;
    return c;
}

// One process per object; the first one also owns the active-object name.
inline AutomationClass perObjectClass()
{
    AutomationClass c =
        testClass(QStringLiteral("Lumora.AutoTest"), QStringLiteral("org.vantre.Lumora.AutoTest"),
                  QStringLiteral("automation_testserver"), Instancing::PerObject);
    c.activeBusName = c.busName;
    return c;
}

// Single instance, started by us.
inline AutomationClass singleClass()
{
    return testClass(QStringLiteral("Lumora.AutoTestSingle"),
                     QStringLiteral("org.vantre.Lumora.AutoTestSingle"),
                     QStringLiteral("automation_testsingle"), Instancing::SingleInstance);
}

// The same name marked activatable, without any service file: the client starts it itself.
inline AutomationClass singleClassActivatable()
{
    AutomationClass c = singleClass();
    c.dbusActivatable = true;
    return c;
}

// Single instance started by the bus through a service file (automation_testsingle --activated).
inline AutomationClass activatedClass()
{
    AutomationClass c =
        testClass(QStringLiteral("Lumora.AutoTestActivated"),
                  QStringLiteral("org.vantre.Lumora.AutoTestActivated"),
                  QStringLiteral("automation_testsingle"), Instancing::SingleInstance);
    c.dbusActivatable = true;
    return c;
}

} // namespace lumora::test
