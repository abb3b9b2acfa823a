#pragma once
// The one result type above the data library: a value, or a message saying
// why there is none. Its surface follows std::expected (has_value, value,
// error, operator bool, operator*, operator->, value_or) so that it can give
// way to std::expected once the compiler has it. The message is text for the
// user, complete as it stands ("Cannot open F1.DAT: permission denied.").
//
//   Outcome<int> parsed = parseCount(text);
//   if (!parsed) return Failure(parsed.error());
//   use(*parsed);
//
// Outcome<void> carries only success or a message.
#include <QString>

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillon {

// The failing side of an Outcome, built with Failure("...") and converted to
// any Outcome<T>.
struct Failure {
    explicit Failure(QString message) : text(std::move(message)) {}
    QString text;
};

template <typename T>
class [[nodiscard]] Outcome {
public:
    using value_type = T;

    Outcome(T value) : m_value(std::move(value)) {}
    Outcome(Failure failure) : m_error(std::move(failure.text)) {}

    bool has_value() const noexcept { return m_value.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }

    // The value; only when has_value().
    T& value() & { assert(has_value()); return *m_value; }
    const T& value() const& { assert(has_value()); return *m_value; }
    T&& value() && { assert(has_value()); return std::move(*m_value); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <typename U>
    T value_or(U&& fallback) const& {
        return has_value() ? *m_value : static_cast<T>(std::forward<U>(fallback));
    }

    // The message; empty when has_value().
    const QString& error() const noexcept { return m_error; }

private:
    std::optional<T> m_value;
    QString m_error;
};

template <>
class [[nodiscard]] Outcome<void> {
public:
    using value_type = void;

    Outcome() = default;
    Outcome(Failure failure) : m_failed(true), m_error(std::move(failure.text)) {}

    bool has_value() const noexcept { return !m_failed; }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const { assert(has_value()); }
    const QString& error() const noexcept { return m_error; }

private:
    bool m_failed = false;
    QString m_error;
};

// Success without a value, for Outcome<void>.
inline Outcome<void> Success() { return {}; }

} // namespace quillon
