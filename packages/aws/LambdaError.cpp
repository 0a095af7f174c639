/*
 * Classifies a function's output as an error text or an ordinary reply, letting a message in the
 * output take precedence over the service's flag.
 */
#include "packages/aws/LambdaError.hpp"

#include <boost/json/parse.hpp>

namespace Ostrel::AWS {

std::optional<std::string> DetectLambdaError(std::string_view output, bool flaggedByService) {
    boost::system::error_code ec;
    const boost::json::value v = boost::json::parse(output, ec);
    if (!ec && v.is_object()) {
        const auto& o = v.get_object();
        if (auto it = o.find("errorMessage"); it != o.end()) {
            if (it->value().is_string() && !it->value().get_string().empty())
                return std::string(it->value().get_string());
            // An errorMessage that is null, empty or not a string still counts as a failure,
            // reported with the generic text.
            return std::string(kUnnamedFunctionError);
        }
    }
    if (flaggedByService) return std::string(kUnnamedFunctionError);
    return std::nullopt;
}

}  // namespace Ostrel::AWS
