// Pop-up menu items 26 high (or the size a menu asks for), separators at their own height.
#include "support/TestShots.h"
#include "ui/MenuItemStyle.h"

#include <QMenu>
#include <gtest/gtest.h>

// Lays out real menus with TMenuItemStyle and measures their rows through actionGeometry, once
// with the default size and once with a height of 28 and a width of 220. The style is declared
// before the menu because setStyle takes no ownership, so the style has to outlive the menu.
// Geometry is read after popup, when the menu has its layout.
TEST(MenuItemStyle, ItemsAre26HighSeparatorsKeepTheirs)
{
    TMenuItemStyle style;
    QMenu menu;
    menu.setObjectName(QStringLiteral("pmText"));
    menu.setStyle(&style);
    QAction *copy = menu.addAction(QStringLiteral("Copy text to clipboard"));
    QAction *separator = menu.addSeparator();
    QAction *close = menu.addAction(QStringLiteral("Close"));
    menu.popup(QPoint(10, 10));

    EXPECT_EQ(menu.actionGeometry(copy).height(), kMenuItemHeight);
    EXPECT_EQ(menu.actionGeometry(close).height(), kMenuItemHeight);
    EXPECT_LT(menu.actionGeometry(separator).height(), kMenuItemHeight);
    EXPECT_TRUE(SaveTestShot(&menu, QStringLiteral("pmText")));
    menu.close();
}

TEST(MenuItemStyle, AMenuOfItsOwnSizeHasItemsOfThatSize)
{
    TMenuItemStyle style(28, 220);
    QMenu menu;
    menu.setStyle(&style);
    QAction *copy = menu.addAction(QStringLiteral("Copy text to clipboard"));
    QAction *separator = menu.addSeparator();
    menu.popup(QPoint(10, 10));
    EXPECT_EQ(menu.actionGeometry(copy).height(), 28);
    // The width is a lower bound, as a longer text may widen the item.
    EXPECT_GE(menu.actionGeometry(copy).width(), 220);
    EXPECT_LT(menu.actionGeometry(separator).height(), 28);
    menu.close();
}
