#pragma once

// The library's own dialogs: New Album (130), Album Info (101), Delete Album (132) and the
// Search in Albums question (178). They are thin: they show values and hand the user's choice
// back; the document makes the change. User-interface thread only.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace lumora {

inline constexpr int kMaxDescriptionLength = 255;
inline constexpr int kMaxAlbumNameInfoLength = 50;

// "New Album": a name (proposed unique) and a description. "&Create Album" asks `nameTaken`;
// for a taken name message 104 is shown, the focus returns to the name and the dialog stays.
class NewAlbumDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 130;
    NewAlbumDialog(QWidget *parent, const QString &proposedName,
                   std::function<bool(const QString &)> nameTaken);

    QString name() const;
    QString description() const;
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *descriptionEdit() const { return m_description; }
    QPushButton *createButton() const { return m_create; }

public slots:
    void accept() override;

private:
    std::function<bool(const QString &)> m_nameTaken;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_description = nullptr;
    QPushButton *m_create = nullptr;
};

// "Album Info": name (at most 50 characters), the number of pictures, the creation date in the
// user's locale, description (at most 255).
class AlbumInfoDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 101;
    AlbumInfoDialog(QWidget *parent, const QString &name, int pictureCount, const QString &date,
                    const QString &description);

    QString name() const;
    QString description() const;
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *descriptionEdit() const { return m_description; }
    QLabel *countLabel() const { return m_count; }
    QLabel *dateLabel() const { return m_date; }
    QPushButton *saveButton() const { return m_save; }

private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_description = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_date = nullptr;
    QPushButton *m_save = nullptr;
};

// "Delete Album": keep the pictures in "Deleted Pictures" (the default) or delete them too.
class DeleteAlbumDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 132;
    DeleteAlbumDialog(QWidget *parent, const QString &albumName);

    bool keepPictures() const;
    QRadioButton *keepButton() const { return m_keep; }
    QRadioButton *deleteButton() const { return m_delete; }
    QPushButton *yesButton() const { return m_yes; }

private:
    QRadioButton *m_keep = nullptr;
    QRadioButton *m_delete = nullptr;
    QPushButton *m_yes = nullptr;
};

// The Search in Albums question after each hit: next, all the rest, or stop. It stays above
// all other windows.
class FoundPictureDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 178;
    enum Answer
    {
        FindNext = 1,
        FindAll = 2,
        StopSearching = 0,
    };
    FoundPictureDialog(QWidget *parent, const QString &pictureName, const QString &albumName);

    QLabel *textLabel() const { return m_text; }

private:
    QLabel *m_text = nullptr;
};

} // namespace lumora
