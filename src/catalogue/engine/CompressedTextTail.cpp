#include "catalogue/engine/CompressedTextTail.h"
#include "catalogue/engine/ThreadDeflater.h"

#include <algorithm>
#include <zlib.h>

namespace {

// The window of deflate: the text a block may refer back to.
constexpr qsizetype kWindow = 32768;
// Inflated per step, so that the bytes are read while still in the cache.
constexpr qsizetype kStep = 256 * 1024;

const Bytef *bytesOf(QByteArrayView v) { return reinterpret_cast<const Bytef *>(v.data()); }

// Deflates the whole input into out (appending); false on a zlib error.
bool deflateAll(z_stream &zs, QByteArrayView input, QByteArray &out)
{
    zs.next_in = const_cast<Bytef *>(bytesOf(input));
    zs.avail_in = uInt(input.size());
    int rc = Z_OK;
    do {
        const qsizetype used = out.size();
        out.resize(used + std::max<qsizetype>(qsizetype(deflateBound(&zs, zs.avail_in)), 64));
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + used);
        zs.avail_out = uInt(out.size() - used);
        rc = deflate(&zs, Z_FINISH);
        out.truncate(out.size() - qsizetype(zs.avail_out));
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    return rc == Z_STREAM_END;
}

} // namespace

const TMarkedStream::Mark *TMarkedStream::markBefore(qsizetype text) const
{
    const auto after = std::upper_bound(marks_.cbegin(), marks_.cend(), text,
                                        [](qsizetype t, const Mark &m) { return t < m.text; });
    return after == marks_.cbegin() ? nullptr : &*(after - 1);
}

void TMarkedStream::release(qsizetype keepFrom)
{
    const Mark *m = markBefore(keepFrom);
    const qsizetype from = m ? std::max<qsizetype>(m->text - kWindow, 0) : 0;
    // moved only once the dead part is as large as a step, to move little
    if (from - heldAt_ >= kStep) {
        held_.remove(0, from - heldAt_);
        heldAt_ = from;
    }
}

bool TMarkedStream::Read(const QByteArray &stream, qint64 maxBytes, const Reader &reader)
{
    stream_ = stream;
    held_.clear();
    heldAt_ = 0;
    marks_.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = const_cast<Bytef *>(bytesOf(stream_));
    zs.avail_in = uInt(stream_.size());
    int rc = Z_OK;
    bool ok = true;
    // a short text takes a short step
    const qsizetype step = std::clamp<qsizetype>(stream_.size() * 16, 4096, kStep);
    while (rc == Z_OK && ok) {
        const qsizetype used = held_.size();
        held_.resize(used + step);
        zs.next_out = reinterpret_cast<Bytef *>(held_.data() + used);
        zs.avail_out = uInt(step);
        // Z_BLOCK stops at each block's start (bit 7 of data_type, bit 6
        // after the last block, bits 0-2 the bits left in the last byte).
        rc = inflate(&zs, Z_BLOCK);
        held_.truncate(held_.size() - qsizetype(zs.avail_out));
        if (rc == Z_OK && (zs.data_type & 128) && !(zs.data_type & 64))
            marks_.append({qint64(zs.total_in) * 8 - (zs.data_type & 7), qsizetype(zs.total_out), quint32(zs.adler)});
        if (rc == Z_BUF_ERROR && zs.avail_out != 0)
            break; // the stream ends before its data does
        if (rc == Z_BUF_ERROR)
            rc = Z_OK;
        qsizetype keepFrom = 0;
        ok = qint64(zs.total_out) <= maxBytes && reader(held_, heldAt_, keepFrom);
        if (ok)
            release(keepFrom);
    }
    // nothing may follow the stream
    ok = ok && rc == Z_STREAM_END && zs.avail_in == 0 && !marks_.isEmpty();
    inflateEnd(&zs);
    if (!ok) {
        held_.clear();
        marks_.clear();
    }
    return ok;
}

bool TMarkedStream::SameTail(qsizetype keep, QByteArrayView rest) const
{
    return keep >= heldAt_ && heldAt_ + held_.size() - keep == rest.size()
           && QByteArrayView(held_).sliced(keep - heldAt_) == rest;
}

QByteArray TMarkedStream::WithTail(qsizetype keep, QByteArrayView rest) const
{
    const Mark *m = markBefore(keep);
    if (!m || m->text < heldAt_ + std::min(m->text, kWindow) || keep > heldAt_ + held_.size())
        return {};

    QByteArray tail = held_.mid(m->text - heldAt_, keep - m->text);
    tail.append(rest.data(), rest.size());

    int rc = Z_OK;
    z_stream *zs = &ThreadDeflater(-MAX_WBITS, rc);
    if (rc != Z_OK)
        return {};
    // the kept bits: whole bytes as they are, the bits of a last partial
    // byte primed into the new deflate
    QByteArray out = stream_.first(qsizetype(m->bit / 8));
    const int bits = int(m->bit % 8);
    bool ok = bits == 0 || deflatePrime(zs, bits, quint8(stream_[qsizetype(m->bit / 8)]) & ((1 << bits) - 1)) == Z_OK;
    const qsizetype window = std::min(kWindow, m->text);
    ok = ok && deflateSetDictionary(zs, bytesOf(held_) + (m->text - heldAt_) - window, uInt(window)) == Z_OK;
    ok = ok && deflateAll(*zs, tail, out);
    if (!ok)
        return {};
    const uLong check = adler32_combine(m->check, adler32(1, bytesOf(tail), uInt(tail.size())), z_off_t(tail.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((check >> shift) & 0xFF));
    return out;
}
