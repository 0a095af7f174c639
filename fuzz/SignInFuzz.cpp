// A sign-in message and its signature as a browser page (anyone) posts them.
#include "server/wallet/Ethereum.hpp"
#include "server/wallet/SignIn.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto parsed = server::wallet::ParseSignIn(text);
  if (parsed) {
    // What reads must write back into a message that reads the same.
    const std::string again = server::wallet::SignInText(*parsed);
    auto reread = server::wallet::ParseSignIn(again);
    if (!reread || server::wallet::SignInText(*reread) != again) __builtin_trap();
    server::wallet::SignInExpectation expected{parsed->domain, *server::wallet::ParseAddress(parsed->address),
                                               parsed->uri, parsed->chainId, parsed->nonce};
    // The tail of the input as a signature: recovery must refuse or name some address, never crash.
    const std::string signature = text.substr(text.size() > 132 ? text.size() - 132 : 0);
    (void)server::wallet::VerifySignIn(text, signature, expected, parsed->issuedAtMs);
  }
  (void)server::wallet::ParseAddress(text);
  (void)server::wallet::ParseRfc3339(text);
  (void)server::wallet::RecoverSigner(server::wallet::Keccak256(text), text);
  return 0;
}
