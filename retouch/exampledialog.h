#pragma once

// Dialog 130 "Enhance by Example": the user improves the picture by choosing among variants.
// One tab per adjustment (or effect); the original and the result so far side by side; a 3 × 3
// grid of variants of a detail of the picture, the centre being the current setting and the
// others one to four steps less or more. Clicking a variant makes it the new centre; switching
// tabs starts the next adjustment on the result so far. OK hands back the result.
//
// Variants are computed on the detail rectangle only (the size of one button's picture, in
// device pixels, so that a variant shows the picture's own pixels); the result is computed at
// full size once per recompute, on a worker thread while the dialog waits with its event loop
// running.
//
// User-interface thread only.

#include "retouch/exampleops.h"
#include "store/picdata.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPixmap>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

class QTabBar;

namespace lumora {

namespace exampledialog {

// One of the nine variant buttons (1015..1023): the variant's picture, its setting in a
// corner, and the pulsing frame while it is the selected one.
class VariantButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kMargin = 4; // room for the frames around the picture

    VariantButton(const QSize &pictureSize, QWidget *parent = nullptr);
    void setVariant(const QPixmap &picture, const QString &caption);
    void clearVariant();
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setPhase(int phase);
    QRect pictureRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize m_pictureSize;
    QPixmap m_picture;
    QString m_caption;
    bool m_selected = false;
    int m_phase = 0;
};

// The original (1013) or modified (1014) preview, fitted to the picture's proportions; the
// original marks the detail rectangle and takes clicks.
class Preview : public QWidget
{
    Q_OBJECT
public:
    Preview(const QSize &frame, QWidget *parent = nullptr);
    void setPicture(const QPixmap &picture, const QSize &pictureSize);
    void setMark(const QRect &pictureRect); // in picture coordinates; empty: none
    QRect pictureArea() const;              // where the picture is drawn
    QSize sizeHint() const override;

signals:
    void clicked(const QPoint &pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QSize m_frame;
    QPixmap m_picture;
    QSize m_pictureSize;
    QRect m_mark;
};

} // namespace exampledialog

class CExampleDialog : public QDialog
{
    Q_OBJECT
public:
    using Kind = example::Kind;
    static constexpr Kind Adjust = Kind::Adjust;
    static constexpr Kind Effects = Kind::Effects;
    static constexpr int kHighlightMs = 50;

    // The dialog over a copy of the picture.
    CExampleDialog(const CPicData &picture, Kind kind, QWidget *parent = nullptr);
    ~CExampleDialog() override;

    // OK: the tab remembered, the dialog closed with the result.
    void accept() override;
    CPicData takeResult() { return std::move(m_result); }
    const CPicData &result() const { return m_result; }

    // ---- What the user sees and does (tests drive the same) ----
    int tabCount() const;
    int currentTab() const;
    const example::Tab &tab() const;
    void setCurrentTab(int index);
    // Clicking variant button i (another than the selected one): it becomes the new centre.
    void chooseVariant(int index);
    // Clicking the original preview at a point of the preview: the detail rectangle moves.
    void clickOriginal(const QPoint &previewPos);
    int selectedIndex() const { return m_selected; }
    int offset() const { return m_offset; }
    // The setting variant i stands for (none: empty and disabled).
    std::optional<int> variantParameter(int index) const;
    bool isVariantEnabled(int index) const;
    const CPicData &variant(int index) const { return m_variants[size_t(index)]; }
    QRect detailRect() const { return m_detail; }
    int highlightPhase() const { return m_phase; }
    const QTimer &highlightTimer() const { return m_highlight; }
    // One tick of the highlight: the phase advances by 16 modulo 256.
    void advanceHighlight();
    // The blue of the selected variant's frame at a phase.
    static int highlightBlue(int phase) { return phase <= 128 ? 255 - phase : phase; }
    QTabBar *tabBar() const { return m_tabs; }
    exampledialog::VariantButton *button(int index) const { return m_buttons[size_t(index)]; }
    exampledialog::Preview *originalPreview() const { return m_original; }
    exampledialog::Preview *modifiedPreview() const { return m_modified; }

    // The settings section the dialog remembers its tab in.
    static QString settingsSection(Kind kind);

    // The detail rectangle of the given size centred on a point: shifted back inside the
    // picture where it sticks out, then clipped to it.
    static QRect detailAround(const QPoint &centre, const QSize &size, const QSize &picture);

    // One recompute as the dialog does it (the full-size result, the preview, the nine
    // variants), without the dialog: for measuring.
    // Returns the new offset; `preview` receives the result shrunk to fit previewSize.
    static int recomputeOnce(const CPicData &base, const example::Tab &tab, int offset,
                             int selected, const QRect &detail, const QSize &previewSize,
                             CPicData &result, EngineBitmap &preview,
                             std::array<CPicData, 9> &variants);

private:
    void reset();
    void recompute();
    void showVariants();

    Kind m_kind;
    std::vector<example::Tab> m_entries;
    CPicData m_first;  // the picture the dialog was opened on
    CPicData m_base;   // what the current tab works on
    CPicData m_result; // m_base with the selected setting
    std::array<CPicData, 9> m_variants;
    QRect m_detail;
    QSize m_pictureSize;
    int m_selected = 4;
    int m_offset = 0;
    int m_phase = 0;
    bool m_computing = false;

    QTabBar *m_tabs = nullptr;
    exampledialog::Preview *m_original = nullptr;
    exampledialog::Preview *m_modified = nullptr;
    std::array<exampledialog::VariantButton *, 9> m_buttons{};
    QTimer m_highlight;
};

} // namespace lumora
