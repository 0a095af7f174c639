#include "common/BaseConfig.hpp"

#include "base/json/Records.hpp"

namespace Ostrel {

std::optional<BaseConfig> ReadBaseConfig(std::string_view text) {
    // A bare null would read as a default record; only an object carries the section.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i == text.size() || text[i] != '{') return std::nullopt;
    auto parsed = engine::json::Parse<BaseConfig>(text);
    if (!parsed) return std::nullopt;
    return *parsed;
}

}  // namespace Ostrel
