#pragma once
#include <QString>

namespace platform {

// Why the windows of the program would have no display, as one line that
// says what to do; empty when a display can be reached or the program draws
// on one that needs none (QT_QPA_PLATFORM names another platform than the
// X server's, or a Wayland session is there). Checked before the
// application object exists, which would abort the program without one.
QString UnreachableDisplay();

} // namespace platform
