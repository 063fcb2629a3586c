#pragma once

// Pixel sizes of the program are written for 96 DPI and scaled to the DPI
// of the window that shows them.
inline constexpr int kBaseDpi = 96;

// value × dpi ÷ 96, rounded to the nearest integer with halves away from
// zero (the rounding of a 64-bit multiply-divide). A DPI of 0 or less
// leaves the value as it is.
int MyScale(int value, int dpi);
