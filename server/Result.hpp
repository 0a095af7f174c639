#pragma once
// Value or error text: the server's components report failures this way and
// never throw across their boundaries.

#include <optional>
#include <string>
#include <utility>

namespace server {

template <typename T>
class Result {
public:
    static Result Ok(T value) { return Result(std::move(value), {}); }
    static Result Fail(std::string error) { return Result(std::nullopt, std::move(error)); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const std::string& error() const { return error_; }

private:
    Result(std::optional<T> value, std::string error) : value_(std::move(value)), error_(std::move(error)) {}
    std::optional<T> value_;
    std::string error_;
};

struct Done {};
using Status = Result<Done>;
inline Status Ok() { return Status::Ok(Done{}); }
inline Status Fail(std::string error) { return Status::Fail(std::move(error)); }

}  // namespace server
