#pragma once

// Dialog 139 "Resize": the original size, the new width and height (1..32000) and whether the
// proportions are kept (remembered under "Resize"/"KeepAspectRatio").

#include <QDialog>
#include <QSize>

class QCheckBox;
class QLineEdit;

namespace lumora {

class CResizeDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxSide = 32000;

    CResizeDialog(const QSize &original, QWidget *parent = nullptr);

    QSize newSize() const;
    QLineEdit *widthEdit() const { return m_width; }
    QLineEdit *heightEdit() const { return m_height; }
    QCheckBox *keepProportions() const { return m_keep; }

    // OK: both numbers 1..32000 (the range message otherwise), the check box remembered.
    void accept() override;

private:
    void widthEdited(const QString &text);
    void heightEdited(const QString &text);

    QSize m_original;
    QLineEdit *m_width = nullptr;
    QLineEdit *m_height = nullptr;
    QCheckBox *m_keep = nullptr;
    bool m_updating = false;
};

} // namespace lumora
