#pragma once
// One automation command as the driver hands it to a handler: the parsed
// arguments, typed accessors that record what was wrong, and the reply the
// handler fills. A handler never throws; it calls Fail() and returns.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json.hpp>

namespace engine::automation {

class Command {
 public:
  explicit Command(const boost::json::object& args) : args_(args) {}

  // The value of "do".
  std::string_view name() const;
  const boost::json::object& args() const { return args_; }
  bool Has(std::string_view key) const { return args_.contains(key); }

  // Required arguments: nullopt (and the command failed) when missing or of
  // another type. Numbers accept integers and decimals alike.
  std::optional<double> Number(std::string_view key);
  std::optional<int> Int(std::string_view key);
  std::optional<bool> Bool(std::string_view key);
  std::optional<std::string> String(std::string_view key);
  // [x, y]
  std::optional<std::array<double, 2>> Point(std::string_view key);
  std::optional<std::vector<int>> IntList(std::string_view key);

  // Optional arguments: the default when absent, a failure when present but wrong.
  double NumberOr(std::string_view key, double fallback);
  bool BoolOr(std::string_view key, bool fallback);

  // Fields of the reply beside "ok".
  boost::json::object& reply() { return reply_; }

  // The first failure wins: it is usually the cause of the later ones.
  void Fail(std::string error);
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 private:
  const boost::json::value* Find(std::string_view key, bool required);

  const boost::json::object& args_;
  boost::json::object reply_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace engine::automation
