#pragma once
// The system clipboard.

#include <optional>
#include <string>

namespace platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Returns the error text when the text could not be placed.
    virtual std::optional<std::string> SetText(const std::string& text) = 0;
    virtual std::string GetText() = 0;
};

// SDL's clipboard (needs SDL's video subsystem; without it SetText fails).
class SdlClipboard final : public Clipboard {
public:
    std::optional<std::string> SetText(const std::string& text) override;
    std::string GetText() override;
};

}  // namespace platform
