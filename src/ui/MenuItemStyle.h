#pragma once
#include <QProxyStyle>

// The look of the program's pop-up menus: items 26 high (scaled for the
// form), separators at the style's own height, item text in the
// application's default font size.
class TMenuItemStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};

// The height of an owner-drawn menu item at 96 DPI.
inline constexpr int kMenuItemHeight = 26;
