#pragma once

// What the user sees of a file search: the progress window "Searching for pictures" with
// Stop and its animation, and the Load Picture question. User-interface thread only.

#include "acquire/filesearch.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace lumora {

class ProgressDialog;

class FileSearchWindow : public FileSearchFeedback
{
public:
    static constexpr int kProgressAnimation = 10008;

    // owner: the window the progress window belongs to (disabled while the search runs); it
    // may go away while events are handled.
    explicit FileSearchWindow(QWidget *owner);
    ~FileSearchWindow() override;

    static std::unique_ptr<FileSearchFeedback> forWindow(QWidget *owner);

    void begin() override;
    void setText(const QString &text) override;
    bool stopRequested() override;
    bool stopPressed() const override;
    void setStopHandler(std::function<void()> handler) override;
    void end() override;
    LoadPictureAnswer ask(const QImage &preview) override;
    QWidget *owner() const override;

    // The progress window while the search runs.
    ProgressDialog *progressDialog() const;

private:
    QPointer<QWidget> m_owner;
    // Owned; a child of the owner window.
    QPointer<ProgressDialog> m_progress;
    std::function<void()> m_onStop;
};

} // namespace lumora
