#pragma once
// How a function's output is told apart from its error: the output is a
// failure when it is a JSON object with a top-level field named
// "errorMessage" (or when the service flagged it as the function's error);
// a text value that merely contains the word is an ordinary reply.

#include <optional>
#include <string>
#include <string_view>

#include <boost/describe/class.hpp>

namespace Ostrel::AWS {

struct LambdaError {
    std::optional<std::string> errorMessage;
};
BOOST_DESCRIBE_STRUCT(LambdaError, (), (errorMessage))

// Used when a failing output names no message.
inline constexpr const char* kUnnamedFunctionError = "the function reported an error without a message";

// The error text of a failing output, none for a reply.
std::optional<std::string> DetectLambdaError(std::string_view output, bool flaggedByService);

}  // namespace Ostrel::AWS
