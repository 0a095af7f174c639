#include "game/SaveRecords.hpp"

#include <bitset>

#include "engine/json/Records.hpp"
#include "game/rules/Card.hpp"

namespace game {

void EncodeUndoData(const UndoData& data, std::string& out) { engine::json::Write(data, out); }

std::string EncodeUndoData(const UndoData& data)
{
    std::string out;
    EncodeUndoData(data, out);
    return out;
}

std::string CheckSnapshotShape(const rules::UndoStates& snapshot)
{
    if (snapshot.DecksRecord.size() != static_cast<std::size_t>(rules::kPileCount))
        return "snapshot has " + std::to_string(snapshot.DecksRecord.size()) + " piles";
    std::size_t cards = 0;
    for (const auto& deck : snapshot.DecksRecord) {
        cards += deck.CardsRecord.size();
        if (cards > static_cast<std::size_t>(rules::CARD_NUMS)) break;
        for (const auto& c : deck.CardsRecord) {
            if (!rules::Card::isValidFace(c.CardNumber, c.CardType, c.Number, c.CardColor))
                return "card record out of range (number " + std::to_string(c.CardNumber) + ")";
            if (c.CardStatus != 0 && c.CardStatus != 1) return "card status out of range";
        }
    }
    if (cards != static_cast<std::size_t>(rules::CARD_NUMS))
        return "snapshot holds " + std::string(cards > 52 ? "more than 52" : std::to_string(cards)) + " cards";
    return {};
}

std::string CheckSnapshotCards(const rules::UndoStates& snapshot)
{
    std::bitset<rules::CARD_NUMS> seen;
    for (const auto& deck : snapshot.DecksRecord)
        for (const auto& c : deck.CardsRecord) {
            if (c.CardNumber < 0 || c.CardNumber >= rules::CARD_NUMS) return "card number out of range";
            if (seen.test(static_cast<std::size_t>(c.CardNumber)))
                return "card " + std::to_string(c.CardNumber) + " occurs twice";
            seen.set(static_cast<std::size_t>(c.CardNumber));
        }
    if (seen.count() != static_cast<std::size_t>(rules::CARD_NUMS)) return "cards are missing";
    return {};
}

namespace {

std::string CheckDealOrder(const std::vector<int>& nums)
{
    if (nums.size() != static_cast<std::size_t>(rules::CARD_NUMS))
        return "deal order has " + std::to_string(nums.size()) + " numbers";
    std::bitset<rules::CARD_NUMS> seen;
    for (int n : nums) {
        if (n < 0 || n >= rules::CARD_NUMS || seen.test(static_cast<std::size_t>(n)))
            return "deal order is not 52 distinct card numbers";
        seen.set(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

DecodedGame DecodeUndoData(std::string_view text)
{
    DecodedGame out;
    if (auto error = engine::json::Read(text, out.data)) {
        out.data = UndoData{};
        out.damage = SaveDamage::Unreadable;
        out.reason = *error;
        return out;
    }
    const auto& states = out.data.States;
    if (states.empty()) {
        out.damage = SaveDamage::NoPosition;
        out.reason = "no snapshot";
        return out;
    }
    if (auto why = CheckSnapshotShape(states.back()); !why.empty()) {
        out.damage = SaveDamage::NoPosition;
        out.reason = "current position: " + why;
        return out;
    }
    for (std::size_t i = 0; i + 1 < states.size(); ++i) {
        if (auto why = CheckSnapshotShape(states[i]); !why.empty()) {
            out.damage = SaveDamage::History;
            out.reason = "snapshot " + std::to_string(i) + ": " + why;
            return out;
        }
    }
    if (auto why = CheckDealOrder(out.data.CardsNums); !why.empty()) {
        out.damage = SaveDamage::History;
        out.reason = why;
        return out;
    }
    if (out.data.AvailableUndoCounts < 0 || out.data.Score < 0 || out.data.Steps < 0 || out.data.Time < 0) {
        out.damage = SaveDamage::History;
        out.reason = "negative counter";
        return out;
    }
    for (std::size_t i = states.size(); i-- > 0;) {
        if (auto why = CheckSnapshotCards(states[i]); !why.empty()) {
            out.damage = SaveDamage::CardSet;
            out.reason = "snapshot " + std::to_string(i) + ": " + why;
            return out;
        }
    }
    return out;
}

}  // namespace game
