#pragma once
// The Lightning address check of the withdrawal screen: an e-mail style
// pattern matched over the whole text, case-sensitively, in time linear in
// the input (it runs on every keystroke). Texts longer than the input field
// allows never pass.

#include <string_view>

namespace Ostrel::Wallet {

inline constexpr int kDestinationMaxCharacters = 100;

bool IsValidEmail(std::string_view text);

}  // namespace Ostrel::Wallet
