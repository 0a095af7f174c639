// The body of every signed call a player can make, as the server receives it:
// the first byte picks the function or route, the rest is the body, signed
// by the fuzz player so it reaches the handler through the real checks.
#include "fuzz/FuzzServer.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

enum class Kind { Invoke, Api, Identity, Unsigned };

struct Route {
  Kind kind;
  const char* name;  // the function, the path, or the identity pool's operation
};

// Seeds start with 'A' + the index (see fuzz/corpus/server_functions).
constexpr Route kRoutes[] = {
    {Kind::Invoke, "Vozeruzaz-Core"},
    {Kind::Invoke, "Framework-RecordEventBatch"},
    {Kind::Invoke, "GameSettings"},
    {Kind::Invoke, "Vozeruzaz-Groups"},
    {Kind::Invoke, "Framework-Wallet"},
    {Kind::Invoke, "Vozeruzaz-Tournaments"},
    {Kind::Invoke, "Framework-Notifications"},
    {Kind::Api, "/live/wallet"},
    {Kind::Api, "/live/dbid"},
    {Kind::Api, "/live/geo"},
    {Kind::Api, "/live/GameSettings"},
    {Kind::Identity, "AWSCognitoIdentityService.GetId"},
    {Kind::Identity, "AWSCognitoIdentityService.GetCredentialsForIdentity"},
    {Kind::Invoke, "Vozeruzaz-Ads"},
    {Kind::Invoke, "Framework-Nefta"},
    {Kind::Invoke, "Framework-Analytics"},
    {Kind::Unsigned, "/live/offerwall-postback"},
    {Kind::Unsigned, "/connect-wallet/complete"},
};
constexpr std::size_t kRouteCount = sizeof kRoutes / sizeof kRoutes[0];

std::string UnsignedPost(const std::string& path, const std::string& extraHeaders, std::string_view body) {
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: fuzz\r\n" + extraHeaders +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  request.append(body);
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto& server = fuzzing::FuzzServer::Get();
  const Route& route = kRoutes[(data[0] - 'A' + 256) % kRouteCount];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string request;
  switch (route.kind) {
    case Kind::Invoke:
      request = server.SignedPost("lambda", std::string("/2015-03-31/functions/") + route.name + "/invocations",
                                  "Qualifier=live", body);
      break;
    case Kind::Api:
      request = server.SignedPost("execute-api", route.name, "", body);
      break;
    case Kind::Identity:
      request = UnsignedPost(
          "/", std::string("Content-Type: application/x-amz-json-1.1\r\nX-Amz-Target: ") + route.name + "\r\n", body);
      break;
    case Kind::Unsigned:
      request = UnsignedPost(route.name, "Content-Type: application/json\r\nX-Offerwall-Signature: 00\r\n", body);
      break;
  }
  const std::string reply = server.Exchange(request);
  // A well-formed request always gets an answer, and a server error is a fault.
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.rfind("HTTP/1.1 500", 0) == 0) __builtin_trap();
  return 0;
}
