/*
 * Exposes the solitaire table to automation as named commands and reports its state back as JSON.
 * Commands such as move, stock and undo aim the Driver's taps and drags at live objects, while
 * deal, rule, appearance, winnable and solve call the table directly. One wrapper stands in front
 * of each handler and refuses it while the game screen is inactive, except for table. Handlers
 * check their arguments before they change anything, and the returned list also holds the screen
 * info and busy registrations.
 */
#include "game/GameCommands.hpp"

#include <string_view>

#include <boost/json.hpp>

#include "engine/automation/Command.hpp"
#include "engine/automation/Driver.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/time/Clock.hpp"
#include "game/AutoComplete.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/CardSpritesManager.hpp"
#include "game/Deck.hpp"
#include "game/GameManager.hpp"
#include "game/GameplayScreen.hpp"
#include "game/LevelCompleteAnimation.hpp"
#include "game/TablePopups.hpp"
#include "game/UndoPerformer.hpp"
#include "game/rules/Deal.hpp"
#include "game/rules/Solver.hpp"

namespace game {

using engine::automation::Command;
using engine::automation::Driver;
using Registration = engine::Connection;
using engine::automation::Registry;

namespace {

// Seconds a popup needs to slide in before its buttons can be pressed.
constexpr double kPopupSettle_s = 0.35;

std::array<float, 2> Centre(const engine::GameObject& g)
{
    const auto c = g.transform().worldBounds().center();
    return {c.x, c.y};
}

// False means no tap was sent because the object is missing or inactive, which callers turn into
// their own error text. True says only that the tap went out, not that anything reacted to it.
bool TapObject(Driver& d, const engine::GameObject* g)
{
    if (!g || !g->activeInHierarchy()) return false;
    const auto c = Centre(*g);
    d.Tap(c[0], c[1]);
    return true;
}

// The popup must already be open on entry, since IsOpen is checked before time is stepped on. A
// button name that is not found under "Content/" reaches TapObject as null and gives false.
bool PressPopupButton(Driver& d, Table& table, PopupId id, const char* button)
{
    auto* root = table.popups->Root(id);
    if (!root || !table.popups->IsOpen(id)) return false;
    d.Step(kPopupSettle_s);
    return TapObject(d, root->Find(std::string("Content/") + button));
}

boost::json::object TableReply(GameplayScreen& screen)
{
    Table& t = screen.table();
    boost::json::array piles;
    // Piles keep the order of AllDeckArray, so an index in this reply is the same pile number that
    // "move" takes as "to".
    for (const Deck* deck : t.logic->AllDeckArray) {
        boost::json::array cards;
        for (const Card* c : deck->CardsArray)
            cards.push_back(boost::json::object{{"n", c->CardNumber}, {"up", c->CardStatus == 1}});
        piles.push_back(std::move(cards));
    }
    boost::json::object r;
    r["piles"] = std::move(piles);
    r["moves"] = t.session->getStepCount();
    r["seconds"] = t.session->getTimeCount();
    r["score"] = t.session->_scoreCount;
    r["drawThree"] = t.logic->CurrentRule == DeckRule::THREE_RULE;
    r["won"] = t.logic->won();
    // A won deal reports no undo even if states are still held.
    r["undoAvailable"] = t.undo->IsHasUndoState() && !t.logic->won();
    r["animating"] = t.logic->busy() || (t.celebration && t.celebration->running());
    return r;
}

// The card object showing card number n, when it can be reached.
Card* CardArg(Command& c, Table& t)
{
    // A null result covers an unusable "card" argument, a number out of range and a card that is
    // not found. Callers just return on null, because the last two have set the failure text here.
    auto n = c.Int("card");
    if (!n) return nullptr;
    if (*n < 0 || *n >= rules::CARD_NUMS) {
        c.Fail("\"card\" must be a card number 0..51");
        return nullptr;
    }
    Card* card = t.logic->FindCard(*n);
    if (!card) c.Fail("card " + std::to_string(*n) + " is not on the table");
    return card;
}

}  // namespace

std::vector<Registration> RegisterGameCommands(Registry& registry, GameplayScreen& screen)
{
    std::vector<Registration> regs;
    GameplayScreen* s = &screen;
    // A player can touch the table only while the game screen shows; "table"
    // still reports it from anywhere.
    auto add = [&](const char* name, Registry::Handler h) {
        // Compared as a string_view because == on two const char* would compare addresses, not
        // text. The answer is worked out once, at registration, and copied into the wrapper.
        const bool anywhere = std::string_view(name) == "table";
        regs.push_back(registry.AddCommand(name, [s, anywhere, h = std::move(h)](Command& c, Driver& d) {
            if (!anywhere && !s->gameObject().activeInHierarchy())
                return c.Fail("the game screen is not open (tap Play in the lobby first)");
            h(c, d);
        }));
    };

    add("table", [s](Command& c, Driver&) {
        for (auto& [k, v] : TableReply(*s)) c.reply()[k] = v;
    });

    add("deal", [s](Command& c, Driver&) {
        auto list = c.IntList("order");
        if (!list) return;
        // The order is validated, and a deal in progress refused, before any popup or card
        // changes, so a rejected command leaves the table as it was.
        auto order = rules::makeDealOrder(*list);
        if (!order) return c.Fail("\"order\": " + order.error());
        Table& t = s->table();
        if (t.logic->dealing()) return c.Fail("a deal is already being dealt");
        // As a new deal does: whatever was open goes away first.
        if (t.popups->IsOpen(PopupId::ContinuePrompt)) t.popups->Hide(PopupId::ContinuePrompt, false);
        if (t.cardLayer) t.cardLayer->SetActive(true);
        // The prompt is hidden and the layer shown again after Open, because the opening path in
        // GameManager::InitGameState can raise the one and switch off the other.
        if (!s->opened()) {
            s->Open();
            t.popups->Hide(PopupId::ContinuePrompt, false);
            if (t.cardLayer) t.cardLayer->SetActive(true);
        }
        // The order has to be set before Shuffle(true, false), the same call a replay makes, so
        // that this order is the one dealt.
        t.logic->InitSpecificCardNums(*order);
        t.logic->Shuffle(true, false);
    });

    add("newgame", [s](Command& c, Driver& d) {
        Table& t = s->table();
        // This tap has to open the popup before it returns, as PressPopupButton gives up at once
        // when the popup is closed.
        if (!TapObject(d, s->Button("NewGame"))) return c.Fail("the new-game button is not shown");
        if (!PressPopupButton(d, t, PopupId::NewGame, "New deal")) return c.Fail("the new-game choice did not open");
    });

    add("continue", [s](Command& c, Driver& d) {
        auto yes = c.Bool("yes");
        if (!yes) return;
        Table& t = s->table();
        const bool open = t.popups->IsOpen(PopupId::ContinuePrompt);
        // With no prompt open the command still succeeds; "prompt" false tells the caller that
        // nothing was pressed.
        c.reply()["prompt"] = open;
        if (open) PressPopupButton(d, t, PopupId::ContinuePrompt, *yes ? "Continue" : "New game");
    });

    add("move", [s](Command& c, Driver& d) {
        Table& t = s->table();
        Card* card = CardArg(c, t);
        auto to = c.Int("to");
        if (!card || !to) return;
        if (!rules::isValidPile(*to)) return c.Fail("\"to\" must be a pile 0..12");
        Deck* target = t.logic->AllDeckArray[static_cast<std::size_t>(*to)];
        const Deck* before = card->deck;
        // Both points are taken before the drag starts, and the drop point depends on where the
        // card is grabbed.
        const auto grab = s->GrabPoint(*card);
        const auto drop = s->DropPoint(*card, grab, *to);
        d.Drag({grab.x, grab.y}, {drop.x, drop.y});
        // A refused drop is a normal answer, not a command failure. The starting pile is compared
        // too: a card of pile 3 dropped on pile 3 ends with deck == target, yet reports false
        // because it never moved.
        c.reply()["accepted"] = before != target && card->deck == target;
    });

    add("doubletap", [s](Command& c, Driver& d) {
        Card* card = CardArg(c, s->table());
        if (!card) return;
        // The point is taken once, so the second tap lands on the same spot even if the first one
        // set the card moving.
        const auto p = s->GrabPoint(*card);
        d.Tap(p.x, p.y);
        d.Tap(p.x, p.y);
    });

    add("stock", [s](Command&, Driver& d) {
        Table& t = s->table();
        Deck* stock = t.logic->PackDeck;
        // Aims at the pile's own place rather than at a card, so it also works when the stock is
        // empty. The position is in card layer units and must be converted for the tap.
        const auto p = s->ToScreen(stock->position());
        d.Tap(p.x, p.y);
    });

    add("undo", [s](Command& c, Driver& d) {
        if (!TapObject(d, s->Button("Undo"))) c.Fail("the undo button is not shown");
    });

    add("hint", [s](Command& c, Driver& d) {
        if (!TapObject(d, s->Button("Hint"))) c.Fail("the hint button is not shown");
    });

    add("rule", [s](Command& c, Driver&) {
        auto three = c.Bool("drawThree");
        if (!three) return;
        Table& t = s->table();
        // updateCardRule is given no value, so the preference has to be written first.
        t.prefs.SetInt(keys::kThreeCardDraw, *three ? 1 : 0);
        t.logic->updateCardRule();
    });

    add("appearance", [s](Command& c, Driver&) {
        Table& t = s->table();
        // An omitted argument falls back to the current index, so either picture can be changed
        // alone. Fractions within the range are cut off by the cast: 2.7 selects 2, while 4.5 is
        // refused.
        const double back = c.NumberOr("cardBack", t.sprites->GetCurrentCardBackIndex());
        const double bg = c.NumberOr("background", t.sprites->GetCurrentBackgroundIndex());
        if (c.failed()) return;
        if (back < 0 || back > 4 || bg < 0 || bg > 4) return c.Fail("\"cardBack\" and \"background\" are 0..4");
        s->SetAppearance(static_cast<int>(back), static_cast<int>(bg));
        c.reply()["cardBack"] = t.sprites->getCurrentCardBG();
        c.reply()["background"] = t.sprites->getCurrentTableBG();
    });

    add("winnable", [s](Command& c, Driver&) {
        auto on = c.Bool("on");
        if (!on) return;
        // Only the preference changes; the deal on the table is left alone.
        s->table().prefs.SetInt(keys::kWinnableDealsOnly, *on ? 1 : 0);
    });

    add("solve", [s](Command& c, Driver&) {
        const double seconds = c.NumberOr("seconds", 1.0);
        if (c.failed()) return;
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well. 600 is allowed and 0 is not.
        if (!(seconds > 0 && seconds <= 600)) return c.Fail("\"seconds\" must be between 0 and 600");
        Table& t = s->table();
        // Created on first use and then kept on the table for later calls.
        if (!t.solver) t.solver = std::make_shared<rules::Solver>();
        auto clock = std::make_shared<engine::RealClock>();
        const double start = clock->Now();
        rules::SolverBudget budget;
        budget.maxNodes = 0;
        budget.maxTime = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
        // Reports the time since the start of this call, to match maxTime, which is a length: 1.5
        // seconds becomes 1,500,000,000 ns. The shared clock is captured by value, so it lives as
        // long as the budget does.
        budget.clock = [clock, start] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(clock->Now() - start));
        };
        const auto result = t.solver->solve(t.logic->position(), t.logic->CurrentRule, budget);
        boost::json::array line;
        // The line is only reported. Its "card" and "to" values have the form "move" expects, so a
        // caller can play the steps back one by one.
        for (const auto& step : result.line) {
            if (step.kind == rules::SolverStep::Kind::Stock)
                line.push_back(boost::json::object{{"do", "stock"}});
            else
                line.push_back(boost::json::object{{"do", "move"}, {"card", step.card}, {"to", step.toPile}});
        }
        c.reply()["verdict"] = rules::verdictName(result.verdict);
        c.reply()["line"] = std::move(line);
        c.reply()["nodes"] = result.nodes;
        c.reply()["seconds"] = std::chrono::duration<double>(result.elapsed).count();
    });

    regs.push_back(registry.SetScreenInfo([s] {
        engine::automation::ScreenInfo info;
        info.screen = "Gameplay";
        info.popups = s->table().popups->OpenNames();
        return info;
    }));
    // Uses the same test as "animating" in TableReply, plus the wait for the first opening.
    regs.push_back(registry.AddBusy("table", [s] {
        Table& t = s->table();
        if (s->opensOnStart() && !s->opened()) return true;  // the first opening is still to come
        return t.logic->busy() || (t.celebration && t.celebration->running());
    }));
    return regs;
}

}  // namespace game
