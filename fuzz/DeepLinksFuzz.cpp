// A link that opens the game and the store's install referrer: both come
// from anyone (a web page, another app, an installer).
#include "common/DeepLinkProcessor.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void CheckCode(std::string_view params) {
  auto code = Ostrel::DeepLinkProcessor::ReferralIn(params);
  // A code is one non-empty value of the text, never more than the text held.
  if (code && (code->empty() || params.find(*code) == std::string_view::npos)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.size() > Ostrel::DeepLinkProcessor::kMaxLinkBytes) return 0;             // refused unread
  if (auto params = Ostrel::DeepLinkProcessor::ParamsOf(text)) CheckCode(*params);  // as a link
  CheckCode(text);                                                                  // as a referrer
  return 0;
}
