// "Framework-Notifications": the notification definitions, stamped with the
// moment they are served (the list's reference time).

#include "server/Functions.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace server::functions {

FunctionEntry Notifications() {
    FunctionEntry entry;
    entry.name = "Framework-Notifications";
    entry.maxInputBytes = 16 * 1024;
    entry.bindsPlayer = true;
    entry.requiresPlayer = false;  // the list is the same for everyone
    entry.handler = [](const InvokeContext& context, const boost::json::value& input, std::string_view,
                       Storage&) -> FunctionResult {
        if (!input.is_object() && !input.is_null())
            return FunctionResult::Error("InvalidRequest", "the input must be a JSON object");
        boost::json::value list = boost::json::parse(context.config->Notifications());
        list.as_object()["InitTime"] = context.nowMs / 1000;
        return FunctionResult::Ok(boost::json::serialize(list));
    };
    return entry;
}

}  // namespace server::functions
