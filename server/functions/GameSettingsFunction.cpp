// "GameSettings": the game settings document.

#include "server/Functions.hpp"

namespace server::functions {

FunctionSpec GameSettings() {
    FunctionSpec spec;
    spec.name = "GameSettings";
    spec.maxInputBytes = 16 * 1024;
    spec.bindsPlayer = true;
    spec.requiresPlayer = false;  // the document is the same for everyone
    spec.handler = [](const InvokeContext& context, const boost::json::value& input, std::string_view,
                      Storage&) -> FunctionResult {
        if (!input.is_object() && !input.is_null())
            return FunctionResult::Error("InvalidRequest", "the input must be a JSON object");
        return FunctionResult::Ok(context.config->GameSettings(context.baseUrl));
    };
    return spec;
}

}  // namespace server::functions
