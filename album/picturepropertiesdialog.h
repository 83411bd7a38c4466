#pragma once

// "Picture Info" (dialog 10002): a picture's name and notes to change, its source and date to
// read. Thin: the command writes what it returns.

#include "store/picinfoset.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lumora {

class CPicturePropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 10002;
    static constexpr int kNameLength = 50;
    static constexpr int kNotesLength = 255;

    explicit CPicturePropertiesDialog(const PictureRecord &record, QWidget *parent = nullptr);

    QString name() const;
    QString notes() const;

    QLineEdit *nameEdit() const { return m_name; }        // 10011
    QPlainTextEdit *notesEdit() const { return m_notes; } // 10012
    QLineEdit *sourceField() const { return m_source; }   // 10013
    QLineEdit *dateField() const { return m_date; }       // 10014
    QPushButton *saveButton() const { return m_save; }

private:
    void limitNotes();

    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QLineEdit *m_source = nullptr;
    QLineEdit *m_date = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace lumora
