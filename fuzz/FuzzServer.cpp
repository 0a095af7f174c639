/*
 * Runs one embedded server for the whole process and plays its client over socket pairs. The first
 * Get starts the server on a temporary folder, then asks its identity service for an id and for
 * credentials, using the same Exchange that later carries the fuzz input. SignedPost only builds
 * request text with those credentials; the caller passes it to Exchange. The server and the keys
 * are file globals, so they must be set before either method is used.
 */
#include "fuzz/FuzzServer.hpp"

#include "base/log/Log.hpp"
#include "base/sigv4/SigV4.hpp"
#include "server/EmbeddedServer.hpp"

#include <boost/json/parse.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace fuzzing {
namespace {

constexpr const char* kPool = "us-east-1:0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";

std::unique_ptr<server::EmbeddedServer> g_server;
sigv4::Credentials g_keys;

// Aborts, so a broken setup stops the run at once. Exit handlers do not run on this path.
[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "fuzz server: %s\n", why.c_str());
  std::abort();
}

// Everything after the first blank line, or an empty string when there is none.
std::string BodyOf(const std::string& reply) {
  const auto at = reply.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

// Sent unsigned, because the keys for signing come out of these very calls.
std::string IdentityCall(FuzzServer& s, const std::string& target, const std::string& body) {
  std::string raw =
      "POST / HTTP/1.1\r\nHost: fuzz\r\nContent-Type: application/x-amz-json-1.1\r\nX-Amz-Target: " + target +
      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return BodyOf(s.Exchange(raw));
}

}  // namespace

FuzzServer& FuzzServer::Get() {
  static FuzzServer* instance = new FuzzServer();  // lives for the whole process
  return *instance;
}

// The order matters: the server must be running before the identity calls, and
// GetCredentialsForIdentity needs the id that GetId returned. Nothing here may call Get, whose
// static is still being initialized.
FuzzServer::FuzzServer() {
  engine::log::SetLevel(engine::log::Level::Error);
  char pattern[] = "/tmp/brightpip-fuzz-XXXXXX";
  if (!::mkdtemp(pattern)) Die("no temporary folder");
  const std::filesystem::path data = pattern;
  // Gone when the program ends (the folder stays open to the server until then).
  std::atexit([] {
    // The handler is registered before the server is created, hence the null check.
    if (g_server) g_server->Stop();
  });
  server::ServerOptions options;
  options.dataDir = data;
  options.adjustSettings = [](server::ServerSettings& s) {
    // One fuzzing client calls many times a second; the limits would answer every call the same.
    s.rateLimit = {1e9, 1e9};
    s.identityRateLimit = {1e9, 1e9};
    // 1 << 40 is 1,099,511,627,776 bytes, for the hourly and the total limit alike.
    s.storageQuota.identityBytesPerHour = s.storageQuota.identityBytesTotal = 1LL << 40;
    s.storageQuota.addressBytesPerHour = 1LL << 40;
  };
  g_server = std::make_unique<server::EmbeddedServer>(options);
  if (auto url = g_server->Start(); !url) Die(url.error());

  // Parsing throws on an empty or malformed body, and at() throws on a missing field, so no input
  // runs without credentials.
  auto id = boost::json::parse(
      IdentityCall(*this, "AWSCognitoIdentityService.GetId", std::string(R"({"IdentityPoolId":")") + kPool + R"("})"));
  const std::string identityId(id.at("IdentityId").as_string());
  auto creds = boost::json::parse(IdentityCall(*this, "AWSCognitoIdentityService.GetCredentialsForIdentity",
                                               R"({"IdentityId":")" + identityId + R"("})"));
  const auto& c = creds.at("Credentials").as_object();
  g_keys.accessKeyId = std::string(c.at("AccessKeyId").as_string());
  g_keys.secretAccessKey = std::string(c.at("SecretKey").as_string());
  g_keys.sessionToken = std::string(c.at("SessionToken").as_string());
}

std::string FuzzServer::Exchange(std::string_view bytes) {
  // pair[0] is the server's end and pair[1] the client's.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) Die("no socket pair");
  ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  // The client writes and reads on its own thread, as a peer would: neither side may wait on a full buffer.
  std::string reply;
  std::thread peer([&] {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(pair[1], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      // The server may close before reading everything. MSG_NOSIGNAL turns that into an error
      // return instead of a SIGPIPE, and whatever it answered is still read below.
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(pair[1], SHUT_WR);
    char buffer[16384];
    ssize_t n;
    while ((n = ::recv(pair[1], buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
    ::close(pair[1]);
  });
  // A socket pair has no network peer, so a fixed address and port stand for the client. Closing
  // pair[0] is what ends the peer's read loop; otherwise the join would hang.
  g_server->ServeConnection(pair[0], "203.0.113.9", 40000);  // closes its end
  // The peer thread appends to reply, so it may be read only after the join.
  peer.join();
  return reply;
}

std::string FuzzServer::SignedPost(const std::string& service, const std::string& path, const std::string& query,
                                   std::string_view body) const {
  sigv4::Request request;
  request.method = "POST";
  request.path = path;
  request.query = query;
  request.headers = {{"Host", "fuzz"}, {"Content-Type", "application/json"}};
  request.body = body;
  // Signed with the current time, so the same input yields different request bytes from one second
  // to the next.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  sigv4::SignOptions options("us-east-1", service, sigv4::FormatAmzDate(now));
  auto signedRequest = sigv4::Sign(request, g_keys, options);
  if (!signedRequest) Die("cannot sign: " + signedRequest.error());
  // The path, query and headers must go out just as they were signed. Content-Length is added
  // afterwards and was not among the headers given to the signer.
  std::string out = "POST " + path + (query.empty() ? "" : "?" + query) + " HTTP/1.1\r\n";
  for (const auto& h : request.headers) out += h.name + ": " + h.value + "\r\n";
  for (const auto& h : signedRequest->addedHeaders) out += h.name + ": " + h.value + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

}  // namespace fuzzing
