#include "imaging/usermessage.h"

#include "platform/stringtable.h"

#include <algorithm>
#include <new>

namespace lumora {

namespace {

UserMessage *g_free = nullptr;    // free list
UserMessage *g_waiting = nullptr; // queue, newest first
int g_waitingCount = 0;
int g_freeCount = 0;
bool g_initialized = false;
bool g_showing = false;
UserMessage::Presenter g_presenter;
// The hold of this thread's messages, when one is active.
thread_local UserMessage::Hold *t_hold = nullptr;

// Working texts reserved at start so that flushing needs no fresh room for ordinary messages.
QString &combinedText()
{
    static QString s;
    return s;
}

int copyInto(char16_t *dest, const QString &src)
{
    const int n = std::min<int>(src.size(), UserMessage::TextRoom);
    std::copy_n(reinterpret_cast<const char16_t *>(src.utf16()), n, dest);
    return n;
}

// Without a window system nothing can be shown; a program's frame installs its message box and
// a tool its own presenter.
void silentPresenter(const QString &, Severity, int) {}

UserMessage::Presenter &defaultPresenter()
{
    static UserMessage::Presenter presenter = silentPresenter;
    return presenter;
}

} // namespace

void UserMessage::initialize()
{
    if (g_initialized)
        return;
    g_initialized = true;
    for (int i = 0; i < InitialFree; ++i) {
        auto *m = new UserMessage;
        release(m);
    }
    combinedText().reserve(CombinedRoom);
}

UserMessage *UserMessage::acquire()
{
    if (t_hold) {
        // The free list is the user-interface thread's; a held message brings its own room.
        UserMessage *m = new (std::nothrow) UserMessage;
        if (m)
            m->m_next = nullptr;
        return m;
    }
    if (!g_initialized)
        initialize();
    UserMessage *m = g_free;
    if (m) {
        g_free = m->m_next;
        --g_freeCount;
    } else {
        m = new (std::nothrow) UserMessage;
    }
    if (m)
        m->m_next = nullptr;
    return m;
}

void UserMessage::release(UserMessage *m)
{
    if (!m)
        return;
    m->m_next = g_free;
    g_free = m;
    ++g_freeCount;
}

void UserMessage::reset(int id, const QString &text, Severity severity)
{
    m_id = id;
    m_severity = severity;
    m_textLength = id == 0 ? copyInto(m_text, text) : 0;
    m_argumentCount = 0;
}

UserMessage *UserMessage::build(int id, const QString &text, Severity severity)
{
    UserMessage *m = acquire();
    if (m)
        m->reset(id, text, severity);
    return m;
}

void UserMessage::addArgument(UserMessage *m, qint64 value, int kind)
{
    if (!m || m->m_argumentCount >= MaxArguments)
        return;
    Argument &a = m->m_arguments[m->m_argumentCount++];
    a.kind = kind;
    a.integer = value;
    a.textLength = 0;
}

void UserMessage::addArgument(UserMessage *m, double value)
{
    if (!m || m->m_argumentCount >= MaxArguments)
        return;
    Argument &a = m->m_arguments[m->m_argumentCount++];
    a.kind = ArgDouble;
    a.real = value;
    a.textLength = 0;
}

void UserMessage::addArgument(UserMessage *m, const QString &text)
{
    if (!m || m->m_argumentCount >= MaxArguments)
        return;
    Argument &a = m->m_arguments[m->m_argumentCount++];
    a.kind = ArgText;
    a.textLength = copyInto(a.text, text);
}

void UserMessage::queue(UserMessage *m)
{
    if (!m)
        return;
    if (t_hold) {
        t_hold->take(m);
        return;
    }
    if (g_waitingCount >= MaxQueued) {
        release(m); // the queue is full: the newest message is dropped
        return;
    }
    m->m_next = g_waiting;
    g_waiting = m;
    ++g_waitingCount;
}

void UserMessage::post(int id, Severity severity)
{
    queue(build(id, QString(), severity));
}

void UserMessage::post(const QString &text, Severity severity)
{
    queue(build(0, text, severity));
}

void UserMessage::post(int id, const QString &argument, Severity severity)
{
    UserMessage *m = build(id, QString(), severity);
    addArgument(m, argument);
    queue(m);
}

void UserMessage::post(int id, int argument, Severity severity)
{
    UserMessage *m = build(id, QString(), severity);
    addArgument(m, qint64(argument), ArgInt);
    queue(m);
}

QString UserMessage::argumentText(const Argument &a)
{
    switch (a.kind) {
    case ArgChar:
        return QString(QChar(char16_t(a.integer)));
    case ArgInt:
        return QString::number(int(a.integer));
    case ArgUInt:
        return QString::number(uint(a.integer));
    case ArgLong:
        return QString::number(qint32(a.integer));
    case ArgULong:
        return QString::number(quint32(a.integer));
    case ArgDouble:
        return QString::asprintf("%f", a.real);
    case ArgText:
        return QString::fromUtf16(a.text, a.textLength);
    case ArgStringId:
        return StringTable::load(int(a.integer));
    default:
        return QString();
    }
}

QString UserMessage::formattedText() const
{
    const QString source =
        m_id != 0 ? StringTable::load(m_id) : QString::fromUtf16(m_text, m_textLength);
    QString args[MaxArguments];
    for (int i = 0; i < m_argumentCount; ++i)
        args[i] = argumentText(m_arguments[i]);
    QString out;
    out.reserve(source.size() + 64);
    for (int i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == QLatin1Char('%') && i + 1 < source.size() && source[i + 1] >= QLatin1Char('1') &&
            source[i + 1] <= QLatin1Char('5')) {
            out += args[source[i + 1].unicode() - '1'];
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

void UserMessage::flush()
{
    if (!g_waiting || g_showing)
        return;
    UserMessage *taken = g_waiting;
    g_waiting = nullptr;
    g_waitingCount = 0;

    QString &combined = combinedText();
    combined.clear();
    Severity severity = Severity::None;
    int helpContext = 0;
    bool first = true;
    while (taken) {
        UserMessage *m = taken;
        taken = m->m_next;
        if (!first) {
            if (!combined.endsWith(QLatin1Char('\n')))
                combined += QLatin1Char('\n');
            combined += QLatin1Char('\n');
        }
        first = false;
        combined += m->formattedText();
        if (m->m_severity >= Severity::Information && m->m_severity <= Severity::Error)
            severity = std::max(severity, m->m_severity);
        if (helpContext == 0 && m->m_id != 0)
            helpContext = m->m_id;
        release(m);
    }

    const QString text = combined;
    g_showing = true;
    if (g_presenter)
        g_presenter(text, severity, helpContext);
    else
        defaultPresenter()(text, severity, helpContext);
    g_showing = false;
    // Messages queued while the box was open get their own box.
    if (g_waiting)
        flush();
}

int UserMessage::waitingCount()
{
    return g_waitingCount;
}

int UserMessage::freeCount()
{
    return g_freeCount;
}

UserMessage::Hold::~Hold()
{
    while (m_first) {
        UserMessage *m = m_first;
        m_first = m->m_next;
        delete m;
    }
}

void UserMessage::Hold::take(UserMessage *m)
{
    // No more than the queue could show; the newest are dropped, as the queue drops them.
    if (m_count >= MaxQueued) {
        delete m;
        return;
    }
    m->m_next = nullptr;
    if (m_last)
        m_last->m_next = m;
    else
        m_first = m;
    m_last = m;
    ++m_count;
}

void UserMessage::Hold::queueHeld()
{
    UserMessage *m = m_first;
    m_first = m_last = nullptr;
    m_count = 0;
    while (m) {
        UserMessage *next = m->m_next;
        m->m_next = nullptr;
        queue(m);
        m = next;
    }
}

UserMessage::Hold::Scope::Scope(Hold &hold) : m_previous(t_hold)
{
    t_hold = &hold;
}

UserMessage::Hold::Scope::~Scope()
{
    t_hold = m_previous;
}

void UserMessage::setPresenter(Presenter presenter)
{
    g_presenter = std::move(presenter);
}

void UserMessage::setDefaultPresenter(Presenter presenter)
{
    defaultPresenter() = presenter ? std::move(presenter) : Presenter(silentPresenter);
}

void UserMessage::resetPresenter()
{
    g_presenter = nullptr;
}

} // namespace lumora
