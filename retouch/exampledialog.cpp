#include "retouch/exampledialog.h"

#include "platform/settings.h"
#include "platform/stringtable.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

using namespace exampledialog;

namespace {

const QString kTabKey = QStringLiteral("DefaultTabIndex");
// Logical sizes; the pictures inside are made at the screen's density.
const QSize kVariantSize(168, 126);
const QSize kPreviewFrame(240, 180);

QPixmap pixmapOf(const CPicData &picture, qreal dpr)
{
    if (!picture.hasBitmap())
        return {};
    QPixmap pixmap = engine::toPixmap(picture.bitmap());
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QPixmap previewPixmap(const EngineBitmap &bitmap, qreal dpr)
{
    if (!bitmap.isAllocated())
        return {};
    QPixmap pixmap = engine::toPixmap(bitmap);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

// The picture shrunk to fit the box (in device pixels), for a preview. A large picture is first
// sampled down to twice the box, so that a recompute does not read every pixel of the result a
// second time; the last halving averages.
EngineBitmap shrunk(const CPicData &picture, const QSize &box)
{
    EngineBitmap out;
    if (!picture.hasBitmap())
        return out;
    const QSize size = fitSize(box, picture.size()).boundedTo(picture.size());
    const QSize target(std::max(1, size.width()), std::max(1, size.height()));
    const QImage &image = picture.bitmap().image();
    if (image.width() > 4 * target.width() && image.height() > 4 * target.height()) {
        const QImage sampled =
            image.scaled(target * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (out.setImage(sampled.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB888),
                         24) != EngineSuccess)
            out.free();
        return out;
    }
    if (engine::shrinkTo24(picture.bitmap(), target.width(), target.height(), &out) !=
        EngineSuccess)
        out.free();
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The variant buttons

VariantButton::VariantButton(const QSize &pictureSize, QWidget *parent)
    : QAbstractButton(parent), m_pictureSize(pictureSize)
{
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

QSize VariantButton::sizeHint() const
{
    return m_pictureSize + QSize(2 * kMargin, 2 * kMargin);
}

QRect VariantButton::pictureRect() const
{
    return QRect(QPoint(kMargin, kMargin), m_pictureSize);
}

void VariantButton::setVariant(const QPixmap &picture, const QString &caption)
{
    m_picture = picture;
    m_caption = caption;
    setEnabled(true);
    update();
}

void VariantButton::clearVariant()
{
    m_picture = QPixmap();
    m_caption.clear();
    setEnabled(false);
    update();
}

void VariantButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void VariantButton::setPhase(int phase)
{
    m_phase = phase;
    if (m_selected)
        update();
}

void VariantButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect edge = pictureRect();
    const QColor face = palette().color(QPalette::Button);
    p.fillRect(edge, isEnabled() ? palette().color(QPalette::Dark) : face);
    if (!m_picture.isNull()) {
        // The variant is the detail at its own pixels; a smaller one (a small picture) is
        // centred.
        const QSize size = m_picture.deviceIndependentSize().toSize().boundedTo(edge.size());
        QRect target(QPoint(0, 0), size);
        target.moveCenter(edge.center());
        p.drawPixmap(target, m_picture);
    }
    if (!m_caption.isEmpty()) {
        QFont font = p.font();
        font.setBold(true);
        p.setFont(font);
        const QFontMetrics fm(font);
        QRect pill(0, 0, fm.horizontalAdvance(m_caption) + 10, fm.height() + 2);
        pill.moveBottomLeft(edge.bottomLeft() + QPoint(4, -4));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRoundedRect(pill, 4, 4);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, m_caption);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.setBrush(Qt::NoBrush);
    if (m_selected) {
        // Five nested one-pixel frames, from two inside to two outside the edge, in a pure blue
        // that pulses with the phase.
        const int blue = CExampleDialog::highlightBlue(m_phase);
        p.setPen(QColor(0, 0, blue));
        for (int k = -2; k <= 2; ++k)
            p.drawRect(edge.adjusted(-k, -k, k, k).adjusted(0, 0, -1, -1));
    } else {
        p.setPen(face);
        for (int k = 1; k <= 2; ++k)
            p.drawRect(edge.adjusted(-k, -k, k, k).adjusted(0, 0, -1, -1));
        // Etched edges inside.
        const QRect inner = edge.adjusted(0, 0, -1, -1);
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(inner);
        p.setPen(palette().color(QPalette::Light));
        p.drawRect(inner.adjusted(1, 1, -1, -1));
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// ---------------------------------------------------------------------------------------------
// The previews

Preview::Preview(const QSize &frame, QWidget *parent) : QWidget(parent), m_frame(frame)
{
    setFixedSize(frame);
}

QSize Preview::sizeHint() const
{
    return m_frame;
}

void Preview::setPicture(const QPixmap &picture, const QSize &pictureSize)
{
    m_picture = picture;
    m_pictureSize = pictureSize;
    update();
}

void Preview::setMark(const QRect &pictureRect)
{
    m_mark = pictureRect;
    update();
}

QRect Preview::pictureArea() const
{
    if (m_pictureSize.isEmpty())
        return {};
    // Relatively wider pictures take the full width, the others the full height, centred.
    const QSize size = fitSize(m_frame, m_pictureSize);
    QRect area(QPoint(0, 0), size);
    area.moveCenter(rect().center());
    if (size.width() >= m_frame.width())
        area.moveLeft(0);
    return area;
}

void Preview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const QRect area = pictureArea();
    if (!m_picture.isNull())
        p.drawPixmap(area, m_picture);
    if (!m_mark.isEmpty() && !m_pictureSize.isEmpty()) {
        const double sx = double(area.width()) / m_pictureSize.width();
        const double sy = double(area.height()) / m_pictureSize.height();
        const QRectF mark(area.left() + m_mark.left() * sx, area.top() + m_mark.top() * sy,
                          m_mark.width() * sx, m_mark.height() * sy);
        p.setPen(QPen(Qt::black, 3));
        p.drawRect(mark);
        p.setPen(QPen(Qt::yellow, 1));
        p.drawRect(mark);
    }
}

void Preview::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked(event->position().toPoint());
}

// ---------------------------------------------------------------------------------------------
// The dialog

QString CExampleDialog::settingsSection(Kind kind)
{
    return kind == Kind::Adjust ? QStringLiteral("AdjustByExample")
                                : QStringLiteral("SpecialFXByExample");
}

QRect CExampleDialog::detailAround(const QPoint &centre, const QSize &size, const QSize &picture)
{
    QRect r(QPoint(0, 0), size);
    r.moveCenter(centre);
    if (r.right() >= picture.width())
        r.moveRight(picture.width() - 1);
    if (r.bottom() >= picture.height())
        r.moveBottom(picture.height() - 1);
    if (r.left() < 0)
        r.moveLeft(0);
    if (r.top() < 0)
        r.moveTop(0);
    return r & QRect(QPoint(0, 0), picture);
}

CExampleDialog::CExampleDialog(const CPicData &picture, Kind kind, QWidget *parent)
    : QDialog(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("dialog130"));
    setWindowTitle(str(kind == Kind::Adjust ? 1035 : 1036));
    m_first.copyFrom(picture);
    if (m_first.isCompressed())
        m_first.decompress();
    else if (!m_first.hasBitmap())
        m_first.makeBitmap();
    m_pictureSize = m_first.size();
    m_entries = example::tabsFor(kind, m_first.bitsPerPixel());

    const qreal dpr = devicePixelRatioF();
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tab1012"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    for (const example::Tab &t : m_entries) {
        const int index = m_tabs->addTab(str(t.nameId));
        m_tabs->setTabToolTip(index, str(t.tipId));
    }

    m_original = new Preview(kPreviewFrame, this);
    m_original->setObjectName(QStringLiteral("image1013"));
    m_original->setCursor(Qt::CrossCursor);
    m_original->setToolTip(tr("Click to choose the part of the picture the examples show"));
    m_modified = new Preview(kPreviewFrame, this);
    m_modified->setObjectName(QStringLiteral("image1014"));
    m_original->setPicture(previewPixmap(shrunk(m_first, kPreviewFrame * dpr), dpr), m_pictureSize);

    auto *previews = new QVBoxLayout;
    auto *originalLabel = new QLabel(tr("Original Image"), this);
    auto *modifiedLabel = new QLabel(tr("Modified Image"), this);
    previews->addWidget(originalLabel);
    previews->addWidget(m_original);
    previews->addSpacing(8);
    previews->addWidget(modifiedLabel);
    previews->addWidget(m_modified);
    previews->addStretch(1);

    auto *grid = new QGridLayout;
    grid->setSpacing(4);
    for (int i = 0; i < 9; ++i) {
        auto *button = new VariantButton(kVariantSize, this);
        button->setObjectName(QStringLiteral("button%1").arg(1015 + i));
        connect(button, &QAbstractButton::clicked, this, [this, i] { chooseVariant(i); });
        grid->addWidget(button, i / 3, i % 3);
        m_buttons[size_t(i)] = button;
    }

    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CExampleDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *body = new QHBoxLayout;
    body->addLayout(previews);
    body->addSpacing(12);
    body->addLayout(grid);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(body);
    layout->addWidget(buttons);

    // The detail: one button's picture at the picture's own pixels, in the middle.
    m_detail = detailAround(QPoint(m_pictureSize.width() / 2, m_pictureSize.height() / 2),
                            (QSizeF(kVariantSize) * dpr).toSize(), m_pictureSize);
    m_original->setMark(m_detail);
    connect(m_original, &Preview::clicked, this, &CExampleDialog::clickOriginal);

    m_result.copyFrom(m_first);
    int remembered = Settings::value(settingsSection(kind), kTabKey, 0).toInt();
    if (remembered < 0 || remembered >= tabCount())
        remembered = 0;
    m_tabs->setCurrentIndex(remembered);
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { reset(); });
    reset();

    connect(&m_highlight, &QTimer::timeout, this, &CExampleDialog::advanceHighlight);
    m_highlight.start(kHighlightMs);
}

CExampleDialog::~CExampleDialog() = default;

int CExampleDialog::tabCount() const
{
    return int(m_entries.size());
}

int CExampleDialog::currentTab() const
{
    return m_tabs->currentIndex();
}

const example::Tab &CExampleDialog::tab() const
{
    return m_entries[size_t(std::clamp(currentTab(), 0, tabCount() - 1))];
}

void CExampleDialog::setCurrentTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

std::optional<int> CExampleDialog::variantParameter(int index) const
{
    return example::parameter(tab().operation, tab().step, index + m_offset);
}

bool CExampleDialog::isVariantEnabled(int index) const
{
    return m_buttons[size_t(index)]->isEnabled();
}

void CExampleDialog::reset()
{
    if (m_computing)
        return;
    m_selected = 4;
    m_offset = 0;
    // A new tab starts from everything reached so far.
    m_base.copyFrom(m_result);
    recompute();
}

int CExampleDialog::recomputeOnce(const CPicData &base, const example::Tab &tab, int offset,
                                  int selected, const QRect &detail, const QSize &previewSize,
                                  CPicData &result, EngineBitmap &preview,
                                  std::array<CPicData, 9> &variants)
{
    result.copyFrom(base);
    if (const auto value = example::parameter(tab.operation, tab.step, offset + selected))
        example::apply(result, tab.operation, *value);
    preview = shrunk(result, previewSize);
    CPicData detailPicture;
    detailPicture.cropFrom(base, detail);
    const int newOffset = offset + selected - 4;
    for (CPicData &v : variants)
        v.copyFrom(detailPicture);
    // The nine are small and independent: side by side.
    std::array<int, 9> indexes{0, 1, 2, 3, 4, 5, 6, 7, 8};
    QtConcurrent::blockingMap(indexes, [&](int i) {
        CPicData &v = variants[size_t(i)];
        const auto value = example::parameter(tab.operation, tab.step, i + newOffset);
        if (!value || !example::apply(v, tab.operation, *value))
            v.empty(); // out of range (or refused): an empty, disabled button
    });
    return newOffset;
}

void CExampleDialog::recompute()
{
    if (m_computing || tabCount() == 0)
        return;
    m_computing = true;
    const bool cursor = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    const qreal dpr = devicePixelRatioF();
    const example::Tab t = tab();
    EngineBitmap preview;
    CPicData result;
    std::array<CPicData, 9> variants;
    // The full-size work runs on a worker thread; the dialog keeps painting meanwhile.
    QFutureWatcher<int> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<int>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&] {
        return recomputeOnce(m_base, t, m_offset, m_selected, m_detail, kPreviewFrame * dpr, result,
                             preview, variants);
    }));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    watcher.waitForFinished();
    m_offset = watcher.result();
    m_result = std::move(result);
    m_variants = std::move(variants);
    m_selected = 4;
    m_modified->setPicture(previewPixmap(preview, dpr), m_pictureSize);
    showVariants();
    setEnabled(true);
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    m_computing = false;
}

