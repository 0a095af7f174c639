#pragma once
// The page a shared invite link opens: the inviter's code, a button that
// opens the game with it, and where to get the game. No script runs on it.

#include <optional>
#include <string>
#include <string_view>

namespace server::wallet {

// The deep link that opens the game with `code` as a referral.
std::string InviteDeepLink(std::string_view code);
// The page for a typed code, or nothing when it is no referral code.
std::optional<std::string> InvitePage(std::string_view typedCode, std::string_view baseUrl);

}  // namespace server::wallet
