/*
 * Scales a pixel size by its magnitude and restores the sign last, so negative values round like
 * positive ones.
 */
#include "foundation/display/Scaling.h"

#include <cstdlib>

int MyScale(int value, int dpi)
{
    if (dpi <= 0)
        return value;
    const long long product = static_cast<long long>(value) * dpi;
    const long long half = kBaseDpi / 2;
    // For -5 at 144 DPI, 720 + 48 = 768 divided by 96 gives 8, returned as -8.
    const long long magnitude = (std::llabs(product) + half) / kBaseDpi;
    return static_cast<int>(product < 0 ? -magnitude : magnitude);
}
