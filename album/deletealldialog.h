#pragma once

#include <QDialog>

class QRadioButton;

namespace lumora {

// "Delete All Pictures" (dialog 132): move every picture to "Deleted Pictures", or delete them.
// Yes accepts, No rejects. In "Deleted Pictures" itself only deleting can be chosen.
class DeleteAllDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 132;

    explicit DeleteAllDialog(bool inDeletedAlbum, QWidget *parent = nullptr);

    // The first choice: keep the pictures in "Deleted Pictures".
    bool moveChosen() const;
    QRadioButton *moveButton() const { return m_move; }
    QRadioButton *deleteButton() const { return m_delete; }

private:
    QRadioButton *m_move = nullptr;
    QRadioButton *m_delete = nullptr;
};

} // namespace lumora
