/*
 * Checks a request's signature by computing it again from what was received and comparing the two.
 * ParseAuthorization runs first and splits the header into credential scope, signed header names
 * and signature. The caller then finds the secret for the parsed key id and passes both to Verify.
 * Verify settles scope, date, headers and payload before it derives a key, and stops at the first
 * check that fails. No state is kept between calls.
 */
#include "base/sigv4/Verifier.hpp"

#include "base/text/Strings.hpp"

#include <openssl/crypto.h>

#include <algorithm>

namespace sigv4 {
namespace {

// True for an empty string too, so the caller checks the length itself.
bool IsLowerHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Verification Fail(VerifyError error, std::string message) {
    Verification v;
    v.error = error;
    v.message = std::move(message);
    return v;
}

}  // namespace

// CRYPTO_memcmp reads the same number of bytes from both sides, so unequal lengths must return
// first. Only the content is compared in constant time; the length is not hidden.
bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<Authorization> ParseAuthorization(std::string_view header) {
    using R = Result<Authorization>;
    header = text::Trim(header);
    // substr clamps, so a header shorter than the algorithm name just compares unequal. The second
    // test refuses a longer word that merely begins with the name, such as "AWS4-HMAC-SHA256X".
    // The bare name passes here and fails below for its missing parts.
    if (header.substr(0, kAlgorithm.size()) != kAlgorithm ||
        (header.size() > kAlgorithm.size() && header[kAlgorithm.size()] != ' '))
        return R::Fail("Authorization header must start with " + std::string(kAlgorithm));
    std::string_view rest = header.substr(kAlgorithm.size());

    Authorization out;
    bool haveCredential = false, haveSigned = false, haveSignature = false;
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view part = text::Trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        // Empty parts are skipped, so a doubled or trailing comma does no harm.
        if (part.empty()) continue;
        std::size_t eq = part.find('=');
        if (eq == std::string_view::npos) return R::Fail("Authorization header has a part without '='");
        std::string_view key = part.substr(0, eq);
        std::string_view value = part.substr(eq + 1);
        if (key == "Credential") {
            // AKID/yyyymmdd/region/service/aws4_request; the key id itself has no '/'.
            std::vector<std::string_view> pieces;
            std::size_t start = 0;
            // Empty pieces are kept, so "AKID//region/service/aws4_request" still yields five
            // pieces and then fails on the length of its date. A substr count of npos takes the
            // rest of the value.
            while (true) {
                std::size_t slash = value.find('/', start);
                pieces.push_back(value.substr(start, slash == std::string_view::npos ? slash : slash - start));
                if (slash == std::string_view::npos) break;
                start = slash + 1;
            }
            if (pieces.size() != 5 || pieces[4] != "aws4_request" || pieces[0].empty() || pieces[1].size() != 8 ||
                pieces[2].empty() || pieces[3].empty() ||
                !std::all_of(pieces[1].begin(), pieces[1].end(), [](char c) { return c >= '0' && c <= '9'; }))
                return R::Fail("Credential must be <key>/<date>/<region>/<service>/aws4_request");
            // These assignments copy the text, because the pieces only point into the caller's
            // header.
            out.accessKeyId = pieces[0];
            out.date = pieces[1];
            out.region = pieces[2];
            out.service = pieces[3];
            haveCredential = true;
        } else if (key == "SignedHeaders") {
            std::size_t start = 0;
            while (true) {
                std::size_t semi = value.find(';', start);
                std::string_view name = value.substr(start, semi == std::string_view::npos ? semi : semi - start);
                // Catches an empty list as well as a doubled or trailing ';': "host;" leaves an
                // empty name after its last separator.
                if (name.empty()) return R::Fail("SignedHeaders has an empty name");
                out.signedHeaders.emplace_back(name);
                if (semi == std::string_view::npos) break;
                start = semi + 1;
            }
            haveSigned = true;
        } else if (key == "Signature") {
            // Upper-case digits are refused because Verify later compares the signature byte for
            // byte.
            if (value.size() != 64 || !IsLowerHex(value)) return R::Fail("Signature must be 64 hex digits");
            out.signature = value;
            haveSignature = true;
        } else {
            return R::Fail("Authorization header has an unknown part " + std::string(key));
        }
    }
    if (!haveCredential || !haveSigned || !haveSignature)
        return R::Fail("Authorization header needs Credential, SignedHeaders and Signature");
    return R::Ok(std::move(out));
}

