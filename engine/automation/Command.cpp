/*
 * Reads typed arguments out of a parsed JSON object and records the first thing that was wrong.
 * The accessors for required arguments go through Find, which reports a missing key, then check
 * the type themselves and report a wrong one. A handler can therefore read several arguments in a
 * row and test the results once. The object is held by reference and must outlive the command.
 */
#include "engine/automation/Command.hpp"

#include <cmath>
#include <limits>

namespace engine::automation {

namespace json = boost::json;

// The view points into the arguments. A missing "do" and one that is not a string both give an
// empty view.
std::string_view Command::name() const {
  auto it = args_.find("do");
  if (it == args_.end() || !it->value().is_string()) return {};
  return it->value().get_string();
}

void Command::Fail(std::string error) {
  if (failed_) return;
  failed_ = true;
  error_ = std::move(error);
}

// A key holding JSON null counts as present, so the caller's type check rejects it, not this
// lookup.
const json::value* Command::Find(std::string_view key, bool required) {
  auto it = args_.find(key);
  if (it == args_.end()) {
    if (required) Fail("missing \"" + std::string(key) + "\"");
    return nullptr;
  }
  return &it->value();
}

// The parser picks one of three number kinds by the text, so 3, 3.0 and a value beyond int64
// arrive differently. Integers above 2^53 may be rounded here.
static std::optional<double> AsNumber(const json::value& v) {
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  if (v.is_uint64()) return static_cast<double>(v.get_uint64());
  if (v.is_double()) return v.get_double();
  return std::nullopt;
}

std::optional<double> Command::Number(std::string_view key) {
  const json::value* v = Find(key, true);
  if (!v) return std::nullopt;
  auto n = AsNumber(*v);
  if (!n || !std::isfinite(*n)) {
    Fail("\"" + std::string(key) + "\" must be a number");
    return std::nullopt;
  }
  return n;
}

std::optional<int> Command::Int(std::string_view key) {
  const json::value* v = Find(key, true);
  if (!v) return std::nullopt;
  auto n = AsNumber(*v);
  // 3.0 passes as 3 and 3.5 fails. The range is tested before the cast because converting an
  // out-of-range double to int is undefined.
  if (!n || *n != std::floor(*n) || *n < std::numeric_limits<int>::min() ||
      *n > std::numeric_limits<int>::max()) {
    Fail("\"" + std::string(key) + "\" must be an integer");
    return std::nullopt;
  }
  return static_cast<int>(*n);
}

std::optional<bool> Command::Bool(std::string_view key) {
  const json::value* v = Find(key, true);
  if (!v) return std::nullopt;
  if (!v->is_bool()) {
    Fail("\"" + std::string(key) + "\" must be true or false");
    return std::nullopt;
  }
  return v->get_bool();
}

std::optional<std::string> Command::String(std::string_view key) {
  const json::value* v = Find(key, true);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    Fail("\"" + std::string(key) + "\" must be a string");
    return std::nullopt;
  }
  return std::string(v->get_string());
}

std::optional<std::array<double, 2>> Command::Point(std::string_view key) {
  const json::value* v = Find(key, true);
  if (!v) return std::nullopt;
  const json::array* a = v->if_array();
  std::optional<double> x, y;
  if (a && a->size() == 2) {
    x = AsNumber((*a)[0]);
    y = AsNumber((*a)[1]);
  }
  // A value that is no array, or has another length than two, leaves x and y empty and ends in the
  // same message.
  if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) {
    Fail("\"" + std::string(key) + "\" must be [x, y]");
    return std::nullopt;
  }
  return std::array<double, 2>{*x, *y};
}

std::optional<std::vector<int>> Command::IntList(std::string_view key) {
  const json::value* v = Find(key, true);
  if (!v) return std::nullopt;
  const json::array* a = v->if_array();
  if (!a) {
    Fail("\"" + std::string(key) + "\" must be a list of integers");
    return std::nullopt;
  }
  std::vector<int> out;
  out.reserve(a->size());
  // One bad element fails the whole list; an empty list is valid and gives an empty vector.
  for (const json::value& e : *a) {
    auto n = AsNumber(e);
    if (!n || *n != std::floor(*n) || std::abs(*n) > std::numeric_limits<int>::max()) {
      Fail("\"" + std::string(key) + "\" must be a list of integers");
      return std::nullopt;
    }
    out.push_back(static_cast<int>(*n));
  }
  return out;
}

// A present but wrong value also returns the fallback, so the caller has to check failed() to tell
// the two apart.
double Command::NumberOr(std::string_view key, double fallback) {
  if (!Has(key)) return fallback;
  return Number(key).value_or(fallback);
}

bool Command::BoolOr(std::string_view key, bool fallback) {
  if (!Has(key)) return fallback;
  return Bool(key).value_or(fallback);
}

}  // namespace engine::automation
