// A received request's signature as the server reads it: the Authorization
// header, then the canonical request of whatever else came with it. The
// input is the header's value, the method, the request target, header lines
// ("name: value") up to an empty line, then the body.
#include "base/sigv4/SigV4.hpp"
#include "base/sigv4/Verifier.hpp"
#include "base/text/Strings.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Cuts the first line off rest and returns it without the newline. With no newline left it returns
// everything and empties rest, so loops over it end. A carriage return stays on the line.
std::string_view NextLine(std::string_view& rest) {
  const auto end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

// Accepts the characters HTTP allows in a header name, so "x-a" passes while "x y" and an empty
// name do not.
bool IsTokenName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) ||
          std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos))
      return false;
  return true;
}

// True for the headers that belong to the signature itself, compared without regard to case.
bool IsSigningHeader(std::string_view name) {
  for (std::string_view own :
       {sigv4::kHeaderAuthorization, sigv4::kHeaderDate, sigv4::kHeaderSecurityToken, sigv4::kHeaderContentSha256})
    if (text::EqualsIgnoringCase(name, own)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string authorization(NextLine(rest));
  sigv4::Request request;
  request.method = std::string(NextLine(rest));
  const std::string_view target = NextLine(rest);
  const auto q = target.find('?');
  // Splits at the first question mark only: "/a?b=1?c" gives the path "/a" and the query "b=1?c".
  request.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) request.query = std::string(target.substr(q + 1));
  while (!rest.empty()) {
    const std::string_view line = NextLine(rest);
    if (line.empty()) break;
    const auto colon = line.find(':');
    // A line without a colon becomes a header with an empty value. The space after a colon is
    // kept, so "a: b" has the value " b".
    request.headers.push_back({std::string(line.substr(0, colon)),
                               colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 1))});
  }
  const std::string body(rest);
  request.body = body;

  // As received: read the header, check it against a secret.
  request.headers.push_back({"Authorization", authorization});
  // The first check expects the service and region that the header itself names, the second
  // expects S3. An arbitrary signature may well be refused, so the results are dropped.
  if (auto parsed = sigv4::ParseAuthorization(authorization)) {
    (void)sigv4::Verify(request, *parsed, "secret", sigv4::VerifyOptions(parsed->service, parsed->region));
    (void)sigv4::Verify(request, *parsed, "secret", sigv4::VerifyOptions("s3", ""));
  }
  // Takes the Authorization header off again, leaving the headers as the input gave them.
  request.headers.pop_back();
  (void)sigv4::CanonicalRequest(request, sigv4::PathStyle::Normalized);
  (void)sigv4::CanonicalRequest(request, sigv4::PathStyle::S3);
  if (auto date = sigv4::FindHeader(request.headers, sigv4::kHeaderDate)) {
    // A date that parses must survive being formatted and parsed again to the same second.
    if (auto seconds = sigv4::ParseAmzDate(date->value))
      if (sigv4::ParseAmzDate(sigv4::FormatAmzDate(*seconds)) != seconds) __builtin_trap();
  }
  // Encoding and then decoding must give back the body, whatever bytes it holds.
  if (sigv4::UriDecode(sigv4::UriEncode(body, false)) != body) __builtin_trap();

  // As sent: what our signer signs over headers that can travel, our verifier accepts.
  sigv4::Request toSign;
  toSign.method = request.method;
  toSign.path = request.path;
  toSign.query = request.query;
  toSign.body = body;
  toSign.headers.push_back({"Host", "fuzz"});
  for (const auto& h : request.headers) {
    // Host is already set above, and the signer supplies its own signing headers; a second copy
    // from the input would make the request ambiguous.
    if (!IsTokenName(h.name) || IsSigningHeader(h.name) || text::EqualsIgnoringCase(h.name, "host")) continue;
    // Values come from split lines, so in practice this drops those ending in a carriage return.
    if (h.value.find_first_of("\r\n") != std::string::npos) continue;
    toSign.headers.push_back(h);
  }
  const sigv4::Credentials keys{"AKIDFUZZ", "secret", "token"};
  // The fixed date makes the outcome depend on the input alone.
  auto signedRequest = sigv4::Sign(toSign, keys, sigv4::SignOptions("us-east-1", "lambda", "20240102T030405Z"));
  // The signer may refuse a request; only one it did sign must verify.
  if (!signedRequest) return 0;
  // The verifier has to see the headers that signing added, as a server would.
  for (const auto& h : signedRequest->addedHeaders) toSign.headers.push_back(h);
  auto parsed = sigv4::ParseAuthorization(signedRequest->authorization);
  if (!parsed) __builtin_trap();
  // Uses the same secret, service and region as the signing call, so a refusal means the two sides
  // disagree.
  if (!sigv4::Verify(toSign, *parsed, "secret", sigv4::VerifyOptions("lambda", "us-east-1"))) __builtin_trap();
  return 0;
}
