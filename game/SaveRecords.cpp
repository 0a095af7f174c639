/*
 * Converts a game's undo data to JSON text and back, and judges how much of a loaded text is
 * usable. DecodeUndoData tries a fast strict reader, falls back on the general one, and then
 * checks the records in a fixed order, stopping at the first problem. The last entry of States is
 * the current position; the earlier ones are undo history. If the result is marked damaged,
 * LastPositionOnly can still build a game from that last entry alone. The check functions return
 * an empty string for success and a reason otherwise.
 */
#include "game/SaveRecords.hpp"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <limits>

#include "base/json/Records.hpp"
#include "game/rules/Card.hpp"

namespace game {

void EncodeUndoData(const UndoData& data, std::string& out) { engine::json::Write(data, out); }

std::string EncodeUndoData(const UndoData& data)
{
    std::string out;
    EncodeUndoData(data, out);
    return out;
}

// Checks pile count, card values and the total, but not whether a card occurs twice;
// CheckSnapshotCards does that.
std::string CheckSnapshotShape(const rules::UndoStates& snapshot)
{
    if (snapshot.DecksRecord.size() != static_cast<std::size_t>(rules::kPileCount))
        return "snapshot has " + std::to_string(snapshot.DecksRecord.size()) + " piles";
    std::size_t cards = 0;
    for (const auto& deck : snapshot.DecksRecord) {
        cards += deck.CardsRecord.size();
        // Stops as soon as the total is too high, so an oversized snapshot is not read to its end.
        // The count is then partial, which is why the message says "more than 52" instead of a
        // number.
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
            // The range is checked before the number is used as a bit index, since
            // std::bitset::test throws for an index outside the set.
            if (c.CardNumber < 0 || c.CardNumber >= rules::CARD_NUMS) return "card number out of range";
            if (seen.test(static_cast<std::size_t>(c.CardNumber)))
                return "card " + std::to_string(c.CardNumber) + " occurs twice";
            seen.set(static_cast<std::size_t>(c.CardNumber));
        }
    if (seen.count() != static_cast<std::size_t>(rules::CARD_NUMS)) return "cards are missing";
    return {};
}

namespace {

// A reader for exactly the text EncodeUndoData writes (keys in order, no
// whitespace): a long game's text is megabytes, and this reads it straight
// into the records without building a document first. Anything else (an
// older writer, hand-edited text, damage) fails here and goes to the
// general reader, which tolerates order and reports what is wrong.
class StrictReader {
public:
    // Keeps bare pointers into the text, so the text must outlive the reader. It need not end in a
    // zero, because reads are checked against end_.
    explicit StrictReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // The chain follows the key order of the text and stops at the first mismatch, leaving `d`
    // partly filled; the caller must reset it. If the written fields change, this chain has to
    // change with them, or the texts go to the slower reader. The last test refuses anything after
    // the closing brace.
    bool Read(UndoData& d)
    {
        return Lit(R"({"IsCountable":)") && Bool(d.IsCountable) && Lit(R"(,"AvailableUndoCounts":)") &&
               Int(d.AvailableUndoCounts) && Lit(R"(,"Score":)") && Int(d.Score) && Lit(R"(,"Steps":)") &&
               Int(d.Steps) && Lit(R"(,"Time":)") && Int(d.Time) && Lit(R"(,"States":)") &&
               List(d.States, [this](rules::UndoStates& s) { return State(s); }) && Lit(R"(,"CardsNums":)") &&
               List(d.CardsNums, [this](int& n) { return Int(n); }) && Lit("}") && p_ == end_;
    }

private:
    bool State(rules::UndoStates& s)
    {
        s.DecksRecord.reserve(rules::kPileCount);
        return Lit(R"({"DecksRecord":)") && List(s.DecksRecord, [this](rules::DeckRecord& d) { return Deck(d); }) &&
               Lit("}");
    }
    bool Deck(rules::DeckRecord& d)
    {
        return Lit(R"({"CardsRecord":)") && List(d.CardsRecord, [this](rules::CardRecord& c) { return Card(c); }) &&
               Lit("}");
    }
    bool Card(rules::CardRecord& c)
    {
        return Lit(R"({"CardType":)") && Int(c.CardType) && Lit(R"(,"CardNumber":)") && Int(c.CardNumber) &&
               Lit(R"(,"Number":)") && Int(c.Number) && Lit(R"(,"CardStatus":)") && Int(c.CardStatus) &&
               Lit(R"(,"CardColor":)") && Int(c.CardColor) && Lit(R"(,"IsDraggable":)") && Bool(c.IsDraggable) &&
               Lit(R"(,"IndexZ":)") && Int(c.IndexZ) && Lit(R"(,"SiblingIndex":)") && Int(c.SiblingIndex) && Lit("}");
    }
    // Items are read straight into the vector's new last element. "[]" gives an empty list, while
    // "[1,]" fails because an item must follow a comma.
    template <class T, class Item>
    bool List(std::vector<T>& out, Item item)
    {
        if (!Lit("[")) return false;
        out.clear();
        if (Lit("]")) return true;
        do {
            out.emplace_back();
            if (!item(out.back())) return false;
        } while (Lit(","));
        return Lit("]");
    }
    template <std::size_t N>
    bool Lit(const char (&s)[N])
    {
        // The array size includes the closing zero, which is not part of the text to match.
        constexpr std::size_t n = N - 1;
        // The remaining length is tested first so that memcmp cannot read past the end. On a
        // mismatch p_ stays put, so Bool can try "false" after "true" has failed.
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, s, n) != 0) return false;
        p_ += n;
        return true;
    }
    bool Bool(bool& out)
    {
        // The comma expression stores the value and then yields true for success, even when the
        // stored value is false.
        if (Lit("true")) return out = true, true;
        if (Lit("false")) return out = false, true;
        return false;
    }
    bool Int(int& out)
    {
        bool negative = false;
        if (p_ < end_ && *p_ == '-') {
            negative = true;
            ++p_;
        }
        long long v = 0;
        int digits = 0;
        // Ten digits are enough for any int and cannot overflow a long long. An eleventh digit is
        // refused below.
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9' && digits < 10) {
            v = v * 10 + (*p_++ - '0');
            ++digits;
        }
        if (digits == 0 || (p_ < end_ && *p_ >= '0' && *p_ <= '9')) return false;
        if (digits > 1 && *(p_ - digits) == '0') return false;  // no leading zeros in JSON
        v = negative ? -v : v;
        // The sign is applied before the range test, so -2147483648 passes and 2147483648 does
        // not.
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(v);
        return true;
    }

    const char* p_;
    const char* end_;
};

