// "Framework-Nefta": the caller's own NFT assets, read-only. The player is
// the one the signed caller is bound to; a wallet address in the payload
// is never looked up, so nobody can list another player's holdings. No
// ownership is recorded on this server yet, so the list is empty.

#include "base/json/Records.hpp"
#include "server/Functions.hpp"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace server::functions {
namespace {

struct NeftaInput {
    std::string action;
};
BOOST_DESCRIBE_STRUCT(NeftaInput, (), (action))

FunctionResult Handle(const InvokeContext& context, const boost::json::value& input, std::string_view, Storage&) {
    if (!input.is_object()) return FunctionResult::Error("InvalidRequest", "the input must be a JSON object");
    NeftaInput request;
    if (auto error = engine::json::ReadValue(input, request)) return FunctionResult::Error("InvalidRequest", *error);
    if (request.action != "get")
        return FunctionResult::Error("InvalidRequestType",
                                     "action '" + request.action.substr(0, 40) + "' is not known");
    if (context.playerUid.empty()) return FunctionResult::Error("InvalidRequest", "the request needs the player id");
    boost::json::object reply{{"balance", 0}, {"assets", boost::json::array()}};
    return FunctionResult::Ok(boost::json::serialize(reply));
}

}  // namespace

FunctionEntry Nefta() {
    FunctionEntry entry;
    entry.name = "Framework-Nefta";
    entry.maxInputBytes = 16 * 1024;
    entry.bindsPlayer = true;
    entry.requiresPlayer = true;
    entry.handler = Handle;
    return entry;
}

}  // namespace server::functions
