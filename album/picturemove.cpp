#include "album/picturemove.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPointer>
#include <QSysInfo>
#include <QUuid>

namespace lumora {

namespace {

constexpr const char *kObjectPath = "/PictureMove";
constexpr const char *kInterface = "org.vantre.Lumora.PictureMove";
// Drags that ended as moves and wait for their targets; the oldest give way. A target that
// answers after that leaves the picture in both albums, never in none.
constexpr size_t kMostWaiting = 32;

} // namespace

QString pictureMoveMimeType()
{
    return QStringLiteral("application/x-lumora-picture-move");
}

QString databaseIdentity(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString thisMachine()
{
    const QByteArray id = QSysInfo::machineUniqueId();
    return id.isEmpty() ? QSysInfo::machineHostName() : QString::fromLatin1(id);
}

QByteArray encodePictureMoveNote(const PictureMoveNote &note)
{
    QJsonObject object;
    object.insert(QStringLiteral("machine"), note.machine);
    object.insert(QStringLiteral("database"), note.database);
    object.insert(QStringLiteral("service"), note.service);
    object.insert(QStringLiteral("token"), note.token);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PictureMoveNote> decodePictureMoveNote(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    PictureMoveNote note;
    note.machine = object.value(QStringLiteral("machine")).toString();
    note.database = object.value(QStringLiteral("database")).toString();
    note.service = object.value(QStringLiteral("service")).toString();
    note.token = object.value(QStringLiteral("token")).toString();
    if (note.database.isEmpty() || note.token.isEmpty())
        return std::nullopt;
    return note;
}

std::optional<PictureMoveNote> pictureMoveNoteFrom(const QMimeData *data)
{
    if (!data || !data->hasFormat(pictureMoveMimeType()))
        return std::nullopt;
    return decodePictureMoveNote(data->data(pictureMoveMimeType()));
}

void noteDatabaseOf(QMimeData *data, const QString &databasePath)
{
    PictureMoveNote note;
    note.machine = thisMachine();
    note.database = databaseIdentity(databasePath);
    note.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    data->setData(pictureMoveMimeType(), encodePictureMoveNote(note));
}

bool namesPicturesOf(const QMimeData *data, const QString &databasePath)
{
    if (!data || !data->hasFormat(pictureMoveMimeType()))
        return true;
    // A note that cannot be read comes from a source that means another database than ours
    // as much as this one: nothing is read by its identifiers.
    const std::optional<PictureMoveNote> note = pictureMoveNoteFrom(data);
    return note && note->machine == thisMachine() &&
           note->database == databaseIdentity(databasePath);
}

PictureMoves &PictureMoves::instance()
{
    // Goes with the application.
    static QPointer<PictureMoves> moves;
    if (!moves) {
        moves = new PictureMoves;
        moves->setParent(QCoreApplication::instance());
    }
    return *moves;
}

void PictureMoves::exportOnBus()
{
    if (m_exported)
        return;
    m_exported = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.registerObject(QString::fromLatin1(kObjectPath), this,
                                                QDBusConnection::ExportScriptableSlots))
        m_service = bus.baseService();
}

QString PictureMoves::offer(QMimeData *data, const QString &databasePath,
                            std::function<void()> remove)
{
    exportOnBus();
    PictureMoveNote note;
    note.machine = thisMachine();
    note.database = databaseIdentity(databasePath);
    note.service = m_service;
    note.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    data->setData(pictureMoveMimeType(), encodePictureMoveNote(note));

    while (m_pending.size() >= kMostWaiting) {
        auto oldest = m_pending.begin();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->second.serial < oldest->second.serial)
                oldest = it;
        }
        m_pending.erase(oldest);
    }
    Pending pending;
    pending.serial = ++m_serial;
    pending.remove = std::move(remove);
    m_pending.emplace(note.token, std::move(pending));
    return note.token;
}

void PictureMoves::dragEnded(const QString &token, Qt::DropAction action)
{
    const auto it = m_pending.find(token);
    if (it == m_pending.end())
        return;
    if (action != Qt::MoveAction) {
        m_pending.erase(it);
        return;
    }
    it->second.ended = true;
    if (it->second.committed)
        complete(token);
}

bool PictureMoves::isWaiting(const QString &token) const
{
    return m_pending.count(token) > 0;
}

void PictureMoves::copyCommitted(const PictureMoveNote &note)
{
    PictureMoves &moves = instance();
    if (moves.isWaiting(note.token)) {
        moves.Committed(note.token);
        return;
    }
    if (note.service.isEmpty() || note.service == moves.m_service)
        return;
    // No answer is awaited: the source acts on it when it can, and if it has gone, its picture
    // stays where it was.
    QDBusMessage call = QDBusMessage::createMethodCall(
        note.service, QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
        QStringLiteral("Committed"));
    call << note.token;
    call.setAutoStartService(false);
    QDBusConnection::sessionBus().send(call);
}

void PictureMoves::Committed(const QString &token)
{
    const auto it = m_pending.find(token);
    if (it == m_pending.end())
        return;
    it->second.committed = true;
    if (it->second.ended)
        complete(token);
}

void PictureMoves::complete(const QString &token)
{
    const auto it = m_pending.find(token);
    if (it == m_pending.end())
        return;
    const std::function<void()> remove = std::move(it->second.remove);
    m_pending.erase(it);
    if (remove)
        remove();
}

} // namespace lumora
