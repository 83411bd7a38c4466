#pragma once

// Finding out whether a camera of a given kind answers on a COM port: the line-break pulses and
// the three kinds' first exchanges (Kodak DC40: ESC 'S' and checked packets; Kodak DC50: a
// command packet and a data block; Casio QV-10A: ENQ and "MP"). Each probe opens the port for
// itself and closes it again. A port whose device cannot be opened is unusable for the rest of
// the process.
//
// Thread rules: one per process, used on the user-interface thread; a probe blocks it for the
// seconds the exchanges take.

#include "grabber/cameradriver.h"
#include "platform/serial/serialchannel.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace lumora {

// The waits of the probes. The defaults are the cameras' own; tests shorten them.
struct ProbeTimings
{
    int breakMs = 300;     // each break
    int breakGapMs = 1000; // between the two breaks
    int afterPulseMs = 300;
    int dc50SettleMs = 200;
    int replyMs = 500;   // base of the short exchanges
    int dc50Ms = 3000;   // the DC50's reply and data block
    int dc50PollMs = 10; // how often the DC50's input queue is looked at
};

class CameraProbe
{
public:
    enum State
    {
        Idle = 0,
        PortFailed = 2,
    };
    static constexpr int kPortCount = 32;

    CameraProbe();

    // True when a camera of the kind answered on the port.
    bool probe(int portNumber, CameraKind kind);

    bool isPortUsable(int portNumber) const;
    void markUnusable(int portNumber);

    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    int portIndex() const { return m_portIndex; }
    void setPortIndex(int index) { m_portIndex = index; }
    // Why the last probe failed, for diagnostics.
    QString lastError() const { return m_lastError; }

    void setTimings(const ProbeTimings &timings) { m_timings = timings; }
    const ProbeTimings &timings() const { return m_timings; }

    // The 127-byte answer of the last DC40 probe, the 113 bytes kept of the DC50's block.
    const QByteArray &lastAnswer() const { return m_answer; }

private:
    void pulse(SerialChannel &channel);
    bool probeDC40(SerialChannel &channel);
    bool probeDC50(SerialChannel &channel);
    bool probeCasio(SerialChannel &channel);
    SerialStatus readCheckedPackets(SerialChannel &channel, int count, QByteArray *data);
    SerialStatus dc50Exchange(SerialChannel &channel);

    int m_state = Idle;
    int m_portIndex = 0;
    // Two further fields the probe has always had (1 and 4); nothing reads them.
    int m_reserved1 = 1;
    int m_reserved4 = 4;
    std::array<bool, kPortCount> m_usable;
    ProbeTimings m_timings;
    QString m_lastError;
    QByteArray m_answer;
};

} // namespace lumora
