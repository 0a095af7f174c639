#pragma once
// The table's classes the layers above name in their headers without needing
// their definitions.

namespace game {

class InputBlocker;
class WalletHooks;

}  // namespace game
