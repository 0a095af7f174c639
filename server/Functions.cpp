/*
 * Builds the table of callable functions by adding one entry per handler; Add keys entries by
 * their name, so a later entry with an equal name replaces the earlier one.
 */
#include "server/Functions.hpp"

namespace server {

FunctionRegistry StandardFunctions() {
    FunctionRegistry registry;
    registry.Add(functions::GameSettings());
    registry.Add(functions::RecordEventBatch());
    registry.Add(functions::Core());
    registry.Add(functions::Groups());
    registry.Add(functions::Referrals());
    registry.Add(functions::Tournaments());
    registry.Add(functions::Notifications());
    registry.Add(functions::Ads());
    registry.Add(functions::Nefta());
    registry.Add(functions::Analytics());
    return registry;
}

}  // namespace server
