#pragma once
// The look the pages of the hub share: white pages, navy titles, one teal accent, one page size
// and the same picture buttons.

#include "gui/Framework/Desktop.h"
#include "gui/Framework/FormParent.h"
#include "gui/Framework/ImageButton.h"

#include "core/Scan/IdTypes.h"

#include <QColor>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>

#include <algorithm>

namespace qv {

inline const QColor kPageTitleColor = QColor::fromRgb(kTitleColor);   // dark navy
inline const QColor kPageTextColor(0x3A, 0x44, 0x50);                  // body text, a soft dark grey
inline const QColor kPageAccentColor = QColor::fromRgb(kAccentColor); // teal

// A page fills the main window's page area; its content keeps a margin at the left and right.
inline constexpr int kPageWidth = 740;
inline constexpr int kPageHeight = 430;
inline constexpr int kPageMargin = 20;

// A label at a fixed place with the UI font at a pixel size.
inline QLabel *MakePageLabel(QWidget *parent, const QRect &geometry, int pixelSize, bool bold,
                             const QColor &color, bool wordWrap = false)
{
    auto *label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setFont(UIFont(pixelSize, bold));
    label->setWordWrap(wordWrap);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | (wordWrap ? Qt::AlignTop : Qt::AlignVCenter));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// A picture button with a caption, placed at geometry and then sized to its picture (keeping the
// right edge of geometry).
inline TImageButton *MakePageButton(QWidget *parent, const QRect &geometry, const QString &picture,
                                    const QString &caption)
{
    auto *button = new TImageButton(parent);
    button->setGeometry(geometry);
    button->SetImageActiveResID(picture);
    button->SetCaption(caption);
    return button;
}

// The width of an ID-type column: the designed width, widened (up to limit) when the desktop's
// font needs more room for the longest label plus extra (padding, a check box). The designs'
// widths fit a narrower font than most Linux desktops use.
inline int TypeColumnWidth(const QWidget *view, int designed, int limit, int extra,
                           QString (*label)(TPrivacySearchItemType))
{
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (int type = 0; type < kPrivacySearchItemTypeCount; ++type)
        widest = std::max(widest, metrics.horizontalAdvance(label(static_cast<TPrivacySearchItemType>(type))));
    return std::clamp(widest + extra, designed, std::max(designed, limit));
}

} // namespace qv
