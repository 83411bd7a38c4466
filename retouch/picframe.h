#pragma once

// The editor's window: the File, Edit, Image and View menus over one CPicView, the status bar
// with the scale text, and the dialogs of the commands. Its title follows the document's.
// It keeps the printer its prints go to (what Print Setup changed).

#include "app/framewindow.h"
#include "retouch/commands.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPrinter;

namespace lumora {

class CPicDoc;
class CPicView;

class CPicFrame : public FrameWindow
{
    Q_OBJECT
public:
    // The window owns its document.
    explicit CPicFrame(std::unique_ptr<CPicDoc> document, QWidget *parent = nullptr);
    ~CPicFrame() override;

    // A window with a new, empty document; with a path, that image file is opened.
    static std::unique_ptr<CPicFrame> create(const QStringList &arguments = {});

    CPicDoc *document() const { return m_document.get(); }
    CPicView *view() const { return m_view; }
    QMenu *imageMenu() const { return m_image; }
    QMenu *contextMenu() const { return m_popup; }
    QLabel *scalePane() const { return m_scale; }
    // The printer of this window's prints; made on first use.
    QPrinter *printer();

    QAction *command(retouch::Command command) const;
    // Brings the enabled states and the Undo text up to date, then triggers the command when it
    // is enabled; true when it ran.
    bool runCommand(retouch::Command command);
    void updateCommands();

    // Replaces the question of Revert (tests answer it); empty: the message box.
    using Question = std::function<bool(const QString &text)>;
    static void setQuestion(Question question);
    // Replaces the Save As dialog (tests): fills path, format, bits and quality; false = Cancel.
    using SaveAsChooser =
        std::function<bool(QString &path, int &format, int &bitsPerPixel, int &quality)>;
    static void setSaveAsChooser(SaveAsChooser chooser);

signals:
    // The window's close was accepted; it is hidden next.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QAction *addCommand(QMenu *menu, retouch::Command id, const QString &text,
                        const QKeySequence &keys = {});
    void buildMenus();
    void handle(retouch::Command id);
    void openFile();
    void saveAs();
    void revert();
    void sendMail();
    void showProperties();
    void resizePicture();
    void cropPicture();
    void byExample(bool effects);

    std::unique_ptr<CPicDoc> m_document;
    CPicView *m_view = nullptr;
    QMenu *m_edit = nullptr;
    QMenu *m_image = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_popup = nullptr;
    QLabel *m_scale = nullptr;
    std::map<retouch::Command, QPointer<QAction>> m_commands;
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace lumora
