/*
 * Derives AES keys ahead of the reader: workers take the slots in entry order, read each salt
 * through their own descriptor and store the derived bytes in the slot. Take hands a result over
 * and moves the window in which the workers may run ahead. One mutex guards the slot states, next_
 * and asked_, and one condition variable serves both idle workers and waiting callers. A slot in
 * state Working is left to its worker, which fills it without holding the lock.
 */
#include "zip/ZipAesKeys.h"
#include "zip/ZipCrypt.h"
#include "zip/ZipRecords.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

TZipAesKeyPrefetch::TZipAesKeyPrefetch(int fd, quint32 localSignature, const QByteArray &password,
                                       std::vector<Entry> entries, int workers)
    : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), localSignature_(localSignature), password_(password)
{
    // The slots get their final size before a thread starts, so a worker's reference to its slot
    // stays valid while the lock is released.
    slots_.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        slots_[i].entry = entries[i];
        // When an offset occurs twice, emplace keeps the first slot.
        byOffset_.emplace(entries[i].localHeaderOffset, i);
    }
    // Without a descriptor no worker starts; the slots stay Queued and Take answers false.
    if (fd_ < 0)
        return;
    try {
        for (int i = 0; i < workers; ++i)
            workers_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        // no more threads: the ones started do the work, or the reader does
    }
}

TZipAesKeyPrefetch::~TZipAesKeyPrefetch()
{
    {
        // Setting the flag under the mutex keeps a worker from missing it between testing the
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread &t : workers_)
        t.join();
    for (Slot &s : slots_)
        OPENSSL_cleanse(s.derived, sizeof s.derived);
    OPENSSL_cleanse(password_.data(), size_t(password_.size()));
    if (fd_ >= 0)
        ::close(fd_);
}

int TZipAesKeyPrefetch::WorkerCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, or one when that cannot be learned. Eight
    // processors give 4 workers, two give 1 and one gives none.
    const int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    // the reader keeps one processor; a few workers keep well ahead of it
    return std::clamp(cpus - 1, 0, 4);
}

bool TZipAesKeyPrefetch::readSalt(Slot &slot) const
{
    uchar local[kLocalHeaderSize];
    const off_t at = off_t(slot.entry.localHeaderOffset);
    if (::pread(fd_, local, sizeof local, at) != ssize_t(sizeof local) || GetLE32(local) != localSignature_)
        return false;
    // The name and extra field lengths stand at bytes 26 and 28, and the salt is the first thing
    // in the data. With an 8-byte name and 11 extra bytes it begins 30 + 8 + 11 = 49 bytes after
    // the header's start.
    const off_t dataStart = at + kLocalHeaderSize + GetLE16(local + 26) + GetLE16(local + 28);
    const ssize_t saltLength = SALT_LENGTH(slot.entry.strength);
    return saltLength > 0 && ::pread(fd_, slot.salt, size_t(saltLength), dataStart) == saltLength;
}

void TZipAesKeyPrefetch::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // With asked_ at 0 the workers may take slots 0 to 255; asking for slot 9 sets asked_ to
        // 10 and admits slots up to 265.
        changed_.wait(lock, [this] { return stop_ || next_ >= slots_.size() || next_ < asked_ + kLookAhead; });
        if (stop_ || next_ >= slots_.size())
            return;
        Slot &slot = slots_[next_++];
        if (slot.state != Queued)
            continue; // the reader got there first
        slot.state = Working;
        lock.unlock();
        const bool ok = readSalt(slot);
        if (ok)
            derive_key(password_, slot.salt, SALT_LENGTH(slot.entry.strength), TZipAesCrypt::kIterations, slot.derived,
                       TZipAesCrypt::DerivedSize(slot.entry.strength));
        lock.lock();
        slot.state = ok ? Done : Failed;
        changed_.notify_all();
    }
}

void TZipAesKeyPrefetch::WaitIdle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
        // An exhausted window is not enough, since the last slots taken may still be in work.
        const bool noneLeft = next_ >= slots_.size() || next_ >= asked_ + kLookAhead;
        return workers_.empty()
            || (noneLeft && std::none_of(slots_.begin(), slots_.end(), [](const Slot &s) { return s.state == Working; }));
    });
}

bool TZipAesKeyPrefetch::Take(quint64 localHeaderOffset, const QByteArray &password, const uchar *salt, int strength,
                              uchar *derived)
{
    const auto found = byOffset_.find(localHeaderOffset);
    if (found == byOffset_.end())
        return false;
    std::unique_lock<std::mutex> lock(mutex_);
    Slot &slot = slots_[found->second];
    // asked_ only grows, so entries asked for out of order never shrink the window.
    if (found->second + 1 > asked_) {
        asked_ = found->second + 1;
        changed_.notify_all();
    }
    if (slot.state == Queued) {
        slot.state = Failed; // sooner done here than waited for
        return false;
    }
    changed_.wait(lock, [&] { return slot.state != Working; });
    const int saltLength = SALT_LENGTH(strength);
    if (slot.state != Done || slot.entry.strength != strength || saltLength <= 0 || password != password_
        || std::memcmp(slot.salt, salt, size_t(saltLength)) != 0)
        return false;
    std::memcpy(derived, slot.derived, size_t(TZipAesCrypt::DerivedSize(strength)));
    return true;
}
