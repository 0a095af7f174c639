// Every reply record the game reads from the back end (or from whoever
// answers in its place). The first byte picks the reader; the rest is the body.
#include "ads/HouseAdsRecords.hpp"
#include "ads/OfferwallRecords.hpp"
#include "common/OstrelHTTPRequestHandler.hpp"
#include "common/TimeEndpoint.hpp"
#include "common/loading/OstrelLoading.hpp"
#include "competition/DailyBonusController.hpp"
#include "competition/GroupsManager.hpp"
#include "competition/TournamentRecords.hpp"
#include "fuzz/RecordCheck.hpp"
#include "game/stats/Core.hpp"
#include "packages/aws/CognitoCredentials.hpp"
#include "packages/aws/LambdaError.hpp"
#include "packages/wallet/WalletRecords.hpp"
#include "wallet/MetamaskRecords.hpp"
#include "wallet/RewardController.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

namespace W = Ostrel::Wallet;
namespace C = competition;

// The typed replies, in the order of their selector bytes ('A' = the first);
// after them the readers with checks of their own, then the later replies.
constexpr std::size_t kRecords = 17;
// The readers handled by the switch below; its default label takes the last of them, so a fifth
// needs a case of its own as well as a new count here.
constexpr std::size_t kReaders = 4;
constexpr std::size_t kLaterRecords = 10;
// The number of types must equal kRecords: CheckRecordAt does nothing for an index past its list,
// so a count too high would waste inputs without a sign. Inserting a type in the middle shifts the
// selector bytes of those after it.
void CheckTyped(std::size_t i, std::string_view body) {
  fuzzing::CheckRecordAt<Ostrel::TimeResponse, Ostrel::OstrelLoading::DBIDResponse,
                         Ostrel::OstrelLoading::CountryResponse, W::BaseResponse, W::GetWalletResponse,
                         W::WithdrawResponse, W::ReferralBaseResponse, W::GetReferralCodeResponse,
                         W::UseReferralCodeResponse, W::NFTWalletResponse, W::NFTWithdrawWalletResponse,
                         C::DailyBonusResponse, C::CreateGroupResponse, C::JoinGroupResponse, C::LeaveGroupResponse,
                         C::GetGroupsResponse, C::TournamentsResponse>(i, body);
}
// The index starts again from 0 here, and the list must match kLaterRecords in the same way.
void CheckLaterTyped(std::size_t i, std::string_view body) {
  fuzzing::CheckRecordAt<W::RewardResponse, W::ConnectStartResponse, W::ConnectStatusResponse, ads::AdRequestResponse,
                         ads::AdImpressionResponse, ads::AdCompleteResponse, ads::AdOkResponse, ads::OffersResponse,
                         ads::ClaimOfferResponse, ads::GetNeftaResponse>(i, body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The cast wraps bytes below 'A' round to high values before the remainder is taken, so each
  // byte picks one of the 31 readers. 'A' gives 0, 'R' gives 17, the first case of the switch, 'V'
  // gives 21, the first later record, and '@' wraps to 255 and gives 7.
  const std::size_t pick = static_cast<std::uint8_t>(data[0] - 'A') % (kRecords + kReaders + kLaterRecords);
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (pick < kRecords) {
    CheckTyped(pick, body);
    return 0;
  }
  if (pick >= kRecords + kReaders) {
    CheckLaterTyped(pick - kRecords - kReaders, body);
    return 0;
  }
  const std::string text(body);
  switch (pick - kRecords) {
    case 0: {
      const auto parsed = game::stats::ParseCore(body);
      // A refusal must carry a reason; a missing core with an empty error is the failure looked
      // for.
      if (!parsed.core && parsed.error.empty()) __builtin_trap();
      break;
    }
    // Both values of the flag run on the same body. The results are dropped, so this case and the
    // two after it catch crashes and sanitizer reports, not wrong answers.
    case 1:
      (void)Ostrel::AWS::DetectLambdaError(body, false);
      (void)Ostrel::AWS::DetectLambdaError(body, true);
      break;
    case 2: {
      std::string type;
      (void)Ostrel::AWS::CognitoCredentials::ServiceErrorText(400, text, &type);
      break;
    }
    // Reached by pick 20, the byte 'U'.
    default:
      (void)Ostrel::OstrelHTTPRequestHandler::ErrorText(500, text);
      break;
  }
  return 0;
}
