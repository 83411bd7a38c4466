#pragma once

// CPicDoc: the one picture the editor works on. It holds the current image and the image
// before the last operation (one level of undo that toggles), where the picture came from (a
// picture of the shared database, or an image file) and the facts the properties box shows. It
// loads, applies the Image menu's operations, reverts and saves (back to the database, where it
// also refreshes the thumbnail and tells the controller, or to a file). It needs no window:
// tests drive it headless; views follow its updated() signal.
//
// Printing a single picture needs nothing more of it than image() and properties().name: the
// print step decompresses a copy and lays it out, as the album's print does.
//
// Everything runs on the user-interface thread. Long image operations run on a worker thread
// while the document waits in a local event loop behind the progress window (see runLong());
// while one runs, isBusy() is true and every other operation is refused.

#include "platform/automation.h"
#include "store/picdata.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

#include <QWidget>

namespace lumora {

class PictureSource;
struct StoreOptions;

namespace effects {
struct Progress;
}

// What the properties box shows; kept as one unit so that undo swaps it with the image.
struct PicProperties
{
    QString name;
    bool fromFile = false;
    qint64 storedSize = -1; // -1: not known since the last change
    int width = 0;
    int height = 0;
    int format = 0;
    int bitsPerPixel = 0;
    int quality = 15;
    bool compressed = false;
};

// What loading a picture of the database came to (the bus object turns it into a status).
enum class PicLoadResult
{
    Loaded,
    NoDocument,     // a new document could not be started
    DatabaseFailed, // the database could not be opened or read (reported)
    NoPicture,      // the identifier has no stored picture
    NoImageData,    // the stored picture holds no image data
};

class CPicDoc : public QObject
{
    Q_OBJECT
public:
    // View update hints.
    enum Hint
    {
        HintNewPicture = 1,
        HintRefit = 2,
        HintContent = 3,
        HintSize = 4,
        HintZoom = 5,
    };

    // String-table numbers of the operations' names for undo.
    enum OperationName
    {
        OpAdjust = 1039,
        OpSpecialEffect = 1040,
        OpFlip = 1037,
        OpRotate = 1038,
        OpVignette = 1041,
        OpSphere = 1042,
        OpCylinder = 1043,
        OpInvert = 1045,
        OpResize = 1074,
        OpCrop = 1077,
    };

    explicit CPicDoc(QObject *parent = nullptr);
    ~CPicDoc() override;

    // ---- What the document holds ----
    const CPicData &image() const { return m_image; }
    // The current image holds data (every command but Open needs it).
    bool hasImage() const { return m_image.hasData(); }
    const PicProperties &properties() const { return m_props; }
    const QString &picId() const { return m_picId; }
    const QString &title() const { return m_title; }
    const QString &pathName() const { return m_pathName; }
    const QString &sourcePath() const { return m_sourcePath; }
    int storedKind() const { return m_storedKind; }
    bool isDatabasePicture() const { return m_databasePicture; }
    bool isModified() const { return m_modified; }
    void setModified(bool modified);
    bool isBusy() const { return m_busy; }
    PictureSource *source() const { return m_source.get(); }

    // ---- Loading ----
    // The new-document step: everything dropped, the database closed, titled "(none)".
    bool newDocument();
    // LoadPicture: a new document, the database opened (its own connection), the picture read.
    PicLoadResult loadPicture(const QString &databasePath, const QString &picId);
    // Opens an image file. hint: HintNewPicture when opening, HintSize when reverting. False
    // (after "Unknown image file format") when it cannot be read; the document is then empty
    // and titled "(none)".
    bool openFile(const QString &path, int hint = HintNewPicture);
    // Revert without the question: the file again, or the picture again from the database.
    bool revert();

    // ---- Saving ----
    // Whether Save must ask for a file (the source is read-only, or the format cannot be
    // written at this depth).
    bool saveNeedsFile() const;
    // The Save command once no file needs choosing: back to the source.
    bool save();
    // Writes to the path (the document's save step): another path gets a file; the source path
    // of a file picture is written and read again; that of a database picture writes the
    // picture back (with its thumbnail, in one transaction) and tells the controller.
    bool saveToPath(const QString &path);
    // Save As after its dialog: the document becomes a file picture of that format. A file
    // newly made that could not be written is deleted.
    bool saveAs(const QString &path, int format, int bitsPerPixel, int qualityFactor);
    // The file name Save As proposes: the name cut at # % ; / \ plus the format's extension.
    QString proposedFileName() const;

