#pragma once
#include <zlib.h>

// The deflate state of the thread at the default level, reset for each
// text: setting one up (a quarter MiB of tables, fresh pages each time)
// costs more than compressing a short text. A reset state gives the same
// bytes as a new one. windowBits: MAX_WBITS for a zlib stream, -MAX_WBITS
// for raw deflate; rc is zlib's answer (Z_OK when the state is ready).
z_stream &ThreadDeflater(int windowBits, int &rc);
