/*
 * Pays withdrawals over HTTP through ZBD or an LND node and sorts each reply into paid, failed or
 * unknown. The sorting is what matters: a failed payout gives the player the sats back, so errors
 * that leave the result open, such as a timeout after sending or a 5xx answer, become Unknown. Pay
 * sends the order and hands back a reference; Check later uses that reference, as stored in the
 * payout record, to ask again. ZBD issues its own id, while for LND the reference is the invoice's
 * payment hash, known before anything is sent.
 */
#include "server/wallet/Providers.hpp"

#include "server/wallet/Lnurl.hpp"

#include <httplib.h>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace server::wallet {
namespace {

PayoutOutcome Paid(std::string ref, std::string detail = {}) {
    return PayoutOutcome{PayoutResult::Paid, std::move(ref), std::move(detail)};
}
PayoutOutcome Failed(std::string detail, std::string ref = {}) {
    return PayoutOutcome{PayoutResult::Failed, std::move(ref), std::move(detail)};
}
PayoutOutcome Unknown(std::string detail, std::string ref = {}) {
    return PayoutOutcome{PayoutResult::Unknown, std::move(ref), std::move(detail)};
}

// Makes a new client for each call, so the providers share no connection between payouts. Timeouts
// are at least one second even if the setting is zero or negative.
std::unique_ptr<httplib::Client> ClientFor(const std::string& baseUrl, std::int64_t timeoutSeconds,
                                           const std::string& caFile) {
    auto client = std::make_unique<httplib::Client>(baseUrl);
    client->set_connection_timeout(std::chrono::seconds(std::max<std::int64_t>(1, timeoutSeconds)));
    client->set_read_timeout(std::chrono::seconds(std::max<std::int64_t>(1, timeoutSeconds)));
    client->set_write_timeout(std::chrono::seconds(std::max<std::int64_t>(1, timeoutSeconds)));
    // Following a redirect would repeat the request, credentials included, at an address that is
    // not the configured one.
    client->set_follow_location(false);
    client->enable_server_certificate_verification(true);
    if (!caFile.empty()) client->set_ca_cert_path(caFile.c_str());
    return client;
}

// A request that never reached the other side sent nothing; any later
// failure may have.
bool NeverSent(httplib::Error error) {
    return error == httplib::Error::Connection || error == httplib::Error::SSLConnection ||
           error == httplib::Error::SSLServerVerification;
}

// A body that is not a JSON object becomes an empty one, so callers handle broken replies through
// the same checks as missing fields.
boost::json::object ParseObject(const std::string& body) {
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(body, ec);
    if (ec || !v.is_object()) return {};
    return std::move(v.as_object());
}

// A missing key and a value that is not a string both give empty text. The cut at 300 bytes keeps
// long remote messages out of payout details.
std::string TextOf(const boost::json::object& o, std::string_view key) {
    auto* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->as_string()).substr(0, 300) : std::string();
}

const boost::json::object* ObjectOf(const boost::json::object& o, std::string_view key) {
    auto* v = o.if_contains(key);
    return v ? v->if_object() : nullptr;
}

