/*
 * Resolves a Lightning address to an invoice in two fetches. InvoiceForAddress gets the address's
 * pay document, ReadPayRequest checks it against the amount, and the callback it names is then
 * asked for an invoice, which ReadInvoiceReply decodes and compares with the request. The metadata
 * string from the first reply is carried to the second, because the invoice must commit to its
 * hash. The two readers do no network work, and the current time is passed in. Amounts are in
 * millisatoshis throughout, except in messages.
 */
#include "server/wallet/Lnurl.hpp"

#include <boost/json/parse.hpp>

#include <openssl/sha.h>

namespace server::wallet {
namespace {

// The floors keep a zero or negative setting from making every fetch fail: at least 100 ms and
// 1024 bytes, whatever is configured.
FetchPolicy PolicyOf(const LnurlSettings& s) {
    FetchPolicy p;
    p.allowLoopback = s.allowLoopback;
    p.caFile = s.caFile;
    p.timeout = std::chrono::milliseconds(std::max<std::int64_t>(100, s.timeoutMs));
    p.maxBytes = static_cast<std::size_t>(std::max<std::int64_t>(1024, s.maxReplyBytes));
    return p;
}

// Shared by both replies; `what` names the document in the error text. The body is examined before
// the HTTP status, so a service that sends its reason along with an error status still has that
// reason reported.
Result<boost::json::object> JsonObject(const FetchedDocument& doc, const std::string& what) {
    using R = Result<boost::json::object>;
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(doc.body, ec);
    if (ec || !v.is_object()) return R::Fail(what + " is not a JSON object (HTTP " + std::to_string(doc.status) + ")");
    boost::json::object o = std::move(v.as_object());
    // LUD-06 errors: {"status":"ERROR","reason":...}
    if (auto* status = o.if_contains("status"); status && status->is_string() && status->as_string() == "ERROR") {
        std::string reason = "refused";
        // The reason is the remote service's own text, so it is cut to 200 bytes before it enters
        // our message.
        if (auto* r = o.if_contains("reason"); r && r->is_string()) reason = std::string(r->as_string()).substr(0, 200);
        return R::Fail(what + ": " + reason);
    }
    if (doc.status != 200) return R::Fail(what + " answered HTTP " + std::to_string(doc.status));
    return R::Ok(std::move(o));
}

std::optional<std::int64_t> Msat(const boost::json::object& o, std::string_view key) {
    auto* v = o.if_contains(key);
    if (!v) return std::nullopt;
    if (auto i = v->if_int64()) return *i;
    if (auto u = v->if_uint64()) return static_cast<std::int64_t>(*u);
    // A number written as 1e3 or 1000.0 parses as a double and still counts as 1000. Below 9e15 a
    // double holds whole numbers exactly; fractions are dropped.
    if (auto d = v->if_double(); d && *d >= 0 && *d < 9e15) return static_cast<std::int64_t>(*d);
    return std::nullopt;
}

std::string Sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return ToHex(std::vector<std::uint8_t>(digest, digest + SHA256_DIGEST_LENGTH));
}

}  // namespace

Result<PayRequest> ReadPayRequest(const FetchedDocument& document, std::int64_t amountMsat) {
    using R = Result<PayRequest>;
    auto pay = JsonObject(document, "the Lightning address");
    if (!pay) return R::Fail(pay.error());
    auto* tag = pay->if_contains("tag");
    auto* callback = pay->if_contains("callback");
    auto* metadata = pay->if_contains("metadata");
    const auto minSendable = Msat(*pay, "minSendable");
    const auto maxSendable = Msat(*pay, "maxSendable");
    if (!tag || !tag->is_string() || tag->as_string() != "payRequest")
        return R::Fail("the Lightning address does not take payments");
    if (!callback || !callback->is_string() || !metadata || !metadata->is_string() || !minSendable || !maxSendable)
        return R::Fail("the Lightning address answered without callback, metadata or amounts");
    // Both bounds are inclusive. The message divides by 1000, so a minimum of 1000 msat reads as 1
    // sat.
    if (amountMsat < *minSendable || amountMsat > *maxSendable)
        return R::Fail("the Lightning address takes " + std::to_string(*minSendable / 1000) + " to " +
                       std::to_string(*maxSendable / 1000) + " sats");
    return R::Ok(PayRequest{std::string(callback->as_string()), std::string(metadata->as_string())});
}

Result<LnurlInvoice> ReadInvoiceReply(const FetchedDocument& document, const PayRequest& pay, std::int64_t amountMsat,
                                      const LnurlSettings& settings, std::int64_t nowSeconds) {
    using R = Result<LnurlInvoice>;
    auto answer = JsonObject(document, "the Lightning address's invoice");
    if (!answer) return R::Fail(answer.error());
    auto* pr = answer->if_contains("pr");
    if (!pr || !pr->is_string()) return R::Fail("the Lightning address sent no invoice");

    LnurlInvoice out;
    out.paymentRequest = std::string(pr->as_string());
    auto decoded = DecodeBolt11(out.paymentRequest);
    if (!decoded) return R::Fail("the invoice does not decode: " + decoded.error());
    out.invoice = std::move(*decoded);
    const Bolt11Invoice& inv = out.invoice;
    if (inv.network != settings.network) return R::Fail("the invoice is for another chain (" + inv.network + ")");
    // An invoice that leaves the amount open is refused too, not only one with a different amount.
    if (!inv.amountMsat || *inv.amountMsat != amountMsat)
        return R::Fail("the invoice is for another amount than was asked");
    // The hash covers the metadata string exactly as the pay document gave it. Parsing and
    // re-serializing it on the way here would change the bytes and break the match.
    if (!inv.descriptionHash || *inv.descriptionHash != Sha256Hex(pay.metadata))
        return R::Fail("the invoice does not commit to the Lightning address's metadata");
    // The last second counts as expired: timestamp 1000 with an expiry of 600 is refused from 1600
    // on.
    if (inv.timestamp + inv.expirySeconds <= nowSeconds) return R::Fail("the invoice has expired");
    return R::Ok(std::move(out));
}

Result<LnurlInvoice> InvoiceForAddress(const Destination& address, std::int64_t amountMsat,
                                       const LnurlSettings& settings, std::int64_t nowSeconds) {
    using R = Result<LnurlInvoice>;
    if (address.kind != Destination::Kind::LightningAddress) return R::Fail("not a Lightning address");
    const FetchPolicy policy = PolicyOf(settings);
    const std::string wellKnown = "https://" + address.domain + "/.well-known/lnurlp/" + EncodeComponent(address.name);
    auto document = FetchJson(wellKnown, policy);
    if (!document) return R::Fail(document.error());
    auto pay = ReadPayRequest(*document, amountMsat);
    if (!pay) return R::Fail(pay.error());

    std::string ask = pay->callback;
    // The callback may already carry a query: "cb?id=5" becomes "cb?id=5&amount=21000", while "cb"
    // becomes "cb?amount=21000".
    ask += (ask.find('?') == std::string::npos ? "?" : "&");
    ask += "amount=" + std::to_string(amountMsat);
    auto invoiceDocument = FetchJson(ask, policy);
    if (!invoiceDocument) return R::Fail(invoiceDocument.error());
    return ReadInvoiceReply(*invoiceDocument, *pay, amountMsat, settings, nowSeconds);
}

}  // namespace server::wallet
