#pragma once
#include <QtCore/qtypeinfo.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

// Storage of the arrays below: small blocks from the heap, large ones
// mapped on their own with huge pages allowed, grown in place or moved by
// the kernel (no copy, no second resident copy while growing).
namespace relocating_detail {
void *Allocate(size_t bytes);
void *Reallocate(void *block, size_t oldBytes, size_t newBytes);
void Release(void *block, size_t bytes) noexcept;
} // namespace relocating_detail

// A growable array, like std::vector, whose elements are moved as bytes
// when it grows: for types that stay valid at another address (Qt's
// implicitly shared strings and plain values). The element type says so
// itself with Q_DECLARE_TYPEINFO(T, Q_RELOCATABLE_TYPE) (plain values need
// nothing); one that may point into itself (a std::string, a std::map)
// does not build. A list of a million elements grows without a copy of
// itself and without a page fault per element moved. Iterators are
// pointers; they and references to elements stay valid until the array
// grows, shrinks or changes in front of them.
template <class T>
class TRelocatingArray {
    static_assert(QTypeInfo<T>::isRelocatable,
                  "TRelocatingArray moves its elements as bytes: the element type must be declared relocatable");

public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T &;
    using const_reference = const T &;
    using pointer = T *;
    using const_pointer = const T *;
    using iterator = T *;
    using const_iterator = const T *;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    TRelocatingArray() noexcept = default;
    explicit TRelocatingArray(size_t n) { resize(n); }
    TRelocatingArray(size_t n, const T &value) { resize(n, value); }
    TRelocatingArray(std::initializer_list<T> values) { append(values.begin(), values.end()); }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    TRelocatingArray(It first, It last)
    {
        append(first, last);
    }
    TRelocatingArray(const TRelocatingArray &other) { append(other.begin(), other.end()); }
    TRelocatingArray(TRelocatingArray &&other) noexcept { swap(other); }
    ~TRelocatingArray() { release(); }

    TRelocatingArray &operator=(const TRelocatingArray &other)
    {
        if (this != &other) {
            TRelocatingArray copy(other);
            swap(copy);
        }
        return *this;
    }
    TRelocatingArray &operator=(TRelocatingArray &&other) noexcept
    {
        if (this != &other) {
            TRelocatingArray gone(std::move(*this));
            swap(other);
        }
        return *this;
    }
    TRelocatingArray &operator=(std::initializer_list<T> values)
    {
        TRelocatingArray copy(values);
        swap(copy);
        return *this;
    }

    void swap(TRelocatingArray &other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    friend void swap(TRelocatingArray &a, TRelocatingArray &b) noexcept { a.swap(b); }

    size_t size() const noexcept { return size_; }
    size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    size_t max_size() const noexcept { return size_t(PTRDIFF_MAX) / sizeof(T); }

    T *data() noexcept { return data_; }
    const T *data() const noexcept { return data_; }
    iterator begin() noexcept { return data_; }
    iterator end() noexcept { return data_ + size_; }
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size_; }
    const_iterator cbegin() const noexcept { return data_; }
    const_iterator cend() const noexcept { return data_ + size_; }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    T &operator[](size_t i) noexcept { return data_[i]; }
    const T &operator[](size_t i) const noexcept { return data_[i]; }
    T &at(size_t i) { return i < size_ ? data_[i] : outOfRange(); }
    const T &at(size_t i) const { return i < size_ ? data_[i] : outOfRange(); }
    T &front() noexcept { return data_[0]; }
    const T &front() const noexcept { return data_[0]; }
    T &back() noexcept { return data_[size_ - 1]; }
    const T &back() const noexcept { return data_[size_ - 1]; }

    void reserve(size_t n)
    {
        if (n > capacity_)
            relocate(n);
    }
    void shrink_to_fit()
    {
        if (capacity_ > size_)
            relocate(size_);
    }
    void clear() noexcept
    {
        std::destroy(begin(), end());
        size_ = 0;
    }
    void resize(size_t n) { resizeWith(n, [](T *at) { new (at) T(); }); }
    void resize(size_t n, const T &value)
    {
        const T copy(value); // value may live in this array
        resizeWith(n, [&](T *at) { new (at) T(copy); });
    }