// The reference becomes part of a URL path in Check. Allowing only letters, digits, '-' and '_'
// keeps a '/' or '?' in it from changing which resource is asked for.
bool SafeReference(const std::string& ref) {
    return !ref.empty() && ref.size() <= 100 && std::all_of(ref.begin(), ref.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// ZBD's words for where a payment stands.
PayoutResult ZbdStatus(const std::string& status) {
    if (status == "settled" || status == "completed" || status == "TRANSACTION_STATUS_COMPLETED") return PayoutResult::Paid;
    if (status == "failed" || status == "error" || status == "expired" || status == "TRANSACTION_STATUS_FAILED")
        return PayoutResult::Failed;
    // A word not listed here, or no status at all, counts as Unknown, so a new status on ZBD's
    // side neither refunds nor completes a payout.
    return PayoutResult::Unknown;
}

}  // namespace

// Gamertags and Lightning addresses go to different endpoints with different field names, but both
// replies are read the same way below.
PayoutOutcome ZbdProvider::Pay(const PayoutOrder& order) {
    // ZBD takes millisatoshis as a string: 21 sats are sent as "21000".
    const std::string msat = std::to_string(order.sats * 1000);
    boost::json::object body;
    std::string path;
    if (order.destination.kind == Destination::Kind::Gamertag) {
        path = "/v0/gamertag/send-payment";
        body = {{"amount", msat}, {"gamertag", order.destination.text}, {"description", order.description}};
    } else {
        path = "/v0/ln-address/send-payment";
        body = {{"amount", msat},
                {"lnAddress", order.destination.text},
                {"comment", order.description},
                {"internalId", order.providerKey}};
    }
    auto client = ClientFor(settings_.apiBaseUrl, settings_.timeoutSeconds, "");
    const httplib::Headers headers{{"apikey", apiKey_}};
    auto result = client->Post(path, headers, boost::json::serialize(body), "application/json");
    if (!result) {
        const std::string why = httplib::to_string(result.error());
        return NeverSent(result.error()) ? Failed("ZBD cannot be reached (" + why + "); nothing was sent")
                                         : Unknown("no answer from ZBD (" + why + ")");
    }
    const boost::json::object reply = ParseObject(result->body);
    const std::string message = TextOf(reply, "message");
    // The server may have accepted the payment before it broke, so a 5xx is tested ahead of the
    // refusals and stays open.
    if (result->status >= 500) return Unknown("ZBD answered HTTP " + std::to_string(result->status));
    // Only an explicit success of false is a refusal; a reply without that field goes on to its
    // payment data.
    if (result->status >= 400 || (reply.contains("success") && reply.at("success") == false))
        return Failed(message.empty() ? "ZBD refused the payment" : "ZBD: " + message);
    const boost::json::object* data = ObjectOf(reply, "data");
    if (!data) return Unknown("ZBD answered without payment data");
    std::string ref = TextOf(*data, "transactionId");
    // The id may come under either name. It is what Check needs later, so it is passed on with the
    // settled, failed and unsettled outcomes alike.
    if (ref.empty()) ref = TextOf(*data, "id");
    const std::string status = TextOf(*data, "status");
    switch (ZbdStatus(status)) {
        case PayoutResult::Paid: return Paid(ref, message);
        case PayoutResult::Failed: return Failed("ZBD: payment " + status, ref);
        case PayoutResult::Unknown: break;
    }
    // A gamertag payment is synchronous: success without a status means done.
    if (order.destination.kind == Destination::Kind::Gamertag && status.empty() && reply.contains("success"))
        return Paid(ref, message);
    // Accepted but not final: the reference goes along so that Check can ask about this payment.
    return Unknown("ZBD has not settled the payment yet (" + status + ")", ref);
}

PayoutOutcome ZbdProvider::Check(const PayoutRecord& payout) {
    // Without ZBD's id there is nothing to ask about; an operator settles it.
    if (!SafeReference(payout.providerRef)) return Unknown("no ZBD payment id to ask about");
    // The stored destination tells which endpoint to ask: a Lightning address has the form
    // name@domain, so text without an '@' is a gamertag.
    const bool gamertag = payout.destination.find('@') == std::string::npos;
    const std::string path = (gamertag ? "/v0/gamertag/transaction/" : "/v0/payments/") + payout.providerRef;
    auto client = ClientFor(settings_.apiBaseUrl, settings_.timeoutSeconds, "");
    auto result = client->Get(path, httplib::Headers{{"apikey", apiKey_}});
    // No answer, or any status but 200, says nothing about the payment itself, so the payout stays
    // open.
    if (!result || result->status != 200) return Unknown("ZBD did not say");
    const boost::json::object reply = ParseObject(result->body);
    const boost::json::object* data = ObjectOf(reply, "data");
    if (!data) return Unknown("ZBD answered without payment data");
    const std::string status = TextOf(*data, "status");
    return PayoutOutcome{ZbdStatus(status), payout.providerRef, "ZBD: " + status};
}

// Turns the address into a checked invoice, has its payment hash recorded, and only then hands it
// to the node. Up to the POST nothing has left, so each earlier error is a definite failure; after
// it, the reply decides.
PayoutOutcome LndProvider::Pay(const PayoutOrder& order) {
    if (order.destination.kind != Destination::Kind::LightningAddress)
        return Failed("this server pays Lightning addresses only");
    // Invoice expiry is measured in Unix time, so this has to be the wall clock and not a steady
    // one.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    auto invoice = InvoiceForAddress(order.destination, order.sats * 1000, lnurl_, now);
    if (!invoice) return Failed(invoice.error());
    const std::string hash = invoice->invoice.paymentHash;
    // Must come before the POST. If the server stopped after sending with no hash stored, Check
    // would find an empty reference and report that no invoice was paid.
    if (order.beforeSend && !order.beforeSend(hash)) return Failed("the payment could not be recorded; nothing was sent");

    boost::json::object body{{"payment_request", invoice->paymentRequest},
                             {"fee_limit", boost::json::object{{"fixed", std::to_string(settings_.feeLimitSats)}}}};
    auto client = ClientFor(settings_.restUrl, settings_.timeoutSeconds, settings_.tlsCertFile);
    const httplib::Headers headers{{"Grpc-Metadata-macaroon", macaroonHex_}};
    auto result = client->Post("/v1/channels/transactions", headers, boost::json::serialize(body), "application/json");
    if (!result) {
        const std::string why = httplib::to_string(result.error());
        // From here on the hash is returned with each outcome except this failure to connect,
        // where the node never received the payment.
        return NeverSent(result.error()) ? Failed("the Lightning node cannot be reached (" + why + "); nothing was sent")
                                         : Unknown("no answer from the Lightning node (" + why + ")", hash);
    }
    const boost::json::object reply = ParseObject(result->body);
    if (result->status >= 500) return Unknown("the Lightning node answered HTTP " + std::to_string(result->status), hash);
    if (result->status >= 400)
        return Failed("the Lightning node refused: " + TextOf(reply, "message"), hash);
    // LND can answer 200 and still report a failed payment in this field, so the HTTP status alone
    // does not decide.
    if (const std::string error = TextOf(reply, "payment_error"); !error.empty())
        return Failed("the payment failed: " + error, hash);
    // A preimage is revealed when the recipient claims the payment, so its presence marks the
    // payment as made. With neither an error nor a preimage the outcome stays open.
    if (!TextOf(reply, "payment_preimage").empty()) return Paid(hash);
    return Unknown("the Lightning node gave no preimage", hash);
}

PayoutOutcome LndProvider::Check(const PayoutRecord& payout) {
    // No invoice was ever decoded: nothing was handed to the node.
    if (payout.providerRef.empty()) return Failed("no invoice was paid");
    auto client = ClientFor(settings_.restUrl, settings_.timeoutSeconds, settings_.tlsCertFile);
    // Without include_incomplete the node lists only succeeded payments, and one still under way
    // would look as if it had never started.
    auto result = client->Get("/v1/payments?include_incomplete=true&reversed=true&max_payments=1000",
                              httplib::Headers{{"Grpc-Metadata-macaroon", macaroonHex_}});
    if (!result || result->status != 200) return Unknown("the Lightning node did not say");
    const boost::json::object reply = ParseObject(result->body);
    auto* payments = reply.if_contains("payments");
    // A reply without the array is not the same as an empty list: it leaves the payout open
    // instead of counting as payment not found.
    if (!payments || !payments->is_array()) return Unknown("the Lightning node listed no payments");
    for (const auto& p : payments->as_array()) {
        const auto* o = p.if_object();
        // Matches on the hex payment hash that Pay recorded; entries that are not objects are
        // passed over.
        if (!o || TextOf(*o, "payment_hash") != payout.providerRef) continue;
        const std::string status = TextOf(*o, "status");
        if (status == "SUCCEEDED") return Paid(payout.providerRef);
        if (status == "FAILED") return Failed("the payment failed", payout.providerRef);
        // A payment still in flight, or in a state not named above, may yet land, so it is asked
        // about again later.
        return Unknown("the payment is " + status, payout.providerRef);
    }
    return Failed("the Lightning node never started this payment", payout.providerRef);
}

}  // namespace server::wallet
