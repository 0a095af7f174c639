// Small positions written as text for the rules tests: one string per pile,
// cards bottom first, "7H" face up, "#7H" face down (rank A23456789TJQK,
// suit S H C D).
#pragma once

#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "game/rules/Position.hpp"

namespace rules::testing {

inline int cardNumberOf(const std::string& name)
{
    static const std::string ranks = "A23456789TJQK";
    static const std::string suits = "SHCD";
    const auto r = ranks.find(name.at(0));
    const auto s = suits.find(name.at(1));
    if (name.size() != 2 || r == std::string::npos || s == std::string::npos) {
        throw std::invalid_argument("bad card name " + name);
    }
    return static_cast<int>(s * 13 + r);
}

inline Card card(const std::string& token)
{
    const bool down = !token.empty() && token[0] == '#';
    return Card::fromNumber(cardNumberOf(down ? token.substr(1) : token), !down);
}

// Cards of one pile, bottom first.
inline void fill(Position& pos, int pile, const std::string& cards)
{
    std::istringstream in(cards);
    std::string token;
    while (in >> token) pos.push(pile, card(token));
}

// A position from (pile, cards) pairs; piles not named stay empty.
inline Position table(std::initializer_list<std::pair<int, std::string>> piles)
{
    Position pos;
    for (const auto& [pile, cards] : piles) fill(pos, pile, cards);
    return pos;
}

inline int n(const std::string& name) { return cardNumberOf(name); }

// Tableau pile k (1..7) and foundation k (1..4) as pile indices.
constexpr int T(int k) { return kFirstTableau + k - 1; }
constexpr int F(int k) { return kFirstFoundation + k - 1; }

// The foundations holding ace .. `upTo` of each suit (0 for none), suit
// order spades, hearts, clubs, diamonds in foundations 1..4.
inline void foundationsUpTo(Position& pos, int spades, int hearts, int clubs, int diamonds)
{
    const int heights[4] = {spades, hearts, clubs, diamonds};
    for (int s = 0; s < 4; ++s) {
        for (int r = 0; r < heights[s]; ++r) pos.push(F(s + 1), Card::fromNumber(s * 13 + r, true));
    }
}

}  // namespace rules::testing
