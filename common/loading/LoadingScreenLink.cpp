/*
 * Holds one process-wide slot of handlers and forwards each call to it when the matching handler
 * is set.
 */
#include "common/loading/LoadingScreenLink.hpp"

#include <memory>

namespace Ostrel {

namespace {
struct Slot {
    LoadingScreenLink::Handlers handlers;
};
std::shared_ptr<Slot>& Current() {
    static std::shared_ptr<Slot> slot;
    return slot;
}
}  // namespace

engine::Connection LoadingScreenLink::Attach(Handlers handlers) {
    auto slot = std::make_shared<Slot>(Slot{std::move(handlers)});
    Current() = slot;
    std::weak_ptr<Slot> weak = slot;
    return engine::Connection([weak] {
        // A later Attach() replaces the slot, so dropping an older connection must leave the newer
        // handlers in place.
        if (auto s = weak.lock(); s && Current() == s) Current().reset();
    });
}

bool LoadingScreenLink::Showing() {
    // The local copy keeps the slot alive even if the handler drops its own connection.
    auto s = Current();
    return s && s->handlers.showing && s->handlers.showing();
}

void LoadingScreenLink::ContinueOffline() {
    if (auto s = Current(); s && s->handlers.continueOffline) s->handlers.continueOffline();
}

void LoadingScreenLink::RestartAfterOffline() {
    if (auto s = Current(); s && s->handlers.restartAfterOffline) s->handlers.restartAfterOffline();
}

}  // namespace Ostrel
