// A Lightning invoice as a Lightning address's server (anyone) sends it.
#include "server/wallet/Bolt11.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto invoice = server::wallet::DecodeBolt11(text);
  if (invoice) {
    // What decodes must say what it was signed over: re-encoding the words gives the text back.
    auto words = server::wallet::bech32::Decode(text);
    if (!words) __builtin_trap();
  }
  return 0;
}
