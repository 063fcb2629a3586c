/*
 * Keeps two deflate states per thread, one for each stream form, and resets or builds the one
 * asked for, so a caller must finish one text before asking again for the same form.
 */
#include "catalogue/engine/ThreadDeflater.h"

z_stream &ThreadDeflater(int windowBits, int &rc)
{
    struct Deflater {
        z_stream zs{};
        bool ready = false;
        ~Deflater()
        {
            if (ready)
                deflateEnd(&zs);
        }
    };
    thread_local Deflater states[2]; // zlib, raw
    Deflater &d = states[windowBits < 0 ? 1 : 0];
    rc = Z_OK;
    if (d.ready && (rc = deflateReset(&d.zs)) != Z_OK) {
        deflateEnd(&d.zs); // a state left broken by an error starts anew
        d.ready = false;
    }
    if (!d.ready) {
        d.zs = z_stream{};
        rc = deflateInit2(&d.zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
        d.ready = rc == Z_OK;
    }
    return d.zs;
}
