#pragma once

// The Load Picture question (dialog 177) that the file search asks about each picture.
// User-interface thread only.

#include "acquire/filesearch.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;

namespace lumora {

// "Do you want to load this picture into the album?" with the picture and "&Yes", "Yes to
// &All", "&No", "&Quit". With rotation, the buttons "Rotate clockwise" and "Rotate
// counter-clockwise" turn the shown picture and rotation() tells the angle chosen. Closing the
// window answers "&Quit".
class LoadPictureDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 177;
    // The longest side of the picture as shown.
    static constexpr int kPreviewSize = kLoadPicturePreviewSize;

    LoadPictureDialog(QWidget *parent, const QString &caption, const QImage &picture,
                      bool offerRotation = false);

    LoadPictureAnswer answer() const { return m_answer; }
    // Degrees clockwise: 0, 90, 180 or 270.
    int rotation() const { return m_rotation; }
    // Runs the dialog and returns the button chosen.
    LoadPictureAnswer ask();

    QPushButton *button(LoadPictureAnswer answer) const;
    QPushButton *rotateClockwiseButton() const { return m_rotateRight; }
    QPushButton *rotateCounterClockwiseButton() const { return m_rotateLeft; }

public slots:
    // Escape and the window's close box answer "&Quit".
    void reject() override;

private:
    void choose(LoadPictureAnswer answer);
    void turn(int degrees);
    void showPicture();

    QImage m_picture;
    QLabel *m_view = nullptr;
    QPushButton *m_buttons[4] = {};
    QPushButton *m_rotateRight = nullptr;
    QPushButton *m_rotateLeft = nullptr;
    LoadPictureAnswer m_answer = LoadPictureAnswer::Quit;
    int m_rotation = 0;
};

// The file search's question: the file's picture (decoded with loadPicturePreview()) in dialog
// 177 titled "Load Picture".
LoadPictureAnswer askLoadPicture(const QImage &preview, QWidget *owner);

} // namespace lumora
