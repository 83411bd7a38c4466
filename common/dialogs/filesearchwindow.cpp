#include "dialogs/filesearchwindow.h"

#include "app/progressdialog.h"
#include "dialogs/loadpicturedialog.h"
#include "platform/stringtable.h"

namespace lumora {

CFileSearchWindow::CFileSearchWindow(QWidget *owner) : m_owner(owner) {}

CFileSearchWindow::~CFileSearchWindow()
{
    delete m_progress.data();
}

std::unique_ptr<FileSearchFeedback> CFileSearchWindow::forWindow(QWidget *owner)
{
    return std::make_unique<CFileSearchWindow>(owner);
}

QWidget *CFileSearchWindow::owner() const
{
    return m_owner;
}

CProgressDialog *CFileSearchWindow::progressDialog() const
{
    return m_progress;
}

void CFileSearchWindow::begin()
{
    delete m_progress.data();
    m_progress = new CProgressDialog(m_owner, str(16046), kProgressAnimation);
}

void CFileSearchWindow::setText(const QString &text)
{
    if (m_progress)
        m_progress->setText(text);
}

bool CFileSearchWindow::stopRequested()
{
    return m_progress && m_progress->checkCancelButton();
}

void CFileSearchWindow::end()
{
    if (m_progress) {
        m_progress->finish();
        delete m_progress.data();
    }
}

LoadPictureAnswer CFileSearchWindow::ask(const QImage &preview)
{
    return askLoadPicture(preview, m_owner);
}

} // namespace lumora