// With 52 numbers, all in range and none repeated, the list must contain each card number exactly
// once.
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

// Returns nothing unless the last snapshot passes both checks. Otherwise the undo history is
// dropped and negative counters are raised to 0, so the result no longer has the faults that
// DecodeUndoData reports as History.
std::optional<UndoData> LastPositionOnly(const DecodedGame& damaged)
{
    const auto& states = damaged.data.States;
    if (states.empty() || !CheckSnapshotShape(states.back()).empty() || !CheckSnapshotCards(states.back()).empty())
        return std::nullopt;
    UndoData out = damaged.data;
    out.States = {states.back()};
    out.AvailableUndoCounts = std::max(0, out.AvailableUndoCounts);
    out.Score = std::max(0, out.Score);
    out.Steps = std::max(0, out.Steps);
    out.Time = std::max(0, out.Time);
    if (!CheckDealOrder(out.CardsNums).empty()) {
        // A bad deal order is replaced by the card numbers in their present pile order. That is
        // not how the cards were dealt, but it holds 52 distinct numbers because the snapshot
        // passed its checks.
        out.CardsNums.clear();
        for (const auto& pile : out.States.back().DecksRecord)
            for (const auto& card : pile.CardsRecord) out.CardsNums.push_back(card.CardNumber);
    }
    return out;
}

DecodedGame DecodeUndoData(std::string_view text)
{
    DecodedGame out;
    if (!StrictReader(text).Read(out.data)) {
        // The strict reader may have filled some fields before it failed, so the general reader
        // starts from fresh data.
        out.data = UndoData{};
        if (auto error = engine::json::Read(text, out.data)) {
            out.data = UndoData{};
            out.damage = SaveDamage::Unreadable;
            out.reason = *error;
            return out;
        }
    }
    const auto& states = out.data.States;
    if (states.empty()) {
        out.damage = SaveDamage::NoPosition;
        out.reason = "no snapshot";
        return out;
    }
    // The current position is checked before the history: without it there is no game to continue,
    // so its damage is reported as NoPosition even if older snapshots are bad too. The data stays
    // in the result for the caller.
    if (auto why = CheckSnapshotShape(states.back()); !why.empty()) {
        out.damage = SaveDamage::NoPosition;
        out.reason = "current position: " + why;
        return out;
    }
    // The last snapshot is left out here, as it was checked above. Writing i + 1 avoids
    // subtracting from an unsigned size.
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
    // Runs from the newest snapshot to the oldest, so the reason names the latest bad one. With
    // three snapshots the indices are 2, 1, 0; the test before the decrement ends the loop without
    // passing below zero.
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
