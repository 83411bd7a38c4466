#pragma once

#include <QString>

#include <functional>

namespace lumora {

// How a message is shown (its icon); a box takes the highest severity of its messages.
enum class Severity : int
{
    None = 0,
    Information = 1,
    Warning = 2,
    Error = 3,
};

enum ArgumentKind : int
{
    ArgChar = 1,
    ArgInt = 2,
    ArgUInt = 3,
    ArgLong = 4,
    ArgULong = 5,
    ArgDouble = 6,
    ArgText = 7,
    ArgStringId = 8,
};

// A message for the user: a string-table entry (or a literal text) with up to five typed
// arguments. Messages are queued while an event is handled and shown together afterwards in
// one box. All storage a message needs lives inside it, and a few are made at start-up, so
// errors can still be reported when memory has run out.
class UserMessage
{
public:
    static constexpr int MaxQueued = 8;
    static constexpr int InitialFree = 4;
    static constexpr int MaxArguments = 5;
    static constexpr int TextRoom = 256;
    static constexpr int CombinedRoom = 1024;

    // Makes the free list and the working texts; safe to call more than once.
    static void initialize();

    static void post(int id, Severity severity);
    static void post(const QString &text, Severity severity);
    static void post(int id, const QString &argument, Severity severity);
    static void post(int id, int argument, Severity severity);

    // Build a message with arguments, then Queue it. `text` is used when id is 0.
    // Returns nullptr only when no message object can be had at all.
    static UserMessage *build(int id, const QString &text, Severity severity);
    // Kinds 1-5 and 8 (character code, integers, string-table number); an unknown kind
    // formats as an empty text. Ignored once five arguments are present.
    static void addArgument(UserMessage *message, qint64 value, int kind);
    static void addArgument(UserMessage *message, double value);        // kind 6
    static void addArgument(UserMessage *message, const QString &text); // kind 7
    static void queue(UserMessage *message);

    // Shows every waiting message in one box; nothing when none waits.
    static void flush();

    static int waitingCount();
    static int freeCount();

    // Where flush() shows its box. Tests replace it to see what the user would see;
    // resetPresenter() goes back to the default one.
    using Presenter = std::function<void(const QString &text, Severity severity, int helpContext)>;
    static void setPresenter(Presenter presenter);
    static void resetPresenter();
    // The default presenter: none (this layer has no windows) until a program's frame installs
    // its message box. An empty function removes it again.
    static void setDefaultPresenter(Presenter presenter);

    // What a worker thread posts while a Hold is active on it is kept in the hold instead of the
    // queue (the queue and its free list belong to the user-interface thread); queueHeld(),
    // called there, queues it in the order posted. Messages never queued are dropped with the
    // hold.
    class Hold
    {
    public:
        Hold() = default;
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

        // While a scope lives, the messages its thread posts go into the hold.
        class Scope
        {
        public:
            explicit Scope(Hold &hold);
            ~Scope();
            Scope(const Scope &) = delete;
            Scope &operator=(const Scope &) = delete;

        private:
            Hold *m_previous;
        };

        void queueHeld();
        int count() const { return m_count; }

    private:
        friend class UserMessage;
        void take(UserMessage *message);

        UserMessage *m_first = nullptr; // oldest first
        UserMessage *m_last = nullptr;
        int m_count = 0;
    };

    // The text this message shows: its source with %1..%5 replaced by the arguments.
    QString formattedText() const;
    int id() const { return m_id; }
    Severity severity() const { return m_severity; }

private:
    struct Argument
    {
        int kind = 0;
        qint64 integer = 0;
        double real = 0.0;
        int textLength = 0;
        char16_t text[TextRoom];
    };

    UserMessage() = default;
    void reset(int id, const QString &text, Severity severity);
    static UserMessage *acquire();
    static void release(UserMessage *m);
    static QString argumentText(const Argument &a);

    int m_id = 0;
    Severity m_severity = Severity::None;
    int m_textLength = 0;
    char16_t m_text[TextRoom];
    int m_argumentCount = 0;
    Argument m_arguments[MaxArguments];
    UserMessage *m_next = nullptr;
};

} // namespace lumora