    template <class... Args>
    T &emplace_back(Args &&...args)
    {
        if (size_ == capacity_) {
            T made(std::forward<Args>(args)...); // the arguments may refer to elements
            grow(size_ + 1);
            new (data_ + size_) T(std::move(made));
        } else {
            new (data_ + size_) T(std::forward<Args>(args)...);
        }
        return data_[size_++];
    }
    void push_back(const T &value) { emplace_back(value); }
    void push_back(T &&value) { emplace_back(std::move(value)); }
    void pop_back() noexcept { std::destroy_at(data_ + --size_); }

    template <class... Args>
    iterator emplace(const_iterator pos, Args &&...args)
    {
        const size_t at = size_t(pos - data_);
        T made(std::forward<Args>(args)...);
        if (size_ == capacity_)
            grow(size_ + 1);
        openGap(at, 1);
        new (data_ + at) T(std::move(made));
        ++size_;
        return data_ + at;
    }
    iterator insert(const_iterator pos, const T &value) { return emplace(pos, value); }
    iterator insert(const_iterator pos, T &&value) { return emplace(pos, std::move(value)); }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    iterator insert(const_iterator pos, It first, It last)
    {
        const size_t at = size_t(pos - data_);
        TRelocatingArray added(first, last); // made first: the range may be in this array
        const size_t n = added.size();
        if (n == 0)
            return data_ + at;
        if (size_ + n > capacity_)
            grow(size_ + n);
        openGap(at, n);
        std::memcpy(static_cast<void *>(data_ + at), static_cast<const void *>(added.data_), n * sizeof(T));
        size_ += n;
        added.size_ = 0; // its elements now live here
        return data_ + at;
    }
    iterator insert(const_iterator pos, std::initializer_list<T> values) { return insert(pos, values.begin(), values.end()); }
    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        T *from = data_ + (first - data_);
        T *to = data_ + (last - data_);
        std::destroy(from, to);
        std::memmove(static_cast<void *>(from), static_cast<const void *>(to), size_t(end() - to) * sizeof(T));
        size_ -= size_t(to - from);
        return from;
    }

private:
    [[noreturn]] static T &outOfRange() { throw std::out_of_range("TRelocatingArray::at"); }

    template <class It>
    void append(It first, It last)
    {
        if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>)
            reserve(size_ + size_t(std::distance(first, last)));
        for (; first != last; ++first)
            emplace_back(*first);
    }
    template <class Make>
    void resizeWith(size_t n, Make make)
    {
        if (n <= size_) {
            std::destroy(data_ + n, end());
            size_ = n;
            return;
        }
        reserve(n);
        while (size_ < n) {
            make(data_ + size_);
            ++size_;
        }
    }
    // Room for at least n elements: by half the array at least, as a vector grows.
    void grow(size_t n) { relocate(std::max(n, std::max<size_t>(16, capacity_ + capacity_ / 2))); }
    void relocate(size_t n)
    {
        if (n > max_size())
            throw std::length_error("TRelocatingArray: too many elements");
        if (n == 0) {
            release();
            return;
        }
        data_ = static_cast<T *>(data_ ? relocating_detail::Reallocate(data_, capacity_ * sizeof(T), n * sizeof(T))
                                        : relocating_detail::Allocate(n * sizeof(T)));
        capacity_ = n;
    }
    // Moves the elements from at on by n places (the room is there).
    void openGap(size_t at, size_t n)
    {
        std::memmove(static_cast<void *>(data_ + at + n), static_cast<const void *>(data_ + at), (size_ - at) * sizeof(T));
    }
    void release() noexcept
    {
        clear();
        if (data_)
            relocating_detail::Release(data_, capacity_ * sizeof(T));
        data_ = nullptr;
        capacity_ = 0;
    }

    T *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};
