#pragma once
// The rules of the game. While the app version is in store review, one
// passage (the one about rewards) is blanked out each time it is shown.

#include <string>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"

#include "engine/Fwd.hpp"

namespace shell {

class TransitionsController;

// The rules as the how-to-play screen and popup show them.
const std::string& RulesText();
// The passage blanked while in review.
const std::string& RulesReviewPassage();

class RulesScreen : public engine::Component {
public:
    engine::WeakRef<engine::ui::Text> rulesText;
    std::string textToReplace;

    // Every occurrence of `passage` in `text` replaced by ".".
    static std::string Blank(std::string text, const std::string& passage);

protected:
    void OnEnable() override;
};

engine::GameObject& BuildHowToPlay(engine::GameObject& screens, TransitionsController& navigator);

}  // namespace shell
