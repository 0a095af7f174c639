// The game configuration object and the game settings document as the
// configuration server sends them: every section a component reads from them.
#include "ads/AdController.hpp"
#include "ads/OfferwallRecords.hpp"
#include "common/BaseConfig.hpp"
#include "common/SessionTracker.hpp"
#include "competition/GroupScreens.hpp"
#include "competition/TournamentRecords.hpp"
#include "fuzz/RecordCheck.hpp"
#include "packages/aws/OstrelAWS.hpp"
#include "shell/CrossPromo.hpp"
#include "wallet/MetamaskRecords.hpp"
#include "wallet/NotificationController.hpp"
#include "wallet/WalletSettings.hpp"
#include "wallet/WithdrawValidation.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The text goes to each reader unsplit, with no selector byte, so one input exercises them all and
// a seed can be a plain configuration document.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace W = Ostrel::Wallet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Every section reads the same whole document, as each component does.
  (void)Ostrel::ReadBaseConfig(text);
  // Must equal the number of types listed in the call below. A smaller value would leave the last
  // types unchecked, and a larger one would add rounds that do nothing, since CheckRecordAt
  // ignores an index past its list.
  constexpr std::size_t kSections = 12;
  for (std::size_t i = 0; i < kSections; ++i)
    fuzzing::CheckRecordAt<Ostrel::BaseConfig, Ostrel::AWS::ConfigWrapper_QualifierSettings,
                           Ostrel::AWS::ConfigWrapper_EventSettings, Ostrel::SessionSettings,
                           competition::InputCharacterLimits, W::ToastSettingsWrapper, W::ZebedeeLink, W::LightningLink,
                           W::QualifierWrapper, W::WalletURLSettings, W::Notifications::JackpotWheelSettings,
                           W::WithdrawValidationWrapper>(i, text);
  // These records get the same round trip as the twelve above, named one by one instead of picked
  // by index. A document that lacks what a record needs is no failure as long as the parser gives
  // a reason.
  fuzzing::CheckRecord<competition::ConfigTournaments>(text);
  fuzzing::CheckRecord<W::ConfigMetaMask>(text);
  fuzzing::CheckRecord<W::AvailableWalletsSettings>(text);
  fuzzing::CheckRecord<Ostrel::AdSettingsWrapper>(text);
  fuzzing::CheckRecord<ads::OfferwallSettings>(text);
  fuzzing::CheckRecord<shell::CrossPromoData>(text);
  return 0;
}
