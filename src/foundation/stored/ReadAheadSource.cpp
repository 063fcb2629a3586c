/*
 * Reads another source ahead of its caller on a worker thread, through a ring of 16 pieces of 64
 * KB. The worker raises filled_ and the reader emptied_, both under mu_; their difference is the
 * number of pieces ready, and a piece's bytes are touched outside the lock by the side that owns
 * it. An empty piece marks the end or a failure. Read and Rewind must not overlap, as taken_ has
 * no lock.
 */
#include "foundation/stored/ReadAheadSource.h"

#include <cstring>
#include <system_error>

namespace {

// Waking the other thread is a system call: the worker, once the ring is
// full, is woken only when half of it is free again, and either side only
// when it waits.
constexpr size_t kPieces = 16;
constexpr size_t kPieceBytes = 64 * 1024;

TReadAheadThreadMaker &threadMaker()
{
    static TReadAheadThreadMaker maker;
    return maker;
}

} // namespace

// The maker is replaced without a lock, so set it before other threads create or rewind sources.
void SetReadAheadThreadMaker(TReadAheadThreadMaker maker) { threadMaker() = std::move(maker); }

TReadAheadSource::TReadAheadSource(TFilesListTextSource &inner) : inner_(inner), pieces_(kPieces)
{
    for (Piece &p : pieces_)
        p.bytes.reset(new char[kPieceBytes]);
    start();
}

TReadAheadSource::~TReadAheadSource() { stop(); }

void TReadAheadSource::start()
{
    filled_ = emptied_ = 0;
    taken_ = 0;
    workerWaits_ = readerWaits_ = false;
    stopping_ = false;
    failure_ = nullptr;
    try {
        const TReadAheadThreadMaker &maker = threadMaker();
        worker_ = maker ? maker([this] { work(); }) : std::thread([this] { work(); });
        direct_ = false;
    } catch (const std::system_error &) {
        direct_ = true; // no thread to spare: Read reads the other source itself
    }
}

void TReadAheadSource::stop()
{
    {
        std::lock_guard lock(mu_);
        // Set under the lock, so that the worker cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void TReadAheadSource::work()
{
    for (;;) {
        Piece *piece;
        {
            std::unique_lock lock(mu_);
            if (filled_ - emptied_ == pieces_.size()) {
                workerWaits_ = true;
                changed_.wait(lock, [&] { return stopping_ || filled_ - emptied_ <= pieces_.size() / 2; });
                workerWaits_ = false;
            }
            if (stopping_)
                return;
            piece = &pieces_[filled_ % pieces_.size()];
        }
        // the piece is the worker's alone until it is counted as filled
        std::exception_ptr failure;
        // An exception that left the thread's function would end the program, so it is kept for
        // Read to throw again.
        try {
            piece->size = inner_.Read(piece->bytes.get(), qsizetype(kPieceBytes));
        } catch (...) {
            failure = std::current_exception();
            piece->size = 0;
        }
        bool wake;
        {
            std::lock_guard lock(mu_);
            ++filled_;
            failure_ = failure;
            wake = readerWaits_;
        }
        if (wake)
            changed_.notify_all();
        if (failure || piece->size == 0)
            return;
    }
}

qsizetype TReadAheadSource::Read(char *buf, qsizetype room)
{
    if (direct_)
        return inner_.Read(buf, room);
    Piece *piece;
    {
        std::unique_lock lock(mu_);
        if (filled_ == emptied_) {
            readerWaits_ = true;
            changed_.wait(lock, [&] { return filled_ > emptied_; });
            readerWaits_ = false;
        }
        piece = &pieces_[emptied_ % pieces_.size()];
        // The empty piece is not released, so further calls meet the same end or failure until
        // Rewind.
        if (piece->size == 0) { // the end, or where the other source failed
            if (failure_)
                std::rethrow_exception(failure_);
            return 0;
        }
    }
    // One call stays within one piece: room for 100000 bytes gets at most 65536.
    const qsizetype n = std::min(room, piece->size - taken_);
    std::memcpy(buf, piece->bytes.get() + taken_, size_t(n));
    taken_ += n;
    if (taken_ == piece->size) {
        bool wake;
        {
            std::lock_guard lock(mu_);
            ++emptied_;
            wake = workerWaits_ && filled_ - emptied_ <= pieces_.size() / 2;
        }
        taken_ = 0;
        if (wake)
            changed_.notify_all();
    }
    return n;
}

void TReadAheadSource::Rewind()
{
    // The worker must be joined first, as it may still be reading the inner source.
    stop();
    inner_.Rewind();
    start();
}
