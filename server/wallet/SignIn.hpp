#pragma once
// Sign-In with Ethereum (EIP-4361): the message the server hands out for a
// wallet to sign, a strict reader of such messages, and the check that a
// signed one is the message issued, by the address it names, still in time.

#include "server/Result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server::wallet {

struct SignInMessage {
    std::string domain;   // host[:port] the request comes from
    std::string address;  // EIP-55 spelling
    std::string statement;  // optional; one line
    std::string uri;
    std::string version = "1";
    std::int64_t chainId = 1;
    std::string nonce;  // 8 or more letters and digits
    std::int64_t issuedAtMs = 0;
    std::optional<std::int64_t> expirationMs;
    std::optional<std::int64_t> notBeforeMs;
    std::optional<std::string> requestId;
    std::vector<std::string> resources;
};

std::string SignInText(const SignInMessage& message);
// Reads a message in exactly the layout of the standard; anything else is refused.
Result<SignInMessage> ParseSignIn(const std::string& text);

// RFC 3339 date-times, as the messages carry them ("2026-12-24T15:31:46Z").
std::string Rfc3339(std::int64_t unixMs);
std::optional<std::int64_t> ParseRfc3339(const std::string& text);

// What the server issued, to hold a signed message against.
struct SignInExpectation {
    std::string domain;
    std::string address;  // lower case
    std::string uri;
    std::int64_t chainId = 0;
    std::string nonce;
};

// The signer (lower case) when `text` is a message as expected, unexpired at
// `nowMs`, signed (personal_sign) by the address it names; else why not.
Result<std::string> VerifySignIn(const std::string& text, const std::string& signatureHex,
                                 const SignInExpectation& expected, std::int64_t nowMs);

}  // namespace server::wallet
