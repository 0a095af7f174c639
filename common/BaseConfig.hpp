#pragma once
// The framework section of the game configuration (its top-level keys).

#include <optional>
#include <string>
#include <string_view>

#include <boost/describe/class.hpp>

namespace Ostrel {

struct BaseConfig {
    bool isLive = false;      // not read by the app
    bool mustUpdate = false;  // not read by the app
    bool isInReview = false;
    std::optional<std::string> updateLink;  // not read by the app
    std::optional<std::string> awsQualifier;
    std::optional<std::string> httpQualifier;
};
BOOST_DESCRIBE_STRUCT(BaseConfig, (), (isLive, mustUpdate, isInReview, updateLink, awsQualifier, httpQualifier))

// None when the text is not a JSON object this section can be read from.
std::optional<BaseConfig> ReadBaseConfig(std::string_view text);

}  // namespace Ostrel
