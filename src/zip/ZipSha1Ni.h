#pragma once
#include <QtGlobal>

// The later rounds of PBKDF2-HMAC-SHA1 on the SHA extensions of x86
// processors: up to four output blocks at once, their states kept in
// registers from round to round.
//
// inner and outer are the HMAC key's hash states after the padded key.
// Each of the count values (20 bytes, 1 <= count <= 4) holds U1 of one
// output block; rounds more HMACs are chained on it, and the value becomes
// the exclusive or of all of them.
void Pbkdf2Sha1RoundsShaNi(const quint32 inner[5], const quint32 outer[5], uchar (*values)[20], int count, int rounds);

// True when the processor has the SHA extensions and SSE4.1 (and this build
// can use them).
bool ZipCpuHasShaNi();
