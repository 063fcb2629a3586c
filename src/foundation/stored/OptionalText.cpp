/*
 * Gives unset texts one shared null QString to return by reference.
 */
#include "foundation/stored/OptionalText.h"

const QString &TOptionalText::empty()
{
    static const QString none;
    return none;
}
