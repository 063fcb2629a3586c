#pragma once
#include <QString>
#include <limits>

namespace platform {

// Named file mappings as POSIX shared memory objects.
//
// Name rule: a leading "Global\" or "Local\" (any case) names a Windows
// session namespace and is dropped; a "/" in the rest becomes "\" (Windows
// names never hold a "\" there, so distinct names stay distinct); the host
// name is "/" + the rest. When the rest is longer than NAME_MAX bytes of
// UTF-8 it is cut to NAME_MAX - 17 bytes (at a character boundary) and
// "~" + the first 16 hexadecimal digits of the SHA-256 of the whole rest
// are appended, so that long names stay distinct and every process finds
// the same object.
QString SharedMemoryHostName(const QString &name);

// Windows error numbers for the conditions that callers test.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorAlreadyExists = 183;

// Why an open or create failed. step tells the system call that failed:
// opening the object, or mapping it. code is a Windows error number for
// "not found", "access denied" and "already exists", else the host's errno.
struct SharedMemoryError {
    enum Step { None, Open, Map };
    Step step = None;
    int code = 0;
    QString message;
    bool failed() const { return step != None; }
};

// Who besides this process's user may own an object that is opened, and
// which group may share it. The superuser may always own it.
struct SharedMemoryAccess {
    long long serviceUid = -1; // the service's account; -1: none
    long long groupId = -1;    // the one group that may have rights; -1: none
};

// One shared object for reading and writing. Texts in it are UTF-16
// (little-endian) ending with a zero character.
//
// The object is read and written through its descriptor (pread, pwrite),
// never mapped: another process may cut it short at any moment, and a
// mapping would then fault. Every read and write stays within the size
// seen at opening; an object that shrank gives an error. The object is
// not locked between processes. Not thread-safe: callers serialise.
class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory &) = delete;
    SharedMemory &operator=(const SharedMemory &) = delete;

    // Opens an existing object. It must belong to this process's user, the
    // superuser or the service account of access, give others no rights,
    // give its group rights only when it is the group of access, and carry
    // no extended access list; otherwise "access denied", naming owner,
    // group and mode. An object larger than maxSize bytes is refused (step Map).
    SharedMemoryError open(const QString &name, qint64 maxSize = std::numeric_limits<qint64>::max(),
                           const SharedMemoryAccess &access = {});
    // Creates a new object of the given size, mode 0600, zero-filled (an
    // empty text). Fails with "already exists" when the name is taken.
    SharedMemoryError create(const QString &name, qint64 size);
    // Removes the name; processes that have the object open keep it.
    static bool remove(const QString &name);

    void close();
    bool isOpen() const { return fd_ >= 0; }
    qint64 size() const { return size_; }

    // The text up to its zero character, or up to the end of the object
    // when it has none. error is set (and the result empty) when the
    // object cannot be read.
    QString readText(QString &error) const;
    // Writes the text and its zero character at the start. A text that
    // does not fit is refused whole. Returns an error text, empty on success.
    QString writeText(const QString &text);

private:
    QString checkSize() const;

    int fd_ = -1;
    qint64 size_ = 0;
};

} // namespace platform
