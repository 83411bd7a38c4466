#include "print/printdialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lumora {

CMNPrintDlg::CMNPrintDlg(QPrinter *printer, QWidget *parent) : QPrintDialog(printer, parent)
{
    setObjectName(QStringLiteral("printDialog"));
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("pageLayoutPage"));
    m_page->setWindowTitle(tr("Page Layout"));
    auto *group = new QGroupBox(tr("Page Layout"), m_page);
    auto *choices = new QVBoxLayout;
    m_buttons = new QButtonGroup(this);
    static const char *const texts[kPageLayoutCount] = {
        QT_TR_NOOP("&Small Pictures"),
        QT_TR_NOOP("&Medium Pictures"),
        QT_TR_NOOP("&Large Pictures"),
        QT_TR_NOOP("&Full Page (no captions)"),
    };
    for (int i = 0; i < kPageLayoutCount; ++i) {
        auto *button = new QRadioButton(tr(texts[i]), group);
        button->setObjectName(QStringLiteral("layout%1").arg(kFirstLayoutButton + i));
        m_buttons->addButton(button, i);
        choices->addWidget(button);
    }
    choices->addStretch(1);
    m_picture = new QLabel(group);
    m_picture->setObjectName(QStringLiteral("layoutPicture%1").arg(kLayoutPicture));
    m_picture->setAlignment(Qt::AlignCenter);
    auto *row = new QHBoxLayout(group);
    row->addLayout(choices, 1);
    row->addWidget(m_picture);
    auto *outer = new QVBoxLayout(m_page);
    outer->addWidget(group);
    outer->addStretch(1);
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int id) {
        m_layout = pageLayoutOf(id);
        showLayout();
    });
    setOptionTabs({m_page});
    showLayout();
}

QString CMNPrintDlg::layoutPictureResource(PageLayout layout)
{
    return QStringLiteral(":/print/layout-%1.png").arg(int(layout));
}

QRadioButton *CMNPrintDlg::layoutButton(PageLayout layout) const
{
    return qobject_cast<QRadioButton *>(m_buttons->button(int(layout)));
}

void CMNPrintDlg::setPageLayout(PageLayout layout)
{
    m_layout = layout;
    if (!m_album && m_layout < PageLayout::Large)
        m_layout = PageLayout::Large;
    showLayout();
}

void CMNPrintDlg::setAlbumFlag(bool album)
{
    m_album = album;
    if (!m_album && m_layout < PageLayout::Large)
        m_layout = PageLayout::Large;
    applyAlbumFlag();
    showLayout();
}

void CMNPrintDlg::showEvent(QShowEvent *event)
{
    applyAlbumFlag();
    showLayout();
    QPrintDialog::showEvent(event);
}

void CMNPrintDlg::applyAlbumFlag()
{
    layoutButton(PageLayout::Small)->setEnabled(m_album);
    layoutButton(PageLayout::Medium)->setEnabled(m_album);
}

void CMNPrintDlg::showLayout()
{
    if (QAbstractButton *button = m_buttons->button(int(m_layout)))
        button->setChecked(true);
    QPixmap picture(layoutPictureResource(m_layout));
    // The pictures are drawn at twice the size they are shown at.
    picture.setDevicePixelRatio(2.0);
    m_picture->setPixmap(picture);
    const QSize shown = picture.isNull() ? QSize() : picture.deviceIndependentSize().toSize();
    m_picture->setMinimumSize(std::max(shown.width(), kPictureMinWidth),
                              std::max(shown.height(), kPictureMinHeight));
}

} // namespace lumora