    // ---- Undo ----
    void prepareUndo(int operationNameId);
    void undo();
    void resetUndo();
    bool canUndo() const { return m_undoImage.hasData(); }
    const QString &undoMenuText() const { return m_undoText; }

    // ---- The Image menu's operations (each: undo prepared, applied, views told, modified) ----
    bool rotate(int degrees); // -90, 90, 180
    bool flip(bool topToBottom);
    bool resizeTo(int width, int height);
    // False and nothing changed (no undo step) for a selection of the whole picture.
    bool crop(const QRect &selection);
    bool vignette();
    bool mapToSphere();
    bool mapToCylinder(int mode);
    bool invert();
    // The example dialogs' result, as one step named Adjust or Special Effect.
    bool applyResult(CPicData &&result, int operationNameId);

    // ---- Copy and properties ----
    bool copyToClipboard();
    // The lines of the properties box.
    QString typeText() const;
    QString sizeText() const;
    static QString groupedNumber(qint64 value);

    // ---- Other programs ----
    void setController(const AutomationObject &controller) { m_controller = controller; }
    const AutomationObject &controller() const { return m_controller; }
    // The main window: the owner of the progress window, receiver of the close request.
    void setMainWindow(QWidget *window);
    QWidget *mainWindow() const { return m_mainWindow; }
    // Close: the window is asked to close; without one the event loop ends.
    void requestClose();

    // Runs an operation on the bitmap of the current image, on a worker thread when the picture
    // is large and a main window is there for the progress window (the bitmap is not touched
    // here meanwhile). Returns the engine's result.
    using BitmapOperation = std::function<int(EngineBitmap *, effects::Progress *)>;
    int runLong(CPicData &picture, const BitmapOperation &operation);
    // Shows the progress window over the owner until finished() answers true, keeping the
    // event loop going. The frame installs one (the document has no widgets of its own); without
    // one, long work runs on the user-interface thread.
    using ProgressRunner = std::function<void(QWidget *owner, effects::Progress &progress,
                                              const std::function<bool()> &finished)>;
    static void setProgressRunner(ProgressRunner runner);
    // Pictures of at least this many pixels are processed behind the progress window.
    static constexpr qint64 kLongWorkPixels = 2'000'000;

    // The temporary file name that stands for the database picture (made once per run).
    static QString temporaryPathName();
    static void removeTemporaryFile();

signals:
    void updated(int hint);
    void titleChanged(const QString &title);
    void modifiedChanged(bool modified);
    // The picture was loaded for a caller: the window should show itself.
    void showRequested();
    // The picture was written back to the database (after the controller was told).
    void savedToDatabase(quint32 crcPicture, quint32 crcThumbnail);

private:
    bool readFromDatabase(PicLoadResult *result);
    bool openFileInto(const QString &path);
    bool writeBackToDatabase();
    void refreshThumbnailAndNotify(quint32 crc0, quint32 crc2);
    bool refreshReferenceThumbnail();
    bool makeThumbnailFor(CPicData &thumbnail) const;
    void setTitle(const QString &title);
    void finishEdit(int hint, bool sizeMayChange);
    bool ensureBitmap();
    void updateSizeFromImage();
    bool closeDatabase();

    CPicData m_image;
    CPicData m_undoImage;
    PicProperties m_props;
    PicProperties m_undoProps;
    QString m_picId;
    std::unique_ptr<PictureSource> m_source;
    QString m_sourcePath;
    QString m_pathName;
    QString m_title;
    int m_storedKind = PicKindEmpty;
    bool m_databasePicture = false;
    bool m_nameRead = false;
    bool m_modified = false;
    bool m_undoIsRedo = false; // the undo image holds the state after the operation
    int m_undoNameId = 0;
    QString m_undoText;
    bool m_undoModified = false;
    bool m_busy = false;
    AutomationObject m_controller;
    QPointer<QWidget> m_mainWindow;
};

} // namespace lumora
