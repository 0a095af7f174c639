/*
 * Serializes a JSON value to compact text by walking it recursively and appending to one string.
 * Numbers are formatted here, while strings and keys go through the library for quoting and
 * escaping. Escaped line breaks keep the result on one line; the caller adds the final break.
 */
#include "engine/automation/JsonLine.hpp"

#include <charconv>
#include <cmath>

namespace engine::automation {

namespace json = boost::json;

namespace {

void Write(std::string& out, const json::value& v) {
  switch (v.kind()) {
    case json::kind::null: out += "null"; break;
    case json::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case json::kind::int64: out += std::to_string(v.get_int64()); break;
    case json::kind::uint64: out += std::to_string(v.get_uint64()); break;
    case json::kind::double_: {
      double d = v.get_double();
      if (!std::isfinite(d)) {
        out += "null";  // JSON has no NaN or infinity
        break;
      }
      char buf[64];
      // Gives the shortest text that reads back as the same double, whatever the locale: 1.0
      // becomes 1 and 0.5 stays 0.5.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
      out.append(buf, ec == std::errc() ? end : buf);
      break;
    }
    case json::kind::string: out += json::serialize(v.get_string()); break;
    case json::kind::array: {
      out += '[';
      bool first = true;
      for (const json::value& e : v.get_array()) {
        if (!first) out += ',';
        first = false;
        Write(out, e);
      }
      out += ']';
      break;
    }
    case json::kind::object: {
      out += '{';
      bool first = true;
      for (const auto& kv : v.get_object()) {
        if (!first) out += ',';
        first = false;
        // Keys need the same escaping as string values, since they may contain quotes.
        out += json::serialize(json::string_view(kv.key()));
        out += ':';
        Write(out, kv.value());
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string ToJsonLine(const json::value& v) {
  std::string out;
  Write(out, v);
  return out;
}

}  // namespace engine::automation
