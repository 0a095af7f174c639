#pragma once
// A real game screen in a headless app, driven through the automation
// driver's commands on the virtual clock, over a preference store in its own
// folder (a second fixture over the same folder is a restart).

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "engine/app/App.hpp"
#include "engine/automation/Driver.hpp"
#include "engine/core/Signal.hpp"
#include "game/GameplayScreen.hpp"

namespace game::testing {

// Card numbers by name.
constexpr int S(int rank) { return rank - 1; }       // spades
constexpr int H(int rank) { return 13 + rank - 1; }  // hearts
constexpr int C(int rank) { return 26 + rank - 1; }  // clubs
constexpr int D(int rank) { return 39 + rank - 1; }  // diamonds

// The driver's command that drags `card` onto pile `to`.
inline std::string Move(int card, int to)
{
    return R"({"do":"move","card":)" + std::to_string(card) + R"(,"to":)" + std::to_string(to) + "}";
}

class TableFixture {
public:
    struct Options {
        GameplayOptions gameplay;
        GameServices services;
        std::filesystem::path folder;  // empty: a fresh one
        int width = 1080, height = 1920;
    };
    TableFixture();
    explicit TableFixture(Options options);
    ~TableFixture();

    // One driver command; the reply as an object (ok checked by the caller).
    boost::json::object Do(const std::string& line);
    // The same, failing the test when the reply is not ok.
    boost::json::object Ok(const std::string& line);
    void Settle();

    // A position to play from: the cards named per pile (bottom first), every
    // card not named goes face down into the stock (under the named ones).
    struct Setup {
        std::array<std::vector<std::pair<int, bool>>, 13> piles;
        Setup& Put(int pile, int card, bool up = true)
        {
            piles[static_cast<std::size_t>(pile)].push_back({card, up});
            return *this;
        }
    };
    static std::string SaveTextOf(const Setup& setup, int steps = 0, int time = 0, int score = 0);
    // Stores it as the saved game and restores it as the continue prompt's yes does.
    void Load(const Setup& setup);

    // Deals this order and waits for the deal to end.
    void Deal(const std::vector<int>& order);
    std::vector<int> Pile(int pile);  // card numbers bottom first
    bool FaceUp(int pile, int index);

    engine::App& app() { return *app_; }
    engine::automation::Driver& driver() { return *driver_; }
    GameplayScreen& screen() { return *screen_; }
    Table& table() { return screen_->table(); }
    const std::filesystem::path& folder() const { return folder_; }
    // Keeps the folder when the fixture goes (for a restart).
    void KeepFolder() { keep_ = true; }

    static std::vector<int> Identity();
    static std::filesystem::path FreshFolder();

private:
    std::filesystem::path folder_;
    bool keep_ = false;
    std::unique_ptr<engine::App> app_;
    GameplayScreen* screen_ = nullptr;
    std::vector<engine::Connection> regs_;
    std::unique_ptr<engine::automation::Driver> driver_;
};

}  // namespace game::testing
