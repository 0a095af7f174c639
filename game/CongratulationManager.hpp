#pragma once
// Puts one congratulation, chosen at random, into a label of the result popup.

#include <string>
#include <vector>

#include "engine/core/Component.hpp"

namespace engine::ui {
class Text;
}

namespace rules {
class RandomSource;
}

namespace game {

class CongratulationManager : public engine::Component {
public:
    engine::ui::Text* CongratulationText = nullptr;
    std::vector<std::string> CongratsArray{"Brilliant!", "Well played!", "Superb!", "Nicely done!",
                                           "Card shark!", "Flawless!", "What a finish!"};

    explicit CongratulationManager(rules::RandomSource& random) : random_(random) {}
    // Uniformly over the whole list; nothing when the list is empty.
    void CongratulationTextFill();
    const std::string& lastText() const { return last_; }

private:
    rules::RandomSource& random_;
    std::string last_;
};

}  // namespace game
