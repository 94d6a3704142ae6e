#pragma once
// The look the pages of the hub share: white pages, navy titles, one teal accent.

#include "Shell/FormParent.h"

#include <QColor>
#include <QLabel>
#include <QPalette>

namespace qv {

inline const QColor kPageTitleColor(0x1E, 0x2B, 0x3C);  // dark navy
inline const QColor kPageTextColor(0x3A, 0x44, 0x50);   // body text, a soft dark grey
inline const QColor kPageAccentColor(0x1F, 0x8A, 0x70); // teal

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

} // namespace qv
