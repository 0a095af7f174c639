#pragma once
// A Lightning address turned into an invoice (LUD-16, then LUD-06): the
// well-known document of name@domain, its callback asked for an invoice of
// the amount, and that invoice checked before anyone pays it: the amount,
// the hash of the document's metadata, the chain, the expiry.

#include "server/Config.hpp"
#include "server/wallet/Bolt11.hpp"
#include "server/wallet/Destination.hpp"
#include "server/wallet/SafeFetch.hpp"

#include <string>

namespace server::wallet {

struct LnurlInvoice {
    std::string paymentRequest;
    Bolt11Invoice invoice;
};

// The address's pay document (LUD-06), read and held against the amount.
struct PayRequest {
    std::string callback;
    std::string metadata;
};
Result<PayRequest> ReadPayRequest(const FetchedDocument& document, std::int64_t amountMsat);
// The callback's answer: its invoice decoded and held against what was asked.
Result<LnurlInvoice> ReadInvoiceReply(const FetchedDocument& document, const PayRequest& pay, std::int64_t amountMsat,
                                      const LnurlSettings& settings, std::int64_t nowSeconds);

// Every failure is definite: nothing has been paid.
Result<LnurlInvoice> InvoiceForAddress(const Destination& address, std::int64_t amountMsat,
                                       const LnurlSettings& settings, std::int64_t nowSeconds);

}  // namespace server::wallet
