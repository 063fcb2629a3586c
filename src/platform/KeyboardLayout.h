#pragma once
#include <QString>

namespace platform {

// The XKB layout of the keyboard group in use ("us", "ru", "de"), as far as
// the desktop tells it: the X server's keyboard state, else GNOME's input
// sources, else the system's only configured layout. Empty when unknown.
QString CurrentKeyboardLayout();

// The layout of the current group of an X display (":1"); empty when the
// display cannot be opened or names no layout for the group.
QString X11KeyboardLayout(const QString &display);

// The layout of group `group` in an XKB layout list such as "us,ru";
// a variant ("us(dvorak)", "us+dvorak") is dropped.
QString LayoutOfGroup(const QString &layouts, int group);

} // namespace platform
