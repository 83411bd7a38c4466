#pragma once

// CMNPrintDlg: the print dialog that the programs print pictures with. It is the standard print
// dialog with one more options page, "Page Layout": four choices ("Small Pictures", "Medium
// Pictures", "Large Pictures", "Full Page (no captions)") and a picture of the chosen layout.
// The printer, page range and copies are the standard dialog's, kept in its QPrinter.
//
// User-interface thread only.

#include "print/printpages.h"

#include <QPrintDialog>

class QButtonGroup;
class QLabel;
class QRadioButton;

namespace lumora {

class CMNPrintDlg : public QPrintDialog
{
    Q_OBJECT
public:
    // The dialog's numbers: the layout buttons 10048..10051 (object names "layout10048", ...)
    // and the layout picture 10052 ("layoutPicture10052").
    static constexpr int kFirstLayoutButton = 10048;
    static constexpr int kLayoutPicture = 10052;
    // The smallest size of the layout picture (logical pixels).
    static constexpr int kPictureMinWidth = 98;
    static constexpr int kPictureMinHeight = 36;

    explicit CMNPrintDlg(QPrinter *printer, QWidget *parent = nullptr);

    // The chosen layout (initially Medium).
    PageLayout pageLayout() const { return m_layout; }
    void setPageLayout(PageLayout layout);
    // Whole album (the initial state) or one picture: for one picture the layout is at least
    // Large, and "Small Pictures" and "Medium Pictures" cannot be chosen.
    bool albumFlag() const { return m_album; }
    void setAlbumFlag(bool album);

    // The options page and its parts (tests, screenshots).
    QWidget *layoutPage() const { return m_page; }
    QRadioButton *layoutButton(PageLayout layout) const;
    QLabel *layoutPicture() const { return m_picture; }
    // The resource path of a layout's picture.
    static QString layoutPictureResource(PageLayout layout);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyAlbumFlag();
    void showLayout();

    QWidget *m_page = nullptr;
    QButtonGroup *m_buttons = nullptr;
    QLabel *m_picture = nullptr;
    PageLayout m_layout = PageLayout::Medium;
    bool m_album = true;
};

} // namespace lumora
