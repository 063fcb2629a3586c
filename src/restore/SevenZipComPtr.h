#pragma once
// Holding interfaces of the 7-Zip binding: a counted reference that calls
// AddRef and Release, and the counter our own interface objects use.
#include <atomic>
#include <cstddef>
#include <utility>

#include "restore/SevenZipInterfaces.h"

template <class T>
class TComPtr {
public:
    TComPtr() = default;
    TComPtr(std::nullptr_t) {}
    // Takes a new reference to p.
    SEVENZIP_CALLS_LIBRARY TComPtr(T *p) : p_(p)
    {
        if (p_)
            p_->AddRef();
    }
    TComPtr(const TComPtr &o) : TComPtr(o.p_) {}
    TComPtr(TComPtr &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    TComPtr(const TComPtr<U> &o) : TComPtr(o.get())
    {
    }
    ~TComPtr() { reset(); }

    TComPtr &operator=(TComPtr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }

    // Adopts a reference the caller already owns (an out parameter of the library).
    static TComPtr adopt(T *p)
    {
        TComPtr r;
        r.p_ = p;
        return r;
    }
    // Drops the held reference and gives the slot for an out parameter.
    T **put()
    {
        reset();
        return &p_;
    }
    void **putVoid() { return reinterpret_cast<void **>(put()); }
    // Hands the reference to the caller (for an out parameter of ours).
    T *detach() { return std::exchange(p_, nullptr); }

    SEVENZIP_CALLS_LIBRARY void reset()
    {
        if (T *p = std::exchange(p_, nullptr))
            p->Release();
    }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    T &operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T *p_ = nullptr;
};

// The reference count of an interface object of ours; the object starts at
// zero and is deleted by the Release that brings it back to zero.
class TComRefCount {
public:
    sevenzip::ULONG increment() { return ++count_; }
    sevenzip::ULONG decrement() { return --count_; }

private:
    std::atomic<sevenzip::ULONG> count_{0};
};
