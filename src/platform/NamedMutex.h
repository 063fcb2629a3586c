#pragma once
#include <QString>

namespace platform {

// A named, per-user mutex: a lock file in RuntimeDir() held with flock().
// "Already exists" means another process holds it; the lock vanishes with
// the process that held it, as a kernel mutex does.
class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Returns an error text, empty on success. alreadyExists is set when
    // another process holds the name; the object then holds nothing. A
    // runtime folder that fails its check (CheckRuntimeDir) is an error.
    QString create(const QString &name, bool &alreadyExists);
    void release();
    bool isHeld() const { return fd_ >= 0; }

    // True while some process holds the name.
    static bool exists(const QString &name);

private:
    static QString fileFor(const QString &name);
    int fd_ = -1;
};

} // namespace platform
