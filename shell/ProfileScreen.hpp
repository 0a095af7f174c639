#pragma once
// The player's statistics and their five best times.

#include <functional>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "game/stats/Core.hpp"

#include "engine/Fwd.hpp"

namespace shell {

class TransitionsController;

class ProfileScreen : public engine::Component {
public:
    static constexpr int kBestTimesShown = 5;

    engine::WeakRef<engine::ui::Text> played, won, winPercent, bestTime, averageTime, averageMoves, currentStreak,
        longestStreak;
    // Rows are made under the container, one per best time.
    engine::WeakRef<engine::GameObject> bestTimesContainer;
    // Shown while there is no best time to list.
    engine::WeakRef<engine::GameObject> emptyNote;

    void Show(const game::stats::Core& stats);
    std::size_t rowCount() const;

protected:
    void Start() override;

private:
    void MakeRow(engine::GameObject& container, int number, const game::stats::BestTime& entry);
};

// With `inviteFriend`, an "invite a friend" button under the best times.
engine::GameObject& BuildProfile(engine::GameObject& screens, TransitionsController& navigator,
                                 std::function<void()> inviteFriend = {});

}  // namespace shell
