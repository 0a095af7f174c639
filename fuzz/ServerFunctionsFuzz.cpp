// The body of every signed call a player can make, as the server receives it:
// the first byte picks the function or route, the rest is the body, signed
// by the fuzz player so it reaches the handler through the real checks.
#include "fuzz/FuzzServer.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

struct Route {
  const char* service;  // "lambda": an invoke of `name`; "execute-api": a POST to `name`; "": the identity pool
  const char* name;
};

// Seeds start with 'A' + the index (see fuzz/corpus/server_functions).
constexpr Route kRoutes[] = {
    {"lambda", "Vozeruzaz-Core"},
    {"lambda", "Framework-RecordEventBatch"},
    {"lambda", "GameSettings"},
    {"lambda", "Vozeruzaz-Groups"},
    {"lambda", "Framework-Wallet"},
    {"lambda", "Vozeruzaz-Tournaments"},
    {"lambda", "Framework-Notifications"},
    {"execute-api", "/live/wallet"},
    {"execute-api", "/live/dbid"},
    {"execute-api", "/live/geo"},
    {"execute-api", "/live/GameSettings"},
    {"", "AWSCognitoIdentityService.GetId"},
    {"", "AWSCognitoIdentityService.GetCredentialsForIdentity"},
};
constexpr std::size_t kRouteCount = sizeof kRoutes / sizeof kRoutes[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto& server = fuzzing::FuzzServer::Get();
  const Route& route = kRoutes[(data[0] - 'A' + 256) % kRouteCount];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string service = route.service;
  std::string request;
  if (service == "lambda") {
    request = server.SignedPost(service, std::string("/2015-03-31/functions/") + route.name + "/invocations",
                                "Qualifier=live", body);
  } else if (service == "execute-api") {
    request = server.SignedPost(service, route.name, "", body);
  } else {
    request = std::string("POST / HTTP/1.1\r\nHost: fuzz\r\nContent-Type: application/x-amz-json-1.1\r\n") +
              "X-Amz-Target: " + route.name + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request.append(body);
  }
  const std::string reply = server.Exchange(request);
  // A well-formed request always gets an answer, and a server error is a fault.
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.rfind("HTTP/1.1 500", 0) == 0) __builtin_trap();
  return 0;
}
