#pragma once
#include <QSize>

class QWidget;

// Sizes a window so that it shows all of its controls and texts: the
// given size (at 96 DPI, scaled; none keeps the present size) grown to
// what its layout needs at least, which also becomes its minimum, and kept
// within the available area of its screen.
void FitWindowSize(QWidget *window, QSize preferred = {});
