/*
 * Turns clicks on a label's links into opened web addresses. Start makes the label receive clicks
 * and asks for the game settings, whose answer may replace the terms and privacy addresses. A
 * click finds the link under the pointer, maps its id through UrlFor and hands the address to
 * openUrl.
 */
#include "shell/TextLinks.hpp"

#include <optional>

#include <fmt/format.h>
#include <boost/describe.hpp>

#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Object.hpp"
#include "engine/ui/Text.hpp"

namespace shell {

namespace {
// The two addresses of the game settings' wallet links this label needs.
struct LegalUrls {
    std::string Terms;
    std::string Privacy;
};
BOOST_DESCRIBE_STRUCT(LegalUrls, (), (Terms, Privacy))
struct LegalUrlSettings {
    std::optional<LegalUrls> WalletURLs;
};
BOOST_DESCRIBE_STRUCT(LegalUrlSettings, (), (WalletURLs))

// Settings come from outside: only web addresses are opened.
bool IsWebAddress(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }
}  // namespace

void TextLinks::Start() {
    // A label takes no pointer by itself; this one must, for its links.
    if (engine::ui::Text* label = text ? text : GetComponent<engine::ui::Text>()) label->SetRaycastTarget(true);
    // The answer may come after this component is gone, so the callback holds a weak reference and
    // gives up when it is empty.
    engine::WeakRef<TextLinks> self(this);
    Ostrel::OstrelCommon::GetGameSettings(
        std::function<void(const LegalUrlSettings&)>([self](const LegalUrlSettings& s) {
            auto* l = self.get();
            if (!l || !s.WalletURLs) return;
            if (IsWebAddress(s.WalletURLs->Terms)) l->terms = s.WalletURLs->Terms;
            if (IsWebAddress(s.WalletURLs->Privacy)) l->privacy = s.WalletURLs->Privacy;
        }));
}

std::string TextLinks::UrlFor(const std::string& id) const {
    if (id == "Terms") return terms;
    if (id == "Privacy") return privacy;
    return {};
}

void TextLinks::OnPointerClick(engine::PointerEventData& e) {
    engine::ui::Text* label = text ? text : GetComponent<engine::ui::Text>();
    if (!label) return;
    const int index = label->FindLink(e.position);
    if (index < 0 || index >= static_cast<int>(label->links().size())) return;
    const std::string& id = label->links()[static_cast<std::size_t>(index)];
    const std::string url = UrlFor(id);
    Ostrel::Debug::Log(fmt::format("URL clicked: linkInfo[{0}].id={1}   ==>   url={2}", index, id, url));
    // An unknown id gives an empty address, which fails this check, so such a click is logged but
    // opens nothing.
    if (openUrl && IsWebAddress(url)) openUrl(url);
}

}  // namespace shell
