#include "dialogs/filesearchwindow.h"

#include "app/progressdialog.h"
#include "dialogs/loadpicturedialog.h"
#include "platform/stringtable.h"

namespace lumora {

FileSearchWindow::FileSearchWindow(QWidget *owner) : m_owner(owner) {}

FileSearchWindow::~FileSearchWindow()
{
    delete m_progress.data();
}

std::unique_ptr<FileSearchFeedback> FileSearchWindow::forWindow(QWidget *owner)
{
    return std::make_unique<FileSearchWindow>(owner);
}

QWidget *FileSearchWindow::owner() const
{
    return m_owner;
}

ProgressDialog *FileSearchWindow::progressDialog() const
{
    return m_progress;
}

void FileSearchWindow::begin()
{
    delete m_progress.data();
    m_progress = new ProgressDialog(m_owner, str(16046), kProgressAnimation);
    QObject::connect(m_progress, &ProgressDialog::stopPressed, m_progress, [this] {
        if (m_onStop)
            m_onStop();
    });
}

void FileSearchWindow::setText(const QString &text)
{
    if (m_progress)
        m_progress->setText(text);
}

bool FileSearchWindow::stopRequested()
{
    return m_progress && m_progress->checkCancelButton();
}

bool FileSearchWindow::stopPressed() const
{
    return m_progress && m_progress->isCancelled();
}

void FileSearchWindow::setStopHandler(std::function<void()> handler)
{
    m_onStop = std::move(handler);
}

void FileSearchWindow::end()
{
    if (m_progress) {
        m_progress->finish();
        delete m_progress.data();
    }
}

LoadPictureAnswer FileSearchWindow::ask(const QImage &preview)
{
    return askLoadPicture(preview, m_owner);
}

} // namespace lumora
