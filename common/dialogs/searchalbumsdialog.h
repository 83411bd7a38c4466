#pragma once

// "Search in Albums" (dialog 10033), shared by the library and the album window: the keywords,
// whether any or all of them must match, and all albums or one album by name. User-interface
// thread only.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumora {

class SearchAlbumsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 10033;
    static constexpr int kKeywordsId = 10020;
    static constexpr int kAnyId = 10021;
    static constexpr int kAllId = 10022;
    static constexpr int kOnlyAlbumId = 10046;
    static constexpr int kAllAlbumsId = 10047;
    static constexpr int kAlbumListId = 10007;

    // albumNames: the albums in shelf order; preselected: the album offered under "Only the
    // album" (empty: all albums are searched at first).
    SearchAlbumsDialog(QWidget *parent, const QStringList &albumNames,
                       const QString &preselected = {});

    QString keywords() const;
    bool matchAll() const;
    // The album chosen under "Only the album", empty when all albums are searched.
    QString albumName() const;

    QLineEdit *keywordsEdit() const { return m_keywords; }
    QRadioButton *anyButton() const { return m_any; }
    QRadioButton *allButton() const { return m_all; }
    QRadioButton *allAlbumsButton() const { return m_allAlbums; }
    QRadioButton *onlyAlbumButton() const { return m_onlyAlbum; }
    QComboBox *albumList() const { return m_albums; }
    QPushButton *startButton() const { return m_start; }

public slots:
    // Empty keywords: message 16013; "Only the album" without a name: 16011. The focus goes to
    // the field concerned and the dialog stays.
    void accept() override;

private:
    QLineEdit *m_keywords = nullptr;
    QRadioButton *m_any = nullptr;
    QRadioButton *m_all = nullptr;
    QRadioButton *m_allAlbums = nullptr;
    QRadioButton *m_onlyAlbum = nullptr;
    QComboBox *m_albums = nullptr;
    QPushButton *m_start = nullptr;
};

} // namespace lumora
