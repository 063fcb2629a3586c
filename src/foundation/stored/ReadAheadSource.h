#pragma once
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/stored/FilesListText.h"

// Reads another source on a thread of its own, a few pieces ahead of the
// reader, so that making the bytes (inflating a stored list) and reading
// the elements run side by side. What the other source throws comes back
// from Read in the reader's thread. The other source is touched only by
// that thread until Rewind or the destructor has stopped it. When no
// thread can be made, Read reads the other source directly.
class TReadAheadSource : public TFilesListTextSource {
public:
    explicit TReadAheadSource(TFilesListTextSource &inner);
    ~TReadAheadSource() override;
    qsizetype Read(char *buf, qsizetype room) override;
    void Rewind() override;

private:
    struct Piece {
        std::unique_ptr<char[]> bytes; // not cleared: only what the other source wrote is read
        qsizetype size = 0;
    };
    void start();
    void stop();
    void work();

    TFilesListTextSource &inner_;
    std::vector<Piece> pieces_; // a ring: the worker fills, the reader empties
    std::mutex mu_;
    std::condition_variable changed_;
    size_t filled_ = 0;    // pieces made (ring position: % size)
    size_t emptied_ = 0;   // pieces taken whole by the reader
    qsizetype taken_ = 0;  // bytes of the current piece taken
    bool stopping_ = false;
    bool workerWaits_ = false; // for room in the ring
    bool readerWaits_ = false; // for a piece
    std::exception_ptr failure_;
    std::thread worker_;
    bool direct_ = false; // no worker: the other source is read in Read
};

// Makes the worker's thread (std::thread by default); a test puts in one
// that throws std::system_error, as the system does when it has none to spare.
using TReadAheadThreadMaker = std::function<std::thread(std::function<void()>)>;
void SetReadAheadThreadMaker(TReadAheadThreadMaker maker);
