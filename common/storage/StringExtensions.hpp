#pragma once

#include "base/json/Records.hpp"

#include <string>
#include <string_view>

namespace Ostrel {

class StringExtensions {
public:
    // The framework's standard serialisation: public fields in declaration
    // order (bases first), absent text as null, no whitespace.
    template <class T>
    static std::string ToJson(const T& object) {
        return engine::json::Write(object);
    }

    static std::string Add(std::string_view str, std::string_view newStr, std::string_view endChar) {
        std::string out;
        out.reserve(str.size() + newStr.size() + endChar.size());
        out.append(str).append(newStr).append(endChar);
        return out;
    }
    static std::string Add(std::string_view str, std::string_view newStr, char endChar) {
        return Add(str, newStr, std::string_view(&endChar, 1));
    }
};

}  // namespace Ostrel
