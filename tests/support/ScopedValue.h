#pragma once
#include <type_traits>
#include <utility>

// Gives a variable (a global setting a test shortens or stretches) a value
// for one scope and puts the old value back when the scope ends, however it
// ends: a failed assertion or an exception leaves the rest of the test
// program with the value it had.
template <class T>
class ScopedValue {
public:
    ScopedValue(T &variable, std::type_identity_t<T> value)
        : variable_(variable), saved_(std::exchange(variable, std::move(value)))
    {
    }
    ~ScopedValue() { variable_ = std::move(saved_); }
    ScopedValue(const ScopedValue &) = delete;
    ScopedValue &operator=(const ScopedValue &) = delete;

private:
    T &variable_;
    T saved_;
};