void CExampleDialog::showVariants()
{
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < 9; ++i) {
        VariantButton *button = m_buttons[size_t(i)];
        const CPicData &v = m_variants[size_t(i)];
        if (v.hasBitmap())
            button->setVariant(pixmapOf(v, dpr),
                               example::parameterText(tab().operation, *variantParameter(i)));
        else
            button->clearVariant();
        button->setSelected(i == m_selected);
    }
}

void CExampleDialog::chooseVariant(int index)
{
    if (index < 0 || index > 8 || index == m_selected || m_computing || !isVariantEnabled(index))
        return;
    m_buttons[size_t(m_selected)]->setSelected(false);
    m_selected = index;
    m_buttons[size_t(index)]->setSelected(true);
    recompute();
}

void CExampleDialog::clickOriginal(const QPoint &previewPos)
{
    const QRect area = m_original->pictureArea();
    if (area.isEmpty() || m_computing)
        return;
    const QPoint inArea = previewPos - area.topLeft();
    const QPoint centre(int(inArea.x() * double(m_pictureSize.width()) / area.width()),
                        int(inArea.y() * double(m_pictureSize.height()) / area.height()));
    m_detail = detailAround(centre, m_detail.size(), m_pictureSize);
    m_original->setMark(m_detail);
    // The setting stays (the centre is selected); only what the variants show moves.
    recompute();
}

void CExampleDialog::advanceHighlight()
{
    m_phase = (m_phase + 16) % 256;
    m_buttons[size_t(m_selected)]->setPhase(m_phase);
}

void CExampleDialog::accept()
{
    Settings::setValue(settingsSection(m_kind), kTabKey, currentTab());
    QDialog::accept();
}

} // namespace lumora
