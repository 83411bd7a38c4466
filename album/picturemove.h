#pragma once

// Moving a picture to another album window by drag and drop. The source may delete its picture
// only once the target has committed its own copy: on X11, QDrag::exec() returns as soon as the
// drop has been sent, before another program has even read the data, and its result only says
// what the target last offered. So the target tells the source when its copy is stored
// (through the session bus, or directly within one program), and the source deletes only when
// both its drag ended as a move and that word came.
//
// Beside the 52-byte record (whose bytes other programs rely on), a drag carries a note of its
// own type: which database the picture lives in (so that a target on another database never
// reads the record's identifiers in its own) and how to reach the source.
//
// Everything runs on the user-interface thread.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <Qt>

#include <functional>
#include <map>
#include <optional>

class QMimeData;

namespace lumora {

// "application/x-lumora-picture-move"
QString pictureMoveMimeType();

struct PictureMoveNote
{
    QString machine;  // the machine the database file is on
    QString database; // the database file, its canonical path
    QString service;  // the source's bus connection (empty: it cannot be told)
    QString token;    // names this one drag
};

// A database file as notes name it: its canonical path (the absolute one while it is missing).
QString databaseIdentity(const QString &path);
QString thisMachine();

QByteArray encodePictureMoveNote(const PictureMoveNote &note);
std::optional<PictureMoveNote> decodePictureMoveNote(const QByteArray &bytes);
std::optional<PictureMoveNote> pictureMoveNoteFrom(const QMimeData *data);

// Notes on data that is not dragged (the clipboard's) which database its picture lives in; it
// names no source to tell.
void noteDatabaseOf(QMimeData *data, const QString &databasePath);

// True unless the data's note says its picture lives in another database than `databasePath`.
// Data without a note (another program's record) is taken to name pictures of this database.
bool namesPicturesOf(const QMimeData *data, const QString &databasePath);

class PictureMoves : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Lumora.PictureMove")
public:
    static PictureMoves &instance();

    // The source, as a drag starts: puts the note on `data` and remembers the drag. `remove`
    // deletes the picture from its album; it runs at most once, when the move is complete.
    QString offer(QMimeData *data, const QString &databasePath, std::function<void()> remove);
    // The source, once its drag has ended: a drag that did not end as a move is forgotten.
    void dragEnded(const QString &token, Qt::DropAction action);
    bool isWaiting(const QString &token) const;

    // The target, once its copy of a moved picture is committed; `note` came with the drop
    // (read before the copy: the source need not keep the data that long).
    static void copyCommitted(const PictureMoveNote &note);

public slots:
    // Called by the target over the bus.
    Q_SCRIPTABLE void Committed(const QString &token);

private:
    PictureMoves() = default;
    void exportOnBus();
    void complete(const QString &token);

    struct Pending
    {
        quint64 serial = 0;
        std::function<void()> remove;
        bool ended = false;     // the drag is over and ended as a move
        bool committed = false; // the target has its copy
    };
    std::map<QString, Pending> m_pending;
    quint64 m_serial = 0;
    QString m_service;
    bool m_exported = false;
};

} // namespace lumora
