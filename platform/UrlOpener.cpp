/*
 * Screens a link by scheme and form, hands an accepted one to SDL, and logs the success with query
 * and fragment cut off. A refused link never reaches SDL, and its text stays out of the warning.
 */
#include "platform/UrlOpener.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "base/log/Log.hpp"

namespace platform {

namespace {
const engine::log::Channel kLog("OpenURL");
}

bool IsOpenableUrl(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // For a bare "mailto:" the colon is at 6 and the size is 7, so 7 < 7 refuses it.
    if (scheme == "mailto") return colon + 1 < url.size();
    if (scheme != "http" && scheme != "https") return false;
    // A host must follow: "https://x".
    return url.compare(colon, 3, "://") == 0 && url.size() > colon + 3 &&
           std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

std::string LoggableUrl(const std::string& url) {
    const auto cut = url.find_first_of("?#");
    return cut == std::string::npos ? url : url.substr(0, cut) + " (query not logged)";
}

std::optional<std::string> SdlUrlOpener::Open(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        kLog.Warning("refused to open a link that is not a web or mail address");
        return std::string("not a web or mail link");
    }
    if (SDL_OpenURL(url.c_str()) != 0) return std::string(SDL_GetError());
    kLog.Info("opened " + LoggableUrl(url));
    return std::nullopt;
}

}  // namespace platform
