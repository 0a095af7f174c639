// The two documents a Lightning address's server sends: its pay document and
// its callback's invoice reply (split at the first NUL byte), read as a
// payout reads them.
#include "server/wallet/Lnurl.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace server::wallet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto split = text.find('\0');
  const FetchedDocument payDocument{200, std::string(text.substr(0, split))};
  const FetchedDocument invoiceDocument{
      200, split == std::string_view::npos ? std::string() : std::string(text.substr(split + 1))};
  server::LnurlSettings settings;
  settings.network = "bc";
  // The amounts of the seeds' invoices (BOLT #11's examples): a payout asks for one of them.
  for (const std::int64_t amountMsat : {2'000'000'000LL, 250'000'000LL, 1'000LL}) {
    auto pay = ReadPayRequest(payDocument, amountMsat);
    if (!pay) continue;
    auto invoice = ReadInvoiceReply(invoiceDocument, *pay, amountMsat, settings, 1'496'314'658);
    if (invoice && (!invoice->invoice.amountMsat || *invoice->invoice.amountMsat != amountMsat)) __builtin_trap();
  }
  return 0;
}
