#pragma once

// "Search for Pictures" (dialog 10001), shared by the album window and the library, and its
// "Add pictures to:" group, which the Internet search and the Load Pictures dialogs use too.

#include "acquire/filesearch.h"

#include <QDialog>
#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumora {

// "Add pictures to:": "&Existing album:" with the list of album names, or "&New album named:"
// with a name field. When the album may not be chosen, the choice is fixed to the given album
// and all four controls are disabled.
class AlbumChoiceGroup : public QGroupBox
{
    Q_OBJECT
public:
    static constexpr int kExistingId = 10010;
    static constexpr int kAlbumListId = 10007;
    static constexpr int kNewId = 10008;
    static constexpr int kNewNameId = 10009;

    // albumName: the album proposed (selected in the list, or the new album's name when
    // newAlbum is set).
    AlbumChoiceGroup(QWidget *parent, const QString &albumName, bool chooseAlbum,
                     const QStringList &albumNames, bool newAlbum);

    bool newAlbumChosen() const;
    // The chosen kind's name, without surrounding blanks.
    QString albumName() const;
    // False when the chosen kind's name is empty: message 16011 is shown and the focus goes to
    // the empty field.
    bool validate();

    QRadioButton *existingButton() const { return m_existing; }
    QRadioButton *newButton() const { return m_new; }
    QComboBox *albumList() const { return m_list; }
    QLineEdit *newAlbumName() const { return m_newName; }

private:
    void updateEnabled();

    bool m_chooseAlbum = true;
    QRadioButton *m_existing = nullptr;
    QRadioButton *m_new = nullptr;
    QComboBox *m_list = nullptr;
    QLineEdit *m_newName = nullptr;
};

class SearchPicturesDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 10001;
    static constexpr int kLookInId = 10001;
    static constexpr int kBrowseId = 10002;
    static constexpr int kIncludeSubfoldersId = 10003;
    static constexpr int kStoreCopiesId = 10017;
    static constexpr int kStoreThumbnailsId = 10018;

    // The system's folder browser, started at a folder; empty when the user cancelled.
    using FolderBrowser = std::function<QString(QWidget *parent, const QString &start)>;

    // Shows the request's values; "&Start Search" writes folder, include subfolders, refer to
    // files, store thumbnails, the album name and the new-album choice back into the given
    // places (request and albumName must outlive the dialog; newAlbum may be null).
    SearchPicturesDialog(QWidget *parent, FileSearchRequest *request, QString *albumName,
                         bool chooseAlbum, const QStringList &albumNames, bool *newAlbum);

    // Replaces the folder browser of every dialog made afterwards (tests); empty: the default.
    static void setFolderBrowser(FolderBrowser browser);

    QLineEdit *lookIn() const { return m_lookIn; }
    QPushButton *browseButton() const { return m_browse; }
    QCheckBox *includeSubfolders() const { return m_subfolders; }
    QCheckBox *storeCopies() const { return m_copies; }
    QCheckBox *storeThumbnails() const { return m_thumbnails; }
    AlbumChoiceGroup *albumChoice() const { return m_albumChoice; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void accept() override;

private:
    void browse();

    FileSearchRequest *m_request;
    QString *m_albumName;
    bool *m_newAlbum;
    QLineEdit *m_lookIn = nullptr;
    QPushButton *m_browse = nullptr;
    QCheckBox *m_subfolders = nullptr;
    QCheckBox *m_copies = nullptr;
    QCheckBox *m_thumbnails = nullptr;
    AlbumChoiceGroup *m_albumChoice = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace lumora
