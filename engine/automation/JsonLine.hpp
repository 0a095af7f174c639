#pragma once
// A JSON value as one line, with numbers as people write them ("0.5",
// "540", "10.016666666666667") rather than Boost.JSON's exponent form.

#include <string>

#include <boost/json.hpp>

namespace engine::automation {

std::string ToJsonLine(const boost::json::value& v);

}  // namespace engine::automation
