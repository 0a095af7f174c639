/*
 * Logs the request first and then copies its text, so the log line exists even when the clipboard
 * fails; the clipboard's error becomes the result.
 */
#include "platform/ShareSheet.hpp"

#include "base/log/Log.hpp"
#include "platform/Clipboard.hpp"

namespace platform {

namespace {
const engine::log::Channel kLog("Share");
}

std::optional<std::string> DesktopShareSheet::Share(const ShareRequest& request) {
    kLog.Info("share \"" + request.subject + "\" (" + request.mimeType + "): " + request.text);
    if (auto error = clipboard_.SetText(request.text)) {
        kLog.Warning("shared text not copied: " + *error);
        return error;
    }
    return std::nullopt;
}

}  // namespace platform
