#pragma once
#include <QProxyStyle>

// The height of an owner-drawn menu item at 96 DPI.
inline constexpr int kMenuItemHeight = 26;

// The look of the program's pop-up menus: items 26 high (scaled for the
// form), separators at the style's own height, item text in the
// application's default font size. A menu of its own may ask for other
// item sizes (a width of 0 keeps the style's).
class TMenuItemStyle : public QProxyStyle {
public:
    explicit TMenuItemStyle(int itemHeight = kMenuItemHeight, int itemWidth = 0)
        : itemHeight_(itemHeight), itemWidth_(itemWidth)
    {
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;

private:
    int itemHeight_;
    int itemWidth_;
};

// Gives a menu this look through a style that the menu owns (a widget does
// not own the style it is given), so that the style ends with the menu.
TMenuItemStyle *SetMenuItemStyle(QWidget *menu, int itemHeight = kMenuItemHeight, int itemWidth = 0);
