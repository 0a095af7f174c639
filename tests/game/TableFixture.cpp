/*
 * Runs the real gameplay screen in a headless app over a temporary or given data folder and drives
 * it with JSON commands. The constructor opens the store, hands it to the app, builds the screen
 * on it, registers the game commands and lets the table come to rest. Deal sends a card order as a
 * command, while Load stores a save text and restores it through the session. Both end in Settle,
 * which also compares the card objects with the rules' position. Pile and FaceUp read the table
 * back through Ok, which expects each command to succeed.
 */
#include "TableFixture.hpp"

#include <atomic>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "base/prefs/PrefsStore.hpp"
#include "game/GameCommands.hpp"
#include "game/CardLogic.hpp"
#include "game/GameManager.hpp"
#include "game/HintManager.hpp"
#include "game/InputBlocker.hpp"
#include "game/SaveRecords.hpp"
#include "game/Table.hpp"
#include "game/TablePopups.hpp"
#include "game/rules/Card.hpp"

namespace game::testing {

// The process id keeps test programs running side by side apart, and the counter does so for
// fixtures within one. A folder left under a reused id is removed first, so the result is empty.
std::filesystem::path TableFixture::FreshFolder()
{
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("brightpip-table-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<int> TableFixture::Identity()
{
    std::vector<int> v(52);
    for (int i = 0; i < 52; ++i) v[static_cast<std::size_t>(i)] = i;
    return v;
}

TableFixture::TableFixture() : TableFixture(Options{}) {}

TableFixture::TableFixture(Options options)
{
    folder_ = options.folder.empty() ? FreshFolder() : options.folder;
    keep_ = !options.folder.empty();
    engine::AppConfig config;
    config.headless = true;
    config.width = options.width;
    config.height = options.height;
    std::string error;
    app_ = engine::App::Create(config, &error);
    if (!app_) throw std::runtime_error("no app: " + error);
    auto opened = engine::prefs::PrefsStore::Open(folder_);
    if (!opened.store) throw std::runtime_error("no store: " + opened.error);
    app_->AdoptPrefs(std::move(opened.store));
    screen_ = &BuildGameplay(app_->world().activeScene(), app_->prefs(), std::move(options.services), std::move(options.gameplay));
    regs_ = RegisterGameCommands(app_->automation(), *screen_);
    driver_ = std::make_unique<engine::automation::Driver>(*app_);
    app_->StepFrames(1);
    Settle();
}

TableFixture::~TableFixture()
{
    // The registrations and the driver were made from the app, so they go before it. The app holds
    // the store, so the folder is deleted last.
    regs_.clear();
    driver_.reset();
    app_.reset();
    if (!keep_) {
        std::error_code ec;
        // The error_code form does not throw, which matters in a destructor.
        std::filesystem::remove_all(folder_, ec);
    }
}

boost::json::object TableFixture::Do(const std::string& line)
{
    const std::string reply = driver_->Handle(line);
    return boost::json::parse(reply).as_object();
}

boost::json::object TableFixture::Ok(const std::string& line)
{
    auto r = Do(line);
    // EXPECT records the failure and still returns the reply; an ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(r["ok"].as_bool()) << line << " -> " << boost::json::serialize(r);
    return r;
}

void TableFixture::Settle()
{
    auto r = driver_->Settle(60);
    auto& t = table();
    EXPECT_TRUE(r.settled) << "still busy: " << driver_->Busy() << " animating " << t.logic->animating() << " dealing "
                           << t.logic->dealing() << " holds " << t.blocker->holds() << " hint "
                           << t.hints->IsHintProcess << " auto " << t.logic->isAutoCompleteActive();
    // At rest the card objects show exactly the rules' position (a won
    // deal's cards belong to the celebration).
    if (r.settled && t.logic->phase() != TablePhase::NoDeal && !t.logic->won()) {
        EXPECT_TRUE(t.logic->viewMatchesPosition()) << "the card objects and the position differ";
    }
}

void TableFixture::Deal(const std::vector<int>& order)
{
    boost::json::array a;
    for (int n : order) a.push_back(n);
    Ok(R"({"do":"deal","order":)" + boost::json::serialize(a) + "}");
    Settle();
}

std::string TableFixture::SaveTextOf(const Setup& setup, int steps, int time, int score)
{
    UndoData data;
    data.Steps = steps;
    data.Time = time;
    data.Score = score;
    rules::UndoStates s;
    s.DecksRecord.resize(13);
    std::array<bool, 52> named{};
    for (const auto& pile : setup.piles)
        for (const auto& [n, up] : pile) named[static_cast<std::size_t>(n)] = true;
    auto record = [](int n, bool up) {
        rules::CardRecord r;
        r.CardNumber = n;
        // For card 51 this gives type 51 / 13 = 3 and, below, number 51 % 13 + 1 = 13.
        r.CardType = n / 13;
        r.Number = n % 13 + 1;
        r.CardColor = rules::Card::colorOfType(r.CardType);
        r.CardStatus = up ? 1 : 0;
        r.IsDraggable = up;
        return r;
    };
    // Cards the setup does not name go face down into the stock in rising order, so a setup that
    // repeats no card gives a full 52. Cards placed on pile 12 by the setup follow after them.
    for (int n = 0; n < 52; ++n)
        if (!named[static_cast<std::size_t>(n)]) s.DecksRecord[12].CardsRecord.push_back(record(n, false));
    for (std::size_t p = 0; p < 13; ++p)
        for (const auto& [n, up] : setup.piles[p]) s.DecksRecord[p].CardsRecord.push_back(record(n, up));
    data.States.push_back(s);
    data.CardsNums = Identity();
    return EncodeUndoData(data);
}

void TableFixture::Load(const Setup& setup)
{
    table().prefs.SetString(keys::kLastGame, SaveTextOf(setup));
    // Load restores without the prompt's buttons, so it closes the prompt and shows the card layer
    // itself.
    if (table().popups->IsOpen(PopupId::ContinuePrompt)) table().popups->Hide(PopupId::ContinuePrompt, false);
    if (table().cardLayer) table().cardLayer->SetActive(true);
    EXPECT_TRUE(table().session->LoadGame());
    Settle();
}

std::vector<int> TableFixture::Pile(int pile)
{
    auto r = Ok(R"({"do":"table"})");
    std::vector<int> out;
    for (const auto& c : r["piles"].as_array()[static_cast<std::size_t>(pile)].as_array())
        out.push_back(static_cast<int>(c.as_object().at("n").as_int64()));
    return out;
}

bool TableFixture::FaceUp(int pile, int index)
{
    auto r = Ok(R"({"do":"table"})");
    return r["piles"].as_array()[static_cast<std::size_t>(pile)].as_array()[static_cast<std::size_t>(index)]
        .as_object()
        .at("up")
        .as_bool();
}

}  // namespace game::testing