Verification Verify(const Request& received, const Authorization& authorization, std::string_view secret,
                    const VerifyOptions& options) {
    // The parser never yields an empty service, so empty options.service matches no parsed
    // credential, unlike an empty region, which skips its check.
    if (authorization.service != options.service)
        return Fail(VerifyError::ScopeMismatch, "Credential should be scoped to correct service: '" +
                                                    options.service + "'.");
    if (!options.region.empty() && authorization.region != options.region)
        return Fail(VerifyError::ScopeMismatch, "Credential should be scoped to a valid region.");

    const Header* dateHeader = FindHeader(received.headers, kHeaderDate);
    if (!dateHeader) return Fail(VerifyError::Malformed, "Request has no X-Amz-Date header.");
    std::optional<std::int64_t> when = ParseAmzDate(dateHeader->value);
    if (!when) return Fail(VerifyError::Malformed, "X-Amz-Date is not in yyyymmddThhmmssZ form.");
    // The signing key is derived from the scope date while the string to sign carries the full
    // time, so both must name the same day.
    if (dateHeader->value.substr(0, 8) != authorization.date)
        return Fail(VerifyError::ScopeMismatch, "Date in Credential scope does not match YYYYMMDD from X-Amz-Date.");

    bool signsHost = false, signsDate = false;
    Request canonical;
    canonical.method = received.method;
    canonical.path = received.path;
    canonical.query = received.query;
    // Rebuilds the header set from the signed names alone. Each received header with a matching
    // name is added in its received order, so repeated ones are joined as the signer joined them.
    // The comparisons with "host" and "x-amz-date" are case-sensitive, so a list that says "Host"
    // does not count as signing it.
    for (const std::string& name : authorization.signedHeaders) {
        signsHost = signsHost || name == "host";
        signsDate = signsDate || name == "x-amz-date";
        bool found = false;
        for (const Header& h : received.headers) {
            if (text::EqualsIgnoringCase(h.name, name)) {
                canonical.headers.push_back(h);
                found = true;
            }
        }
        if (!found) return Fail(VerifyError::Malformed, "Signed header " + name + " is missing from the request.");
    }
    if (!signsHost || !signsDate)
        return Fail(VerifyError::Malformed, "SignedHeaders must include host and x-amz-date.");

    const std::string bodyHash = Sha256Hex(received.body);
    // The copy's body is left unset, so the hash must be filled in here; an empty payloadHash
    // would be computed from an empty body.
    canonical.payloadHash = bodyHash;
    if (const Header* claimed = FindHeader(received.headers, kHeaderContentSha256)) {
        // Without allowUnsignedPayload the literal "UNSIGNED-PAYLOAD" falls through to the
        // comparison and is reported as a payload mismatch. With no such header at all, the body's
        // own hash is used.
        if (options.allowUnsignedPayload && claimed->value == kUnsignedPayload) {
            canonical.payloadHash = std::string(kUnsignedPayload);
        } else if (claimed->value != bodyHash) {
            return Fail(VerifyError::PayloadMismatch,
                        "The provided 'x-amz-content-sha256' header does not match what was computed.");
        }
    }

    // An explicit style wins over the service default. It must be the one the signer used, or the
    // canonical paths can differ and the signatures with them.
    const PathStyle style =
        options.pathStyle.value_or(options.service == "s3" ? PathStyle::S3 : PathStyle::Normalized);
    const std::string canonicalRequest = CanonicalRequest(canonical, style);
    const std::string stringToSign = StringToSign(
        dateHeader->value, CredentialScope(authorization.date, authorization.region, authorization.service),
        canonicalRequest);
    const std::string expected = Signature(
        SigningKey(secret, authorization.date, authorization.region, authorization.service), stringToSign);
    if (!ConstantTimeEquals(expected, authorization.signature))
        return Fail(VerifyError::SignatureMismatch,
                    "The request signature we calculated does not match the signature you provided. Check your "
                    "AWS Secret Access Key and signing method. Consult the service documentation for details.");
    // The error stays None, which makes the result convert to true. Only this path fills
    // requestTime; every failure leaves it 0.
    Verification ok;
    ok.requestTime = *when;
    return ok;
}

}  // namespace sigv4
