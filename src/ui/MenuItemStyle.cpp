/*
 * Gives a menu's items a set size and the application's font size by stepping in where the
 * underlying style measures and draws them. Separators keep the style's measurements, and elements
 * other than menu items are drawn unchanged.
 */
#include "ui/MenuItemStyle.h"

#include "ui/ControlHelpers.h"

#include <QApplication>
#include <QStyleOptionMenuItem>

QSize TMenuItemStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                       const QWidget *widget) const
{
    // The base style is still asked first, as its answer supplies the width when itemWidth_ is 0.
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (type == CT_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator) {
        const QWidget *form = widget ? widget->window() : nullptr;
        result.setHeight(MyScale(itemHeight_, form));
        if (itemWidth_ > 0)
            result.setWidth(MyScale(itemWidth_, form));
    }
    return result;
}

void TMenuItemStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The option is const, so the font size is changed in a copy; the family, weight and other
    // item data stay as the menu gave them.
    QStyleOptionMenuItem sized(*item);
    sized.font.setPointSizeF(QApplication::font().pointSizeF());
    QProxyStyle::drawControl(element, &sized, painter, widget);
}

TMenuItemStyle *SetMenuItemStyle(QWidget *menu, int itemHeight, int itemWidth)
{
    auto *style = new TMenuItemStyle(itemHeight, itemWidth);
    style->setParent(menu);
    menu->setStyle(style);
    return style;
}
