#pragma once
// The look the pages of the hub share: white pages, navy titles, one teal accent.

#include "gui/Shell/Desktop.h"
#include "gui/Shell/FormParent.h"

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
