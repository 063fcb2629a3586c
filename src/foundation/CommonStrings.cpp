/*
 * Holds the shared unit words; FormatSize omits one that is empty.
 */
#include "foundation/CommonStrings.h"

QString Bytes_st, KB_st, MB_st, GB_st, Sec_st;
