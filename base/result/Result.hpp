#pragma once
// A value or an error text: how every layer reports a failure without
// throwing (standard library only, so the rules model can use it too).
//
//   Result<int> Parse(...) { if (bad) return fail("why"); return 42; }
//   auto r = Parse(...); if (!r) log(r.error()); else use(*r);
//   Result<T>::Ok(value), Result<T>::Fail("why") say the same.

#include <string>
#include <utility>
#include <variant>

namespace base {

struct Error {
    std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <typename T> class Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: a value converts
    Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: so does an error

    static Result Ok(T value) { return Result(std::move(value)); }
    static Result Fail(std::string message) { return Result(Error{std::move(message)}); }

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(data_); }
    T& value() & { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // Empty when ok.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(data_).message;
    }

private:
    std::variant<T, Error> data_;
};

}  // namespace base
