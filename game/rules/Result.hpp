// A value or an error text: how the rules library reports failures without
// exceptions (bad deal orders, damaged snapshots, records that do not replay).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace rules {

struct Error {
    std::string message;
};

template <typename T>
class Result {
public:
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(data_); }
    T& value() & { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(data_).message; }

private:
    std::variant<T, Error> data_;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace rules
