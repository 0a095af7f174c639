#pragma once
// An app-wide hook: a list of callbacks run in subscription order.
//
// Two ways in: Subscribe() hands back a connection that removes the callback
// when it goes away (a destroyed screen never hears the hook again), and
// Keep() holds the callback for the rest of the process, which is what the
// framework's own "call me whenever this is set" subscriptions do.
//
// A callback that throws is logged with the hook's name and the callbacks
// after it still run: one bad settings section must not starve the others.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Signal.hpp"

namespace Ostrel {

namespace detail {
// Writes "Error in <hook> subscriber: <what>" at error level.
void ReportHookFailure(const std::string& hook, const char* what);
}  // namespace detail

template <class... Args>
class Hook {
public:
    using Handler = std::function<void(Args...)>;

    explicit Hook(std::string name) : name_(std::move(name)) {}
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;

    [[nodiscard]] engine::Connection Subscribe(Handler handler) {
        return signal_->Connect(Guard(std::move(handler)));
    }

    void Keep(Handler handler) { kept_.push_back(signal_->Connect(Guard(std::move(handler)))); }

    void Raise(Args... args) { signal_->Emit(args...); }

    std::size_t size() const { return signal_->size(); }
    const std::string& name() const { return name_; }

    // Drops every callback (process teardown, test isolation); not from
    // inside a callback of this hook.
    void Clear() {
        kept_.clear();
        signal_ = std::make_unique<engine::Signal<void(Args...)>>();
    }

private:
    Handler Guard(Handler handler) {
        return [name = name_, handler = std::move(handler)](Args... args) {
            try {
                handler(args...);
            } catch (const std::exception& e) {
                detail::ReportHookFailure(name, e.what());
            } catch (...) {
                detail::ReportHookFailure(name, "unknown error");
            }
        };
    }

    std::string name_;
    std::unique_ptr<engine::Signal<void(Args...)>> signal_ = std::make_unique<engine::Signal<void(Args...)>>();
    std::vector<engine::Connection> kept_;
};

}  // namespace Ostrel
