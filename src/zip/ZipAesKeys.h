#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// Derives the AES keys of the entries an extraction is about to read, on
// worker threads ahead of the decoding: PBKDF2 (1000 rounds of HMAC-SHA1
// per entry) costs more than decoding a small entry. Each worker reads the
// entry's salt from the archive with pread, so the reader's position is
// never touched. A key is handed out only for the same password, salt and
// strength it was made from; anything else is derived by the caller.
class TZipAesKeyPrefetch {
public:
    struct Entry {
        quint64 localHeaderOffset;
        int strength; // 1..3
    };
    // How far the workers run ahead of the entry last asked for.
    static constexpr int kLookAhead = 256;

    // fd: the open archive (duplicated here); localSignature: that of a
    // local header. Starts the workers.
    TZipAesKeyPrefetch(int fd, quint32 localSignature, const QByteArray &password, std::vector<Entry> entries,
                       int workers);
    // Stops the workers and wipes the keys.
    ~TZipAesKeyPrefetch();
    TZipAesKeyPrefetch(const TZipAesKeyPrefetch &) = delete;
    TZipAesKeyPrefetch &operator=(const TZipAesKeyPrefetch &) = delete;

    // Fills derived (TZipAesCrypt::DerivedSize(strength) bytes) for the entry
    // whose local header is at localHeaderOffset, when a worker made them
    // from this password, salt and strength; waits for a worker at work on
    // it. False when there are none: the caller derives them itself.
    bool Take(quint64 localHeaderOffset, const QByteArray &password, const uchar *salt, int strength, uchar *derived);

    // Waits until the workers have nothing left to do for now (tests).
    void WaitIdle();

    // Workers worth starting on this machine (0: none).
    static int WorkerCount();

private:
    enum State { Queued, Working, Done, Failed };
    struct Slot {
        Entry entry;
        State state = Queued;
        uchar salt[16] = {};
        uchar derived[66] = {};
    };
    void work();
    bool readSalt(Slot &slot) const;

    int fd_;
    quint32 localSignature_;
    QByteArray password_;
    std::vector<Slot> slots_;
    std::unordered_map<quint64, size_t> byOffset_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;  // the next slot a worker takes up
    size_t asked_ = 0; // one past the last slot asked for
    bool stop_ = false;
    std::vector<std::thread> workers_;
};
