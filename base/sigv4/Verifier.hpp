#pragma once
// Server side of Signature Version 4: reads the Authorization header of a
// received request and checks its signature against the secret of the key it
// names. Who owns the key, whether it expired and whether the clock is close
// enough are the caller's questions; this answers only "was it signed with
// this secret, over these bytes".

#include "base/sigv4/SigV4.hpp"

namespace sigv4 {

struct Authorization {
    std::string accessKeyId;
    std::string date;  // yyyymmdd of the credential scope
    std::string region;
    std::string service;
    std::vector<std::string> signedHeaders;  // lower case, as listed
    std::string signature;                   // 64 lower-case hex digits
};

Result<Authorization> ParseAuthorization(std::string_view header);

enum class VerifyError {
    None,
    Malformed,          // header names no date, a signed header is absent, ...
    ScopeMismatch,      // wrong service or region, or scope date differs from X-Amz-Date
    PayloadMismatch,    // X-Amz-Content-Sha256 does not match the body
    SignatureMismatch,  // recomputed signature differs
};

struct Verification {
    VerifyError error = VerifyError::None;
    std::string message;
    std::int64_t requestTime = 0;  // X-Amz-Date as Unix seconds, when it parsed
    explicit operator bool() const { return error == VerifyError::None; }
};

struct VerifyOptions {
    VerifyOptions() = default;
    VerifyOptions(std::string service_, std::string region_)
        : service(std::move(service_)), region(std::move(region_)) {}

    std::string service;
    std::string region;  // empty accepts any region
    std::optional<PathStyle> pathStyle;
    bool allowUnsignedPayload = false;  // S3-style reads may sign "UNSIGNED-PAYLOAD"
};

// `received` holds every header of the request as received and its body;
// only the headers the signature lists take part.
Verification Verify(const Request& received, const Authorization& authorization, std::string_view secret,
                    const VerifyOptions& options);

// Length-independent of where the first difference is.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace sigv4
