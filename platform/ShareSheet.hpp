#pragma once
// The system share sheet.

#include <optional>
#include <string>

namespace platform {

class Clipboard;

struct ShareRequest {
    std::string text;
    std::string subject;
    std::string mimeType = "text/plain";
    bool chooser = true;
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // Returns the error text when nothing could be shared.
    virtual std::optional<std::string> Share(const ShareRequest& request) = 0;
};

// A desktop has no share sheet: the text goes to the clipboard and the log.
class DesktopShareSheet final : public ShareSheet {
public:
    explicit DesktopShareSheet(Clipboard& clipboard) : clipboard_(clipboard) {}
    std::optional<std::string> Share(const ShareRequest& request) override;

private:
    Clipboard& clipboard_;
};

}  // namespace platform
