#include "grabber/cameraprobe.h"

#include "grabber/casiocamera.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstring>

namespace lumora {

namespace {

void pause(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

SerialStatus writeByte(SerialChannel &channel, quint8 byte, int baseMs)
{
    return serialWriteBytes(channel, QByteArray(1, char(byte)), baseMs);
}

} // namespace

CameraProbe::CameraProbe()
{
    m_usable.fill(true);
    Q_UNUSED(m_reserved1);
    Q_UNUSED(m_reserved4);
}

bool CameraProbe::isPortUsable(int portNumber) const
{
    return portNumber >= 1 && portNumber <= kPortCount && m_usable[size_t(portNumber - 1)];
}

void CameraProbe::markUnusable(int portNumber)
{
    if (portNumber >= 1 && portNumber <= kPortCount)
        m_usable[size_t(portNumber - 1)] = false;
}

void CameraProbe::pulse(SerialChannel &channel)
{
    serialBreak(channel, true);
    pause(m_timings.breakMs);
    serialBreak(channel, false);
    pause(m_timings.breakGapMs);
    serialBreak(channel, true);
    pause(m_timings.breakMs);
    serialBreak(channel, false);
    pause(m_timings.afterPulseMs);
}

bool CameraProbe::probe(int portNumber, CameraKind kind)
{
    m_lastError.clear();
    m_answer.clear();
    SerialChannel channel;
    if (serialOpen(channel, portNumber) != SerialStatus::Ok) {
        m_lastError = channel.lastError;
        markUnusable(portNumber);
        m_state = PortFailed;
        return false;
    }
    bool found = false;
    switch (kind) {
    case CameraKind::KodakDC40:
        found = probeDC40(channel);
        break;
    case CameraKind::KodakDC50:
        found = probeDC50(channel);
        break;
    case CameraKind::CasioQV10A:
        found = probeCasio(channel);
        break;
    }
    if (!found && m_lastError.isEmpty())
        m_lastError =
            QStringLiteral("no %1 answers on COM%2").arg(cameraKindName(int(kind))).arg(portNumber);
    serialClose(channel);
    return found;
}

SerialStatus CameraProbe::readCheckedPackets(SerialChannel &channel, int count, QByteArray *data)
{
    data->clear();
    while (data->size() < count) {
        const SerialStatus s = serialReadBytes(channel, 16, m_timings.replyMs + 16);
        if (s != SerialStatus::Ok)
            return s;
        quint8 x = 0;
        for (int i = 0; i < 15; ++i)
            x ^= quint8(channel.receive[i]);
        const bool good = x == quint8(channel.receive[15]);
        const QByteArray packet(channel.receive, 15);
        if (writeByte(channel, good ? 0x06 : 0x15, m_timings.replyMs) != SerialStatus::Ok)
            return SerialStatus::Short;
        if (good)
            data->append(packet.left(qMin<qsizetype>(15, count - data->size())));
    }
    return SerialStatus::Ok;
}

bool CameraProbe::probeDC40(SerialChannel &channel)
{
    pulse(channel);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (serialWriteBytes(channel, QByteArrayLiteral("\x1bS"), m_timings.replyMs) !=
            SerialStatus::Ok)
            continue;
        QByteArray answer;
        if (readCheckedPackets(channel, 127, &answer) == SerialStatus::Ok) {
            m_answer = answer;
            return true;
        }
    }
    return false;
}

SerialStatus CameraProbe::dc50Exchange(SerialChannel &channel)
{
    serialPurge(channel, PurgeKind::Both);
    static const char command[8] = {0x7F, 0, 0, 0, 0, 0, 0, 0x1A};
    SerialStatus s = serialWriteBytes(channel, QByteArray(command, 8), 200);
    if (s != SerialStatus::Ok)
        return s;
    s = serialReadBytes(channel, 1, m_timings.dc50Ms);
    if (s != SerialStatus::Ok)
        return s;
    const quint8 reply = quint8(channel.receive[0]);
    if (reply == 0xE1)
        return SerialStatus::PortFailure;
    if (reply == 0x10)
        return SerialStatus::BadRate;
    if (reply != 0xD1)
        return SerialStatus::Short;

    int shortTries = 0;
    int checkTries = 0;
    for (;;) {
        QElapsedTimer timer;
        timer.start();
        int waiting = 0;
        while ((waiting = serialBytesWaiting(channel)) >= 0 && waiting < 257 &&
               timer.elapsed() < m_timings.dc50Ms)
            pause(m_timings.dc50PollMs);
        if (waiting < 0)
            return SerialStatus::PortFailure;
        if (waiting < 257) {
            // Short: take what is there, drain, and ask again.
            if (++shortTries > 5)
                return SerialStatus::Short;
            serialPurge(channel, PurgeKind::Receive);
            writeByte(channel, 0xE3, m_timings.replyMs);
            continue;
        }
        s = serialReadBytes(channel, 257, m_timings.replyMs);
        if (s != SerialStatus::Ok)
            return s;
        quint8 x = 0;
        for (int i = 0; i < 256; ++i)
            x ^= quint8(channel.receive[i]);
        if (x != quint8(channel.receive[256])) {
            if (++checkTries > 3)
                return SerialStatus::ChecksumRetries;
            writeByte(channel, 0xE3, m_timings.replyMs);
            continue;
        }
        m_answer = QByteArray(channel.receive, 113);
        writeByte(channel, 0xD2, m_timings.replyMs);
        break;
    }
    s = serialReadBytes(channel, 1, m_timings.dc50Ms);
    if (s != SerialStatus::Ok)
        return s;
    return channel.receive[0] == 0 ? SerialStatus::Ok : SerialStatus::Short;
}

bool CameraProbe::probeDC50(SerialChannel &channel)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        pulse(channel);
        serialSetRate(channel, 1);
        pause(m_timings.dc50SettleMs);
        if (dc50Exchange(channel) == SerialStatus::Ok)
            return true;
    }
    return false;
}

bool CameraProbe::probeCasio(SerialChannel &channel)
{
    serialSetLineRate(channel, 9600);
    serialSetModemLines(channel, true, true);
    serialPurge(channel, PurgeKind::Both);
    serialSetModemLines(channel, true, false);
    pulse(channel);
    const int base = m_timings.replyMs;
    bool reached = false;
    for (int round = 0; round < 5 && !reached; ++round) {
        bool acked = false;
        for (int attempt = 0; attempt < 5 && !acked; ++attempt) {
            acked = writeByte(channel, 0x05, base) == SerialStatus::Ok &&
                    serialReadBytes(channel, 1, base) == SerialStatus::Ok &&
                    quint8(channel.receive[0]) == 0x06;
        }
        if (!acked)
            return false;
        reached = serialWriteBytes(channel, QByteArrayLiteral("MP"), base) == SerialStatus::Ok &&
                  serialReadBytes(channel, 1, base) == SerialStatus::Ok &&
                  quint8(channel.receive[0]) == 0x62;
    }
    if (!reached)
        return false;
    return writeByte(channel, 0x06, base) == SerialStatus::Ok &&
           serialReadBytes(channel, 1, base) == SerialStatus::Ok;
}

} // namespace lumora
