/*
 * Reads and writes the framework's own flags through LocalPrefs and keeps no copy, so each getter
 * asks the store afresh.
 */
#include "common/storage/OstrelCommonPrefs.hpp"

#include "common/storage/LocalPrefs.hpp"

namespace Ostrel {

bool OstrelCommonPrefs::HasRated() { return LocalPrefs::GetBool(HasRatedKey, false); }
void OstrelCommonPrefs::SetHasRated(bool value) { LocalPrefs::SetBool(HasRatedKey, value); }
std::string OstrelCommonPrefs::AppleID() { return LocalPrefs::GetString(AppleIDKey); }
void OstrelCommonPrefs::SetAppleID(const std::string& value) { LocalPrefs::SetString(AppleIDKey, value); }
// The default is true, so a fresh store counts as a first launch until SetFirstLaunch(false) is
// called.
bool OstrelCommonPrefs::FirstLaunch() { return LocalPrefs::GetBool(FirstLaunchKey, true); }
void OstrelCommonPrefs::SetFirstLaunch(bool value) { LocalPrefs::SetBool(FirstLaunchKey, value); }

}  // namespace Ostrel
