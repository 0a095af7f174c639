#pragma once
// Opens a link in the system's browser (or mail program).

#include <optional>
#include <string>

namespace platform {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Returns the error text when the link was not opened.
    virtual std::optional<std::string> Open(const std::string& url) = 0;
};

// Links come from remote settings, so only web and mail links are handed to
// the system handler; a file: or custom-scheme link is refused.
bool IsOpenableUrl(const std::string& url);

// The link as the log may keep it: without its query and fragment, which
// can carry one-time sessions, codes or addresses.
std::string LoggableUrl(const std::string& url);

class SdlUrlOpener final : public UrlOpener {
public:
    std::optional<std::string> Open(const std::string& url) override;
};

}  // namespace platform
