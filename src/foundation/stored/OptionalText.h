#pragma once
#include <QString>
#include <utility>

// A text that most holders leave empty, kept in one pointer: an empty one
// costs 8 bytes instead of a QString's 24, and a set one a small block
// besides the shared text. Reads as a const QString &; an empty text reads
// as a null QString.
class TOptionalText {
public:
    TOptionalText() noexcept = default;
    TOptionalText(const QString &text) { set(text); }
    TOptionalText(QString &&text) { set(std::move(text)); }
    TOptionalText(const TOptionalText &other) : text_(other.text_ ? new QString(*other.text_) : nullptr) {}
    TOptionalText(TOptionalText &&other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    ~TOptionalText() { delete text_; }

    TOptionalText &operator=(const TOptionalText &other)
    {
        if (this != &other)
            set(other.str());
        return *this;
    }
    TOptionalText &operator=(TOptionalText &&other) noexcept
    {
        std::swap(text_, other.text_);
        return *this;
    }
    TOptionalText &operator=(const QString &text)
    {
        set(text);
        return *this;
    }
    TOptionalText &operator=(QString &&text)
    {
        set(std::move(text));
        return *this;
    }

    const QString &str() const { return text_ ? *text_ : empty(); }
    operator const QString &() const { return str(); }
    bool isEmpty() const noexcept { return !text_; }
    qsizetype size() const noexcept { return text_ ? text_->size() : 0; }
    void clear() noexcept
    {
        delete text_;
        text_ = nullptr;
    }

    friend bool operator==(const TOptionalText &a, const TOptionalText &b) { return a.str() == b.str(); }
    friend bool operator==(const TOptionalText &a, const QString &b) { return a.str() == b; }
    friend bool operator==(const TOptionalText &a, QLatin1StringView b) { return a.str() == b; }
    friend QString operator+(const TOptionalText &a, const QString &b) { return a.str() + b; }
    friend QString operator+(const QString &a, const TOptionalText &b) { return a + b.str(); }

private:
    static const QString &empty();
    template <class S>
    void set(S &&text)
    {
        if (text.isEmpty()) {
            clear();
        } else if (text_) {
            *text_ = std::forward<S>(text);
        } else {
            text_ = new QString(std::forward<S>(text));
        }
    }

    QString *text_ = nullptr;
};
// One owning pointer: it moves as bytes.
Q_DECLARE_TYPEINFO(TOptionalText, Q_RELOCATABLE_TYPE);
