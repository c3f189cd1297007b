// What the signal details and composer windows share in how they show texts: UTF-8 texts
// of the domain as QStrings, and the colours of failures, warnings and quiet text.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <string>
#include <string_view>

inline const QColor kFailureColor(0xC0, 0x00, 0x00);
inline const QColor kWarningColor(0xD0, 0x60, 0x00);
inline const QColor kQuietColor(0x70, 0x70, 0x70);

inline QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline void setTextColor(QLabel *label, const QColor &color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
