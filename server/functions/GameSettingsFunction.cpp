// "GameSettings": the game settings document.

#include "server/Functions.hpp"

namespace server::functions {

FunctionEntry GameSettings() {
    FunctionEntry entry;
    entry.name = "GameSettings";
    entry.maxInputBytes = 16 * 1024;
    entry.bindsPlayer = true;
    entry.requiresPlayer = false;  // the document is the same for everyone
    entry.handler = [](const InvokeContext& context, const boost::json::value& input, std::string_view,
                      Storage&) -> FunctionResult {
        if (!input.is_object() && !input.is_null())
            return FunctionResult::Error("InvalidRequest", "the input must be a JSON object");
        return FunctionResult::Ok(context.config->GameSettings(context.baseUrl));
    };
    return entry;
}

}  // namespace server::functions
