#pragma once
#include <QString>

// Shared translated words, filled once the interface language is set.
extern QString Bytes_st, KB_st, MB_st, GB_st, Sec_st;
