#pragma once

// The open and save dialogs for image files. They only ask: the callers load and save.

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QTimer>

#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSlider;

namespace lumora {

// The square that shows the chosen picture, or two diagonal lines when there is none.
class ImagePreview : public QWidget
{
    Q_OBJECT
public:
    explicit ImagePreview(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    void clearPicture();
    bool hasPicture() const { return !m_picture.isNull(); }
    const QImage &picture() const { return m_picture; }
    // The square's side in device pixels: the size previews are decoded for.
    QSize boxSize() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};

// Decodes previews away from the user-interface thread. Only the newest request counts and
// only its result is shown. A request that comes while others are still arriving in quick
// succession (the arrow key held down) waits until they stop, so scrolling through a folder of
// large photographs decodes none of the pictures passed over. A decode cannot be stopped
// half-way: when the newest request finds an older decode still running, it runs beside it
// (at most MaxJobs at once) instead of waiting for it.
class PreviewLoader : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        quint64 serial = 0;
        QString path;
        QImage picture;    // fitted into the box and reduced for the screen; null on failure
        QSize decodedSize; // what the decoder produced before fitting
    };

    explicit PreviewLoader(QObject *parent = nullptr);
    ~PreviewLoader() override;

    void request(const QString &path, const QSize &box, int screenDepth);
    // Forgets the waiting request and drops the results of running ones.
    void cancel();
    // Blocks until no decode runs.
    void waitIdle();
    // A decode runs or a request waits.
    bool busy() const { return !m_jobs.isEmpty() || m_pending.has_value(); }

    // How long requests must pause before a waiting one starts.
    static constexpr int SettleMs = 100;
    static constexpr int MaxJobs = 2;

    // The preview for one file, as the worker makes it.
    static Result render(quint64 serial, const QString &path, const QSize &box, int screenDepth);

signals:
    void ready(const QString &path, const QImage &picture, const QSize &decodedSize);

private:
    struct Request
    {
        quint64 serial;
        QString path;
        QSize box;
        int depth;
    };
    void startPending();
    void startWhenQuiet();
    void finished(QFutureWatcher<Result> *job);

    QList<QFutureWatcher<Result> *> m_jobs;
    QTimer m_settle;
    QElapsedTimer m_sinceRequest;
    std::optional<Request> m_pending;
    quint64 m_serial = 0; // of the newest request; older results are dropped
};

// The open dialog: image filter, a preview square with its "Preview" check box, and the two
// check boxes asking whether the database keeps a copy and a thumbnail of the picture.
class CImgOpenFileDialogWin95 : public QFileDialog
{
    Q_OBJECT
public:
    // A store check box exists only when its flag is given.
    explicit CImgOpenFileDialogWin95(QWidget *parent = nullptr, bool preview = true,
                                     std::optional<bool> storeCopy = std::nullopt,
                                     std::optional<bool> storeThumbnail = std::nullopt);
    ~CImgOpenFileDialogWin95() override;

    // The chosen file (after OK).
    QString path() const { return m_path; }
    bool previewEnabled() const;
    bool storeCopy() const;
    bool storeThumbnail() const;

    QCheckBox *previewCheckBox() const { return m_previewCheck; }
    QCheckBox *storeCopyCheckBox() const { return m_storeCopy; }
    QCheckBox *storeThumbnailCheckBox() const { return m_storeThumbnail; }
    ImagePreview *previewArea() const { return m_preview; }
    PreviewLoader *previewLoader() const { return m_loader; }
    // Size of the last decoded preview before fitting (empty when none).
    QSize previewDecodedSize() const { return m_decodedSize; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void arrangeLayout();
    void scheduleUpdate();
    void updatePreview();
    void showResult(const QString &path, const QImage &picture, const QSize &decodedSize);

    ImagePreview *m_preview = nullptr;
    QCheckBox *m_previewCheck = nullptr;
    QCheckBox *m_storeCopy = nullptr;
    QCheckBox *m_storeThumbnail = nullptr;
    PreviewLoader *m_loader = nullptr;
    QTimer m_updateTimer;
    QString m_previewPath; // file the preview shows or is being decoded for
    QSize m_decodedSize;
    QString m_path;
    bool m_shown = false;
};

// The save dialog: file types by name, the colour depths the chosen type can save, and the
// compression factor for the types that have one.
class CImgSaveFileDialogWin95 : public QFileDialog
{
    Q_OBJECT
public:
    CImgSaveFileDialogWin95(QWidget *parent, const QString &path, int format, int bitsPerPixel,
                            int qualityFactor);

    // The choices (after OK): path with its extension fixed, format number, bits per pixel,
    // quality factor 2..255.
    QString path() const { return m_path; }
    int format() const;
    int bitsPerPixel() const;
    int qualityFactor() const;

    QComboBox *colorsCombo() const { return m_colors; }
    QSlider *qualitySlider() const { return m_slider; }
    QLineEdit *qualityEdit() const { return m_qualityEdit; }
    QComboBox *fileTypeCombo() const;
    QLineEdit *fileNameEdit() const;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void arrangeLayout();
    void typeChosen();
    void fillColors(int bitsPerPixel);
    void enableCompression();
    void sliderMoved(int value);
    void qualityTyped(const QString &text);

    QList<int> m_formats; // format number of each file type, in the type list's order
    QComboBox *m_colors = nullptr;
    QLabel *m_colorsLabel = nullptr;
    QLabel *m_compressionLabel = nullptr;
    QSlider *m_slider = nullptr;
    QLineEdit *m_qualityEdit = nullptr;
    QLabel *m_bestLabel = nullptr;
    QLabel *m_smallestLabel = nullptr;
    int m_wantedBits = 24; // the caller's depth, then the user's own choice in the list
    bool m_typing = false;
    bool m_shown = false;
    QString m_path;
};

// Asks for an image file to open. preview and the store flags are read for the initial states
// and written back on OK; a null store flag hides its check box. A non-empty *path gives the
// starting folder and name. Cancel returns false and changes nothing.
bool OpenImageFileDialog(QString *path, bool *preview, bool *storeCopy = nullptr,
                         bool *storeThumbnail = nullptr, QWidget *parent = nullptr);

// Asks where and how to save an image. Every argument is read for the initial state and written
// on OK; Cancel returns false and changes nothing.
bool SaveImageFileDialog(QString *path, int *format, int *bitsPerPixel, int *qualityFactor,
                         QWidget *parent = nullptr);

} // namespace lumora
