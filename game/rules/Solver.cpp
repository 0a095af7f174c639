#include "game/rules/Solver.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

#include "game/rules/Rules.hpp"

namespace rules {

const char* verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Winnable: return "winnable";
    case Verdict::Unwinnable: return "unwinnable";
    case Verdict::Unknown: break;
    }
    return "unknown";
}

namespace {

std::uint64_t mix64(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

// Index of a card's face in a standard deck (suit * 13 + rank - 1).
constexpr int faceOf(Card c) { return c.CardType() * 13 + c.Number() - 1; }

// For each face of a standard deck, the two faces it can be put on (other
// colour, one rank higher; none for a king) and the two that can be put on it
// (one rank lower; none for an ace).
struct BaseFaces {
    std::array<std::array<std::int8_t, 2>, CARD_NUMS> of{};
    std::array<std::array<std::int8_t, 2>, CARD_NUMS> children{};
    std::array<std::uint64_t, CARD_NUMS> ofMask{};        // `of` as a set of faces
    std::array<std::uint64_t, CARD_NUMS> childrenMask{};  // `children` as a set of faces
    constexpr BaseFaces()
    {
        for (int x = 0; x < CARD_NUMS; ++x) {
            const int rank = x % 13 + 1;
            const auto i = static_cast<std::size_t>(x);
            of[i] = {-1, -1};
            children[i] = {-1, -1};
            std::size_t up = 0;
            std::size_t down = 0;
            for (int s = 0; s < 4; ++s) {
                if (Card::colorOfType(s) == Card::colorOfType(x / 13)) continue;
                if (rank < 13) of[i][up++] = static_cast<std::int8_t>(s * 13 + rank);
                if (rank > 1) children[i][down++] = static_cast<std::int8_t>(s * 13 + rank - 2);
            }
            for (const std::int8_t base : of[i]) {
                if (base >= 0) ofMask[i] |= std::uint64_t{1} << base;
            }
            for (const std::int8_t child : children[i]) {
                if (child >= 0) childrenMask[i] |= std::uint64_t{1} << child;
            }
        }
    }
};
constexpr BaseFaces kBaseFaces;
constexpr std::uint64_t kKings =
    (std::uint64_t{1} << 12) | (std::uint64_t{1} << 25) | (std::uint64_t{1} << 38) | (std::uint64_t{1} << 51);

// The search's copy of a position: the same packed piles, with a card move
// that shifts the cards in between by a block copy instead of a rotation
// (moving cards is a tenth of the search's time).
class Piles {
public:
    explicit Piles(const Position& pos)
    {
        int at = 0;
        for (int p = 0; p < kPileCount; ++p) {
            begin_[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(at);
            for (Card c : pos.pile(p)) cards_[static_cast<std::size_t>(at++)] = c;
        }
        begin_[kPileCount] = static_cast<std::uint8_t>(at);
    }

    int count(int pile) const { return begin_[idx(pile + 1)] - begin_[idx(pile)]; }
    bool empty(int pile) const { return count(pile) == 0; }
    Card at(int pile, int index) const { return cards_[idx(begin_[idx(pile)] + index)]; }
    Card top(int pile) const { return cards_[idx(begin_[idx(pile + 1)] - 1)]; }
    std::span<const Card> pile(int pile) const
    {
        return {cards_.data() + begin_[idx(pile)], static_cast<std::size_t>(count(pile))};
    }
    void set(int pile, int index, Card card) { cards_[idx(begin_[idx(pile)] + index)] = card; }
    bool won() const
    {
        for (int f = kFirstFoundation; f < kFirstTableau; ++f) {
            if (count(f) != 13) return false;
        }
        return true;
    }

    // Moves the card at `index` of `from` and every card above it onto `to`,
    // keeping their order.
    void moveGroup(int from, int index, int to)
    {
        static_assert(std::is_trivially_copyable_v<Card>);
        const int first = begin_[idx(from)] + index;
        const int last = begin_[idx(from + 1)];
        const int n = last - first;
        if (from == to || n <= 0) return;
        alignas(Card) std::byte group[sizeof(Card) * CARD_NUMS];  // only n are written and read
        void* const cards = cards_.data();
        const auto byteAt = [cards](int i) {
            return static_cast<std::byte*>(cards) + sizeof(Card) * static_cast<std::size_t>(i);
        };
        const std::size_t bytes = sizeof(Card) * static_cast<std::size_t>(n);
        std::memcpy(group, byteAt(first), bytes);
        const int dest = begin_[idx(to + 1)];
        if (from < to) {
            std::memmove(byteAt(first), byteAt(last), sizeof(Card) * static_cast<std::size_t>(dest - last));
            std::memcpy(byteAt(dest - n), group, bytes);
            for (int p = from + 1; p <= to; ++p) begin_[idx(p)] = static_cast<std::uint8_t>(begin_[idx(p)] - n);
        } else {
            std::memmove(byteAt(dest + n), byteAt(dest), sizeof(Card) * static_cast<std::size_t>(first - dest));
            std::memcpy(byteAt(dest), group, bytes);
            for (int p = to + 1; p <= from; ++p) begin_[idx(p)] = static_cast<std::uint8_t>(begin_[idx(p)] + n);
        }
    }

private:
    static constexpr std::size_t idx(int i) { return static_cast<std::size_t>(i); }

    std::array<Card, CARD_NUMS> cards_;
    std::array<std::uint8_t, kPileCount + 1> begin_;
};

// The faces of the cards in the stock and waste.
std::uint64_t cycleFacesOf(const Piles& pos)
{
    std::uint64_t faces = 0;
    for (int p : {kWaste, kStock}) {
        for (Card c : pos.pile(p)) faces |= std::uint64_t{1} << faceOf(c);
    }
    return faces;
}

// Stock and waste seen as one sequence, the cycle: the waste bottom to top,
// then the stock top to bottom. Taps never change this order; they only move
// the boundary `drawn` (the waste's count), and turning over sets it back to 0.
Card cycleCard(const Piles& pos, int k)
{
    const int waste = pos.count(kWaste);
    return k < waste ? pos.at(kWaste, k) : pos.at(kStock, waste + pos.count(kStock) - 1 - k);
}

int nextDrawn(int drawn, int size, int perTap) { return drawn == size ? 0 : std::min(drawn + perTap, size); }

// Taps needed to bring the boundary from `from` to `to`, or -1.
int tapsBetween(int from, int to, int size, int perTap)
{
    if (perTap == 1) return to >= from ? to - from : size - from + 1 + to;
    int d = from;
    for (int t = 0; t <= 2 * size + 4; ++t) {
        if (d == to) return t;
        d = nextDrawn(d, size, perTap);
    }
    return -1;
}

// The piles as taps would leave them with the boundary at `drawn`: the
// cycle's first `drawn` cards in the waste face up, the others in the stock
// face down. Only the cards that cross the boundary are touched.
void setBoundary(Piles& pos, int drawn)
{
    const int was = pos.count(kWaste);
    const int size = was + pos.count(kStock);
    std::array<Card, CARD_NUMS> crossing{};
    if (drawn > was) {
        for (int k = was; k < drawn; ++k) crossing[static_cast<std::size_t>(k - was)] = cycleCard(pos, k).turned(true);
        pos.moveGroup(kStock, size - drawn, kWaste);  // keeps their order; a tap reverses it
        for (int k = was; k < drawn; ++k) pos.set(kWaste, k, crossing[static_cast<std::size_t>(k - was)]);
    } else if (drawn < was) {
        for (int k = drawn; k < was; ++k)
            crossing[static_cast<std::size_t>(k - drawn)] = pos.at(kWaste, k).turned(false);
        pos.moveGroup(kWaste, drawn, kStock);
        for (int k = drawn; k < was; ++k) pos.set(kStock, size - 1 - k, crossing[static_cast<std::size_t>(k - drawn)]);
    }
}

std::uint64_t hashCards(std::span<const Card> cards, std::uint64_t seed)
{
    std::uint64_t h = seed;
    for (Card c : cards) {
        h = (h ^ c.bits()) * 0x100000001b3ull;
        h = std::rotl(h, 17);
    }
    return mix64(h + cards.size());
}

// Whether every card's face is a distinct card of a standard deck and the
// foundations are built from aces in suit. The safe-move rule, the dead
// position test and the fast foundation lookup rely on it.
bool standardTable(const Piles& pos)
{
    std::array<bool, CARD_NUMS> seen{};
    for (int p = 0; p < kPileCount; ++p) {
        for (Card c : pos.pile(p)) {
            const auto face = static_cast<std::size_t>(faceOf(c));
            if (seen[face] || c.CardColor() != Card::colorOfType(c.CardType())) return false;
            seen[face] = true;
        }
    }
    for (int f = kFirstFoundation; f < kFirstTableau; ++f) {
        for (int i = 0; i < pos.count(f); ++i) {
            const Card c = pos.at(f, i);
            if (!c.faceUp() || c.Number() != i + 1 || c.CardType() != pos.at(f, 0).CardType()) return false;
        }
    }
    return true;
}

// Every suit needs every rank somewhere on the table, or no foundation set
// can ever be completed.
bool everyFacePresent(const Piles& pos)
{
    std::array<bool, CARD_NUMS> seen{};
    for (int p = 0; p < kPileCount; ++p) {
        for (Card c : pos.pile(p)) seen[static_cast<std::size_t>(faceOf(c))] = true;
    }
    return std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
}

// The foundations of one position: which pile takes a card, and how high
// each suit is built.
class Foundations {
public:
    Foundations(const Piles& pos, bool standard) : pos_(pos), standard_(standard)
    {
        for (int f = kFirstFoundation; f < kFirstTableau; ++f) {
            if (pos.empty(f)) {
                if (firstEmpty_ < 0) firstEmpty_ = static_cast<std::int8_t>(f);
                continue;
            }
            const Card top = pos.top(f);
            height_[static_cast<std::size_t>(top.CardType())] = static_cast<std::int8_t>(top.Number());
            pileOfSuit_[static_cast<std::size_t>(top.CardType())] = static_cast<std::int8_t>(f);
        }
        // Suits s ^ 1 and s ^ 3 are the other colour, s ^ 2 the same.
        const auto h = [this](int s) { return static_cast<int>(height_[static_cast<std::size_t>(s)]); };
        for (int s = 0; s < 4; ++s) {
            const int most = std::min(std::min(h(s ^ 1), h(s ^ 3)) + 1, h(s ^ 2) + 2);
            safeUpTo_[static_cast<std::size_t>(s)] = static_cast<std::int8_t>(std::max(most, 2));
        }
    }

    // The foundation that takes the card (the first empty one for an ace), or -1.
    int targetFor(Card c) const
    {
        if (standard_) {
            const auto s = static_cast<std::size_t>(c.CardType());
            if (height_[s] != c.Number() - 1) return -1;
            return c.Number() == 1 ? firstEmpty_ : pileOfSuit_[s];
        }
        for (int f = kFirstFoundation; f < kFirstTableau; ++f) {
            if (pos_.empty(f) ? canStartFoundation(c) : canBuildFoundation(c, pos_.top(f))) return f;
        }
        return -1;
    }

    // A card on a foundation is never needed back when no card that could
    // lie on it, or on those, is still in play: both suits of the other colour
    // are up to rank - 1 and the other suit of its colour up to rank - 2.
    // Twos are always safe (only aces fit on them, and aces always have a
    // foundation).
    bool safe(Card c) const { return c.Number() <= safeUpTo_[static_cast<std::size_t>(c.CardType())]; }

    int height(int suit) const { return height_[static_cast<std::size_t>(suit)]; }

private:
    const Piles& pos_;
    bool standard_;
    std::array<std::int8_t, 4> height_{};
    std::array<std::int8_t, 4> pileOfSuit_{-1, -1, -1, -1};
    std::array<std::int8_t, 4> safeUpTo_{};  // by suit: the highest rank that is safe
    std::int8_t firstEmpty_ = -1;
};

int firstEmptyTableau(const Piles& pos)
{
    for (int t = kFirstTableau; t < kWaste; ++t) {
        if (pos.empty(t)) return t;
    }
    return -1;
}

// A necessary condition for a win, as a least fixpoint over an optimistic
// version of the game. A card can be a base (a tableau top at some time) if it
// lies in the tableau and can be uncovered, or else (stock, waste, foundation)
// if it can be put onto the tableau: a king when a pile can be emptied, any
// other card when one of its own bases can be a base. A tableau card can
// leave its place if it is face up or can be uncovered, and can go up, onto
// a card that can be a base, or (a king) into a pile that can be emptied. A
// card can reach its foundation if it can be uncovered and the card below it
// in suit can. Every event of a real line meets these conditions through
// events that happened before it, so a card that never qualifies proves the
// position lost. This catches deadlocks such as two cards each waiting for
// the other to move. Requires a standard deck.
class DeadEnd {
public:
    // The fixpoint over sets of faces (bit = face), each round applying every
    // rule to every card at once.
    bool provesLost(const Piles& pos)
    {
        std::uint64_t up = 0;
        std::uint64_t inTableau = 0;
        std::uint64_t faceUp = 0;
        std::uint64_t free = 0;  // can be uncovered
        bool emptyPile = false;
        for (int f = kFirstFoundation; f < kFirstTableau; ++f) {
            for (Card c : pos.pile(f)) up |= bit(faceOf(c));
        }
        for (int t = kFirstTableau; t < kWaste; ++t) {
            const auto cards = pos.pile(t);
            if (cards.empty()) {
                emptyPile = true;
                continue;
            }
            std::int8_t under = kNone;
            for (Card c : cards) {
                const int x = faceOf(c);
                below_[static_cast<std::size_t>(x)] = under;
                under = static_cast<std::int8_t>(x);
                inTableau |= bit(x);
                if (c.faceUp()) faceUp |= bit(x);
            }
            free |= bit(under);  // the top
        }
        free |= kAll & ~inTableau;
        std::uint64_t base = 0;
        std::uint64_t leaves = 0;
        for (;;) {
            const std::uint64_t was[] = {up, base, leaves, free};
            const bool hadEmpty = emptyPile;
            // Up along each suit from the cards already up.
            for (std::uint64_t more; (more = free & ~up & (kAces | ((up << 1) & ~kAces))) != 0;) up |= more;
            // The sets only grow: once every card can go up, nothing is proven.
            if (up == kAll) return false;
            const std::uint64_t someBase = childrenOf(base) | (emptyPile ? kKings : 0);
            base |= (inTableau & free) | (~inTableau & kAll & someBase);
            const std::uint64_t leaving = inTableau & ~leaves & (up | ((faceUp | free) & someBase));
            leaves |= leaving;
            for (std::uint64_t m = leaving; m != 0; m &= m - 1) {
                const int y = below_[static_cast<std::size_t>(std::countr_zero(m))];
                // A bottom card that leaves empties its pile: kings may follow.
                if (y == kNone) {
                    emptyPile = true;
                } else {
                    free |= bit(y);
                }
            }
            if (up == was[0] && base == was[1] && leaves == was[2] && free == was[3] && emptyPile == hadEmpty) break;
        }
        return up != kAll;
    }

private:
    static constexpr std::int8_t kNone = -1;
    static constexpr std::uint64_t kAll = (std::uint64_t{1} << CARD_NUMS) - 1;
    static constexpr std::uint64_t kAces =
        1 | (std::uint64_t{1} << 13) | (std::uint64_t{1} << 26) | (std::uint64_t{1} << 39);
    static constexpr std::uint64_t kSuit = 0x1fff;

    static constexpr std::uint64_t bit(int x) { return std::uint64_t{1} << x; }

    // The faces that can be put on some face of `parents`: the other
    // colour, one rank lower (suits 0 and 2 are black, 1 and 3 red).
    static std::uint64_t childrenOf(std::uint64_t parents)
    {
        const std::uint64_t black = (parents | (parents >> 26)) & kSuit;
        const std::uint64_t red = ((parents >> 13) | (parents >> 39)) & kSuit;
        const std::uint64_t redKids = black >> 1;
        const std::uint64_t blackKids = red >> 1;
        return blackKids | (redKids << 13) | (blackKids << 26) | (redKids << 39);
    }

    std::array<std::int8_t, CARD_NUMS> below_{};  // the face under each tableau card, or kNone
};

struct SearchMove {
    std::int8_t from = 0;    // source pile; kWaste for a card of the stock cycle
    std::int8_t index = 0;   // tableau/foundation: index in the pile; cycle: position in the cycle
    std::int8_t to = 0;
    bool split = false;      // takes a run off a face-up card of a tableau pile
    std::int16_t score = 0;  // higher first
};

// What the next move of a line must do. Each "preparing" move below can be
// put off, without losing a win, until right before the move that needs it,
// so a line where every preparing move is followed at once by its use always
// exists when any winning line does:
// - Draw one: a stock card put on the tableau can be put there just before a
//   card goes onto it (every stock card stays in reach, and the pile it covers
//   cannot be used meanwhile): the next move must build on it.
// - Taking a run off a face-up card B can wait until B is used: the next
//   move must build on B or play B to a foundation.
// - Moving a pile's only run away can wait until a king needs the space: the
//   next move must put a king into an empty pile.
// - A card C taken back from a foundation can stay up until a card goes onto
//   it (moved on again, it could have gone there straight; put back, the pair
//   of moves does nothing). Only a move that needs C off the foundation cannot
//   wait: taking the card under it down too. The next move must build on C or
//   take that card.
struct Duty {
    std::int8_t buildOn = -1;    // the next move must go onto this pile
    std::int8_t orTakeFrom = -1; // ... or (with buildOn) take this foundation's top
    std::int8_t uncovered = -1;  // ... onto this pile, or take its top to a foundation
    bool kingToEmpty = false;    // ... put a king into an empty tableau pile
    bool any() const { return buildOn >= 0 || uncovered >= 0 || kingToEmpty; }
};

// Positions already searched, by 64-bit key. One array of 64-bit words: the
// low bits of a key pick the home slot, the word keeps the other bits and the
// search's generation (so a new search starts with an empty table without
// clearing it), which keeps every lookup to one cache line.
class Table {
public:
    explicit Table(std::size_t entries)
    {
        const std::size_t n = std::bit_ceil(std::max<std::size_t>(entries, 1024));
        words_.assign(n, 0);
        indexBits_ = std::countr_zero(n);
    }

    void nextGeneration()
    {
        if (++generation_ == 0) {
            std::fill(words_.begin(), words_.end(), 0);
            generation_ = 1;
        }
    }

    bool contains(std::uint64_t key) const
    {
        const std::uint64_t word = wordOf(key);
        const std::size_t mask = words_.size() - 1;
        for (std::size_t probe = 0; probe < kProbes; ++probe) {
            const std::uint64_t w = words_[(key + probe) & mask];
            if ((w & 0xff) != generation_) return false;
            if (w == word) return true;
        }
        return false;
    }

    // True when the key was already present; otherwise stores it. A full
    // neighbourhood evicts its home slot: the search may then meet a
    // position again, which costs time but never changes a verdict.
    bool seenOrInsert(std::uint64_t key)
    {
        const std::uint64_t word = wordOf(key);
        const std::size_t mask = words_.size() - 1;
        for (std::size_t probe = 0; probe < kProbes; ++probe) {
            std::uint64_t& w = words_[(key + probe) & mask];
            if ((w & 0xff) != generation_) {
                w = word;
                return false;
            }
            if (w == word) return true;
        }
        words_[key & mask] = word;
        return false;
    }

    // Drops a stored key. The slot keeps a word no key produces, so probes
    // for the keys stored after it still pass it.
    void forget(std::uint64_t key)
    {
        const std::uint64_t word = wordOf(key);
        const std::size_t mask = words_.size() - 1;
        for (std::size_t probe = 0; probe < kProbes; ++probe) {
            std::uint64_t& w = words_[(key + probe) & mask];
            if ((w & 0xff) != generation_) return;
            if (w == word) {
                w = kForgotten | generation_;
                return;
            }
        }
    }

    std::size_t bytes() const { return words_.size() * sizeof(std::uint64_t); }

    // Asks for a key's slot ahead of its lookup.
    void prefetch(std::uint64_t key) const { __builtin_prefetch(&words_[key & (words_.size() - 1)]); }

    // A key with `key`'s home slot and `other`'s remaining bits: looking
    // both up touches one cache line.
    std::uint64_t beside(std::uint64_t key, std::uint64_t other) const
    {
        const std::uint64_t mask = words_.size() - 1;
        return (key & mask) | (other & ~mask);
    }

private:
    // Stored words carry at most 64 - indexBits_ key bits above the
    // generation; with at least 1024 slots the top bits of this are free.
    static constexpr std::uint64_t kForgotten = ~std::uint64_t{0} << 60;
    static constexpr std::size_t kProbes = 8;
    std::uint64_t wordOf(std::uint64_t key) const { return ((key >> indexBits_) << 8) | generation_; }

    std::vector<std::uint64_t> words_;
    int indexBits_ = 0;
    std::uint8_t generation_ = 0;
};

}  // namespace

struct Solver::Impl {
    static constexpr std::uint64_t kFirstPass = 1u << 16;  // positions before the first restart
    // Decided deals never go 400 moves deep; far longer lines only arise
    // when the table has evicted a position of the current line and the
    // search loops, where each level only costs memory.
    static constexpr std::size_t kMaxDepth = 4096;

    Impl(std::size_t entries, SolverPruning p) : table(entries), pruning(p) {}

    // The parts of a position's key that take the longest to compute, kept
    // per frame: a move changes at most two tableau piles and the cycle.
    struct PileHashes {
        std::array<std::uint64_t, kTableauCount> tableau{};
        std::uint64_t cycle = 0;  // the cycle's cards in order, ignoring the boundary
        std::uint64_t cycleFaces = ~std::uint64_t{0};  // standard deck: the cycle's faces; else all
        // Per tableau pile: the index of its first face-up card (its count
        // when it has none) and the faces from there up (all on a table
        // that is not a standard deck).
        std::array<std::int8_t, kTableauCount> firstUp{};
        std::array<std::uint64_t, kTableauCount> upFaces{};
    };

    // A position as the search keeps it. A frame's children are worked out
    // together, right after its moves, so that their table slots can come in
    // from memory while the others are computed.
    struct Node {
        Piles pos;
        PileHashes hashes;
        std::uint64_t key = 0;        // its plain key
        std::uint64_t stored = 0;     // as stored (dutied when it has a duty), so a restart can take it out again
        std::uint64_t safeFaces = 0;  // as playSafeMoves left them
        Duty duty;
        std::uint32_t touched = 0;  // piles the move to it changed
    };

    struct Frame {
        std::uint32_t node = 0;  // its position, in `nodes`
        std::uint32_t movesBegin = 0;
        std::uint32_t movesEnd = 0;
        std::uint32_t next = 0;      // the move whose child is searched next
        std::uint32_t children = 0;  // in `nodes`: the child of the first move, the others after it
    };

    Table table;
    SolverPruning pruning;
    DeadEnd deadEnd;
    std::vector<Frame> stack;
    std::vector<SearchMove> moves;
    std::vector<Node> nodes;
    std::vector<SolverStep> line;
    bool record = true;  // moves write their steps to `line`
    int perTap = 1;
    bool standard = true;   // a standard deck: fast lookups and the dead-end test
    bool dominance = true;  // safe moves to the foundations are played at once
    bool relevance = true;

    static constexpr std::uint32_t kAllPiles = (1u << kPileCount) - 1;
    // Piles changed since the caller last cleared it.
    std::uint32_t touched = 0;

    static std::uint64_t chainCycle(const Piles& pos, std::uint64_t seed)
    {
        std::uint64_t stock = seed;
        for (Card c : pos.pile(kWaste)) stock = std::rotl((stock ^ c.turned(false).bits()) * 0x100000001b3ull, 17);
        const auto st = pos.pile(kStock);
        for (auto it = st.rbegin(); it != st.rend(); ++it) {
            stock = std::rotl((stock ^ it->turned(false).bits()) * 0x100000001b3ull, 17);
        }
        return stock;
    }

    static constexpr std::uint64_t kCycleSeed = 0x3c;

    // Brings the cached parts up to date after the piles in `changed` moved.
    // The cycle's order only changes when a card leaves the waste; taps
    // change no card but the face-up flags, which the key ignores.
    static void refresh(const Piles& pos, PileHashes& h, std::uint32_t changed)
    {
        for (int t = kFirstTableau; t < kWaste; ++t) {
            if ((changed >> t) & 1)
                h.tableau[static_cast<std::size_t>(t - kFirstTableau)] = hashCards(pos.pile(t), 0x7a);
        }
        if (changed & ((1u << kWaste) | (1u << kStock))) h.cycle = chainCycle(pos, kCycleSeed);
    }

    // The same for the face-up runs, which only positions to be expanded need.
    void refreshRuns(const Piles& pos, PileHashes& h, std::uint32_t changed) const
    {
        for (int t = kFirstTableau; t < kWaste; ++t) {
            if (((changed >> t) & 1) == 0) continue;
            const auto i = static_cast<std::size_t>(t - kFirstTableau);
            const auto cards = pos.pile(t);
            int first = static_cast<int>(cards.size());
            std::uint64_t faces = 0;
            if (first > 0 && cards.back().faceUp()) {
                while (first > 0 && cards[static_cast<std::size_t>(first - 1)].faceUp()) {
                    --first;
                    faces |= std::uint64_t{1} << faceOf(cards[static_cast<std::size_t>(first)]);
                }
            }
            h.firstUp[i] = static_cast<std::int8_t>(first);
            h.upFaces[i] = standard ? faces : ~std::uint64_t{0};
        }
    }

    std::uint64_t hashOf(const Piles& pos, const PileHashes& h) const
    {
        // A standard table's foundations are their heights by suit, in whichever pile each suit lies.
        std::uint64_t foundations = 0;
        if (standard) {
            for (int f = kFirstFoundation; f < kFirstTableau; ++f) {
                if (!pos.empty(f)) foundations |= static_cast<std::uint64_t>(pos.count(f)) << (8 * pos.top(f).CardType());
            }
        } else {
            for (int f = kFirstFoundation; f < kFirstTableau; ++f) foundations += hashCards(pos.pile(f), 0x51);
        }
        std::uint64_t tableau = 0;
        for (const std::uint64_t t : h.tableau) tableau += t;
        // Draw one: every boundary is reachable from every other, so the
        // boundary does not matter. Draw three: 0, 3, 6, ... and the end form
        // one cycle; any other boundary is a state of its own.
        const int drawn = pos.count(kWaste);
        const int size = drawn + pos.count(kStock);
        const int boundary = (perTap == 3 && drawn % 3 != 0 && drawn != size) ? drawn : 0;
        const std::uint64_t stock =
            boundary == 0 ? h.cycle : h.cycle ^ mix64(0x5be0cd19137e2179ull + static_cast<std::uint64_t>(boundary));
        return mix64(foundations ^ 0x9e3779b97f4a7c15ull) ^ mix64(tableau + 0x632be59bd9b4e019ull) ^
               mix64(stock * 3 + static_cast<std::uint64_t>(size));
    }

    // The faces in the cycle of the position being changed (all of them on
    // a table that is not a standard deck).
    std::uint64_t cycleFaces = ~std::uint64_t{0};

    void move(Piles& pos, CardPlace place, int to)
    {
        if (place.pile == kWaste && standard) cycleFaces &= ~(std::uint64_t{1} << faceOf(pos.top(kWaste)));
        touched |= (1u << place.pile) | (1u << to);
        // Cards that arrive on a foundation or tableau pile lie face up, and
        // so does a tableau card they uncover.
        for (int i = place.index; i < pos.count(place.pile); ++i)
            pos.set(place.pile, i, pos.at(place.pile, i).turned(true));
        pos.moveGroup(place.pile, place.index, to);
        if (place.pile != kStock && !pos.empty(place.pile) && !pos.top(place.pile).faceUp()) {
            pos.set(place.pile, pos.count(place.pile) - 1, pos.top(place.pile).turned(true));
        }
    }

    void addStockTaps(int taps)
    {
        if (!record) return;
        for (int t = 0; t < taps; ++t) line.push_back(SolverStep::stock());
    }

    // Brings cycle position `index` to the waste top and plays it onto `to`.
    void playFromCycle(Piles& pos, int index, int to)
    {
        const int drawn = pos.count(kWaste);
        addStockTaps(tapsBetween(drawn, index + 1, drawn + pos.count(kStock), perTap));
        if (drawn != index + 1) setBoundary(pos, index + 1);
        if (record) line.push_back(SolverStep::move(pos.top(kWaste).CardNumber(), to));
        move(pos, {kWaste, pos.count(kWaste) - 1}, to);
    }

    void apply(Piles& pos, const SearchMove& m)
    {
        if (m.from == kWaste) {
            playFromCycle(pos, m.index, m.to);
            return;
        }
        if (record) line.push_back(SolverStep::move(pos.at(m.from, m.index).CardNumber(), m.to));
        move(pos, {m.from, m.index}, m.to);
    }

    // Plays every safe move to the foundations: tableau tops, and under draw
    // one any card of the stock cycle (all of them come round, and taking one
    // out keeps the order of the others). Only on a standard table. Returns
    // the faces that would be safe to play next (none is left in play).
    std::uint64_t playSafeMoves(Piles& pos)
    {
        if (!dominance) return 0;
        for (;;) {
            const Foundations fd(pos, standard);
            // The next card of each suit, where nothing can still need it.
            std::uint64_t wanted = 0;
            for (int suit = 0; suit < 4; ++suit) {
                const int next = fd.height(suit) + 1;
                if (next > 13) continue;
                const Card c = Card::fromNumber(suit * 13 + next - 1, true);
                if (fd.safe(c)) wanted |= std::uint64_t{1} << faceOf(c);
            }
            if (wanted == 0) return wanted;
            const auto isWanted = [&](Card c) { return ((wanted >> faceOf(c)) & 1) != 0; };
            int from = -1;
            for (int t = kFirstTableau; t < kWaste && from < 0; ++t) {
                if (!pos.empty(t) && pos.top(t).faceUp() && isWanted(pos.top(t))) from = t;
            }
            if (from >= 0) {
                const Card c = pos.top(from);
                const int f = fd.targetFor(c);
                if (record) line.push_back(SolverStep::move(c.CardNumber(), f));
                move(pos, {from, pos.count(from) - 1}, f);
                continue;
            }
            if (perTap != 1 || (wanted & cycleFaces) == 0) return wanted;
            const auto waste = pos.pile(kWaste);
            const auto stock = pos.pile(kStock);
            int k = 0;
            while (k < static_cast<int>(waste.size()) && !isWanted(waste[static_cast<std::size_t>(k)])) ++k;
            if (k == static_cast<int>(waste.size())) {
                int j = static_cast<int>(stock.size()) - 1;
                while (j >= 0 && !isWanted(stock[static_cast<std::size_t>(j)])) --j;
                if (j < 0) return wanted;
                k += static_cast<int>(stock.size()) - 1 - j;
            }
            playFromCycle(pos, k, fd.targetFor(cycleCard(pos, k)));
        }
    }

    // The same after move `m` from a position where no safe move was left
    // and `wanted` were the faces safe to play: a move that leaves the
    // foundations alone changes no height and only the tops of its two
    // piles, so unless one of them is wanted there is nothing to play.
    std::uint64_t playSafeMovesAfter(Piles& pos, const SearchMove& m, std::uint64_t wanted)
    {
        if (!dominance) return 0;
        if (!isFoundation(m.from) && !isFoundation(m.to)) {
            const auto wantedTop = [&](int p) {
                return isTableau(p) && !pos.empty(p) && pos.top(p).faceUp() &&
                       ((wanted >> faceOf(pos.top(p))) & 1) != 0;
            };
            if (!wantedTop(m.from) && !wantedTop(m.to)) return wanted;
        }
        return playSafeMoves(pos);
    }

    // Zero for the first pass; later passes shuffle moves of close scores.
    std::uint64_t orderNoise = 0;

    void push(int from, int index, int to, int score, bool split = false)
    {
        if (orderNoise != 0) {
            orderNoise = mix64(orderNoise);
            score += static_cast<int>(orderNoise % 97);
        }
        moves.push_back({static_cast<std::int8_t>(from), static_cast<std::int8_t>(index), static_cast<std::int8_t>(to),
                         split, static_cast<std::int16_t>(score)});
    }

    // Where the moves of a dutied position may go, as sets of piles (bit =
    // pile number); moves outside them are never generated.
    struct Allowed {
        std::uint32_t toTableau = 0;     // tableau piles a move may go onto
        std::uint32_t toFoundation = 0;  // piles whose card may go to a foundation
        std::uint32_t anyFrom = 0;       // piles whose card may go anywhere
    };
    static constexpr std::uint32_t kTableauPiles = ((1u << kTableauCount) - 1) << kFirstTableau;

    static Allowed allowedBy(const Duty& duty, const Piles& pos)
    {
        Allowed a;
        if (duty.buildOn >= 0) {
            a.toTableau = 1u << duty.buildOn;
            if (duty.orTakeFrom >= 0) a.anyFrom = 1u << duty.orTakeFrom;
        } else if (duty.uncovered >= 0) {
            a.toTableau = 1u << duty.uncovered;
            a.toFoundation = 1u << duty.uncovered;
        } else if (duty.kingToEmpty) {
            for (int t = kFirstTableau; t < kWaste; ++t) {
                if (pos.empty(t)) a.toTableau |= 1u << t;
            }
        } else {
            a.toTableau = kTableauPiles;
            a.toFoundation = kAllPiles;
        }
        return a;
    }

    // The duty a child carries after move `m` (an allowed move always
    // fulfils its parent's duty).
    Duty dutyAfter(const SearchMove& m, const Piles& parent, const Piles& child) const
    {
        Duty next;
        if (!isTableau(m.to)) return next;
        if (m.from == kWaste) {
            if (perTap == 1) next.buildOn = m.to;
        } else if (m.split) {
            // A safe move that already took the uncovered card fulfils the duty.
            const Card b = parent.at(m.from, m.index - 1);
            if (!child.empty(m.from) && child.top(m.from) == b) next.uncovered = m.from;
        } else if (isTableau(m.from) && m.index == 0 && !parent.empty(m.to)) {
            next.kingToEmpty = true;
        } else if (isFoundation(m.from) && pruning.returnsBuiltOn) {
            next.buildOn = m.to;
            next.orTakeFrom = m.from;
        }
        return next;
    }

    std::uint64_t dutyKey(const Duty& duty, const Piles& pos) const
    {
        std::uint64_t k = 0;
        if (duty.buildOn >= 0) k ^= mix64(0x1000 + static_cast<std::uint64_t>(pos.top(duty.buildOn).CardNumber()));
        if (duty.uncovered >= 0) k ^= mix64(0x2000 + static_cast<std::uint64_t>(pos.top(duty.uncovered).CardNumber()));
        if (duty.kingToEmpty) k ^= 0x6a09e667f3bcc909ull;
        if (duty.orTakeFrom >= 0) k ^= 0xbb67ae8584caa73bull;
        return k;
    }

    // Tableau piles a card may be put on, and (standard deck) their tops' faces.
    struct Targets {
        std::uint32_t piles = 0;
        std::uint64_t tops = 0;
    };

    // Tableau tops by face, for the standard deck's direct lookup of bases;
    // valid for the faces in the targets' `tops`.
    std::array<std::int8_t, CARD_NUMS> topPileOfFace{};

    void indexTops(const Piles& pos, Targets& open, Targets& all)
    {
        if (!standard) return;
        for (int t = kFirstTableau; t < kWaste; ++t) {
            if (pos.empty(t) || !pos.top(t).faceUp()) continue;
            const int face = faceOf(pos.top(t));
            topPileOfFace[static_cast<std::size_t>(face)] = static_cast<std::int8_t>(t);
            all.tops |= std::uint64_t{1} << face;
            if ((open.piles >> t) & 1) open.tops |= std::uint64_t{1} << face;
        }
    }

    // Tableau piles among `to` that a card can be put on: tops of the other
    // colour one rank higher, or the first empty pile for a king.
    template <typename Fn>
    void forEachTableauTarget(const Piles& pos, Card x, int except, int firstEmpty, const Targets& to, Fn&& fn) const
    {
        if (canStartEmptyTableau(x)) {
            if (firstEmpty >= 0 && firstEmpty != except && ((to.piles >> firstEmpty) & 1)) fn(firstEmpty, true);
            if (standard) return;
        }
        if (standard) {
            for (std::uint64_t m = kBaseFaces.ofMask[static_cast<std::size_t>(faceOf(x))] & to.tops; m != 0;
                 m &= m - 1) {
                const int t = topPileOfFace[static_cast<std::size_t>(std::countr_zero(m))];
                if (t != except) fn(t, false);
            }
            return;
        }
        for (int t = kFirstTableau; t < kWaste; ++t) {
            if (t == except || ((to.piles >> t) & 1) == 0 || pos.empty(t)) continue;
            if (canStackAlternatingDescending(x, pos.top(t))) fn(t, false);
        }
    }

    // The moves of a position that its duty allows, best first.
    void generate(const Piles& pos, const Duty& duty, const PileHashes& h)
    {
        const std::size_t begin = moves.size();
        const Allowed allowed = allowedBy(duty, pos);
        const int empty = firstEmptyTableau(pos);
        const Foundations fd(pos, standard);
        Targets open{allowed.toTableau, 0};
        Targets all{kTableauPiles, 0};
        indexTops(pos, open, all);
        const auto targetsFrom = [&](int from) -> const Targets& {
            return ((allowed.anyFrom >> from) & 1) ? all : open;
        };
        const auto mayGoUp = [&](int from) { return (((allowed.toFoundation | allowed.anyFrom) >> from) & 1) != 0; };
        // Standard deck: the faces that a foundation takes, and those that
        // fit on an allowed tableau pile; cards of other faces have no move.
        std::uint64_t next = ~std::uint64_t{0};
        std::uint64_t onTableau = ~std::uint64_t{0};
        if (standard) {
            next = 0;
            for (int suit = 0; suit < 4; ++suit) {
                if (fd.height(suit) < 13) next |= std::uint64_t{1} << (suit * 13 + fd.height(suit));
            }
            onTableau = 0;
            for (std::uint64_t m = open.tops; m != 0; m &= m - 1) {
                onTableau |= kBaseFaces.childrenMask[static_cast<std::size_t>(std::countr_zero(m))];
            }
            if (empty >= 0 && ((open.piles >> empty) & 1)) onTableau |= kKings;
        }
        // Standard deck, with duties: the faces that could be moved onto a
        // pile next, from the tableau (face up) or a foundation (not safe
        // there), and from the cycle. A move whose child's duty asks for a
        // card none of these can be leaves a child without moves, and is not
        // generated.
        std::uint64_t fromPiles = ~std::uint64_t{0};
        std::uint64_t kingsToMove = kKings;  // kings that could go into an empty pile
        if (standard && relevance) {
            fromPiles = 0;
            for (int f = kFirstFoundation; f < kFirstTableau; ++f) {
                if (!pos.empty(f) && !(dominance && fd.safe(pos.top(f))))
                    fromPiles |= std::uint64_t{1} << faceOf(pos.top(f));
            }
            kingsToMove = fromPiles | h.cycleFaces;
            for (int t = kFirstTableau; t < kWaste; ++t) {
                const auto p = static_cast<std::size_t>(t - kFirstTableau);
                fromPiles |= h.upFaces[p];
                // A king at the bottom of its pile gains nothing from moving.
                const bool bottomUp = h.firstUp[p] == 0 && !pos.empty(t);
                kingsToMove |= bottomUp ? h.upFaces[p] & ~(std::uint64_t{1} << faceOf(pos.at(t, 0))) : h.upFaces[p];
            }
            kingsToMove &= kKings;
        }
        // Draw one: a cycle card put on the face must itself be built on next,
        // so it counts only when one of its own can follow (ranks fall, so
        // this ends within 13 steps).
        const auto canBeBuiltOn = [&](int face) {
            const auto rec = [&](const auto& self, int x) -> bool {
                const std::uint64_t kids = kBaseFaces.childrenMask[static_cast<std::size_t>(x)];
                if ((kids & fromPiles) != 0) return true;
                if (perTap != 1) return (kids & h.cycleFaces) != 0;
                for (std::uint64_t m = kids & h.cycleFaces; m != 0; m &= m - 1) {
                    if (self(self, std::countr_zero(m))) return true;
                }
                return false;
            };
            return rec(rec, face);
        };

        for (int s = kFirstTableau; s < kWaste; ++s) {
            const auto cards = pos.pile(s);
            const int n = static_cast<int>(cards.size());
            const auto p = static_cast<std::size_t>(s - kFirstTableau);
            const int firstUp = h.firstUp[p];
            if (firstUp >= n) continue;
            const Targets& to = targetsFrom(s);
            const bool up = mayGoUp(s) && ((next >> faceOf(cards.back())) & 1) != 0;
            if ((h.upFaces[p] & onTableau) == 0 && !up) continue;
            for (int i = firstUp; i < n; ++i) {
                const Card x = cards[static_cast<std::size_t>(i)];
                const std::uint64_t want = i == n - 1 && up ? onTableau | next : onTableau;
                if (((want >> faceOf(x)) & 1) == 0) continue;
                const bool whole = i == firstUp;  // uncovers a face-down card or empties the pile
                if (i == n - 1 && up) {
                    const int f = fd.targetFor(x);
                    if (f >= 0) push(s, i, f, 900 + 10 * firstUp);
                }
                forEachTableauTarget(pos, x, s, empty, to, [&](int t, bool toEmpty) {
                    int score = 0;
                    if (toEmpty) {
                        // A king already at the bottom gains nothing on another empty pile.
                        if (i == 0) return;
                        score = whole ? 600 + 10 * firstUp : 40;
                    } else {
                        // A pile's only run moved away must make room for a king.
                        if (i == 0 && relevance && kingsToMove == 0) return;
                        // After a run was taken off B onto its twin (the other card of
                        // its rank and colour), taking it back would undo that move.
                        if (standard && !whole && duty.uncovered == t &&
                            faceOf(cards[static_cast<std::size_t>(i - 1)]) == (faceOf(pos.top(t)) + 26) % CARD_NUMS) {
                            return;
                        }
                        score = whole ? (firstUp > 0 ? 700 + 10 * firstUp : 300) : 30;
                    }
                    push(s, i, t, score, !whole);
                });
            }
        }

        // Cards of the stock cycle (the waste bottom to top, then the stock
        // top to bottom), each at the first boundary that shows it.
        const int wasteCount = pos.count(kWaste);
        const int size = wasteCount + pos.count(kStock);
        const Targets& fromCycle = targetsFrom(kWaste);
        const bool cycleUp = mayGoUp(kWaste);
        const std::uint64_t wantFromCycle = cycleUp ? onTableau | next : onTableau;
        if (size > 0 && (wantFromCycle & h.cycleFaces) != 0) {
            std::array<std::int8_t, CARD_NUMS + 1> tapsTo;
            if (perTap == 1) {
                // Every boundary comes round: forward to the end, then over from 0.
                for (int drawn = 1; drawn <= size; ++drawn) {
                    const int taps = drawn >= wasteCount ? drawn - wasteCount : size - wasteCount + 1 + drawn;
                    tapsTo[static_cast<std::size_t>(drawn)] = static_cast<std::int8_t>(taps);
                }
            } else {
                tapsTo.fill(-1);
                int d = wasteCount;
                for (int t = 0; t <= 2 * size + 4; ++t) {
                    if (tapsTo[static_cast<std::size_t>(d)] >= 0) break;
                    tapsTo[static_cast<std::size_t>(d)] = static_cast<std::int8_t>(std::min(t, 127));
                    d = nextDrawn(d, size, perTap);
                }
            }
            for (int drawn = 1; drawn <= size; ++drawn) {
                const int taps = tapsTo[static_cast<std::size_t>(drawn)];
                if (taps < 0) continue;
                const int k = drawn - 1;
                const Card x = k < wasteCount ? pos.at(kWaste, k) : pos.at(kStock, size - 1 - k);
                if (((wantFromCycle >> faceOf(x)) & 1) == 0) continue;
                if (cycleUp) {
                    const int f = fd.targetFor(x);
                    if (f >= 0) push(kWaste, k, f, 800 - taps);
                }
                // Draw one: a card put out from the cycle must be built on next.
                if (perTap == 1 && relevance && !canBeBuiltOn(faceOf(x))) continue;
                forEachTableauTarget(pos, x, -1, empty, fromCycle,
                                     [&](int t, bool) { push(kWaste, k, t, 500 - taps); });
            }
        }

        // Back from a foundation, for a card that might still be needed.
        for (int f = kFirstFoundation; f < kFirstTableau; ++f) {
            if (pos.empty(f)) continue;
            const Card x = pos.top(f);
            if (dominance && fd.safe(x)) continue;
            // The card must then be built on, or the one under it taken down
            // (unless that one is safe where it is).
            const bool builtOn = canBeBuiltOn(faceOf(x));
            std::uint64_t under = ~std::uint64_t{0};
            if (standard && relevance && pruning.returnsBuiltOn) {
                const bool keep = x.Number() == 1 || (dominance && fd.safe(pos.at(f, pos.count(f) - 2)));
                under = keep ? 0 : kBaseFaces.ofMask[static_cast<std::size_t>(faceOf(x) - 1)] & all.tops;
            }
            forEachTableauTarget(pos, x, -1, empty, targetsFrom(f), [&](int t, bool toEmpty) {
                if (relevance && pruning.returnsBuiltOn && !builtOn) {
                    const std::uint64_t covered = toEmpty ? 0 : std::uint64_t{1} << faceOf(pos.top(t));
                    if ((under & ~covered) == 0) return;
                }
                push(f, pos.count(f) - 1, t, 10);
            });
        }

        // Few moves per position: an insertion sort (stable, no allocation).
        for (std::size_t i = begin + 1; i < moves.size(); ++i) {
            const SearchMove m = moves[i];
            std::size_t j = i;
            while (j > begin && moves[j - 1].score < m.score) {
                moves[j] = moves[j - 1];
                --j;
            }
            moves[j] = m;
        }
    }

    // Pushes the frame of nodes[self] and works out its children; true when
    // one of them is won (the frame's `next` then follows that move).
    bool expand(std::uint32_t self)
    {
        const auto begin = static_cast<std::uint32_t>(moves.size());
        generate(nodes[self].pos, nodes[self].duty, nodes[self].hashes);
        const auto end = static_cast<std::uint32_t>(moves.size());
        stack.push_back({self, begin, end, begin, static_cast<std::uint32_t>(nodes.size())});
        for (std::uint32_t i = begin; i < end; ++i) {
            nodes.push_back(nodes[self]);
            Node& child = nodes.back();
            const Node& parent = nodes[self];
            const SearchMove& m = moves[i];
            touched = 0;
            cycleFaces = parent.hashes.cycleFaces;
            apply(child.pos, m);
            child.safeFaces = playSafeMovesAfter(child.pos, m, parent.safeFaces);
            if (child.pos.won()) {
                stack.back().next = i + 1;
                return true;
            }
            child.duty = relevance ? dutyAfter(m, parent.pos, child.pos) : Duty{};
            refresh(child.pos, child.hashes, touched);
            child.hashes.cycleFaces = cycleFaces;
            child.touched = touched;
            child.key = hashOf(child.pos, child.hashes);
            // A dutied key shares its plain key's slot.
            child.stored =
                child.duty.any() ? table.beside(child.key, child.key ^ dutyKey(child.duty, child.pos)) : child.key;
            table.prefetch(child.key);
        }
        return false;
    }

    // The line to the child that the top frame's `next` follows, played
    // again from the start with its steps written down.
    void writeLine(const Piles& root)
    {
        record = true;
        line.clear();
        Piles pos = root;
        cycleFaces = standard ? cycleFacesOf(pos) : ~std::uint64_t{0};
        playSafeMoves(pos);
        for (const Frame& fr : stack) {
            const Node& node = nodes[fr.node];
            const SearchMove& m = moves[fr.next - 1];
            pos = node.pos;
            cycleFaces = node.hashes.cycleFaces;
            apply(pos, m);
            playSafeMovesAfter(pos, m, node.safeFaces);
        }
    }

    bool lost(const Piles& pos) { return standard && pruning.deadEnds && deadEnd.provesLost(pos); }

    SolveResult run(const Position& dealt, DeckRule rule, const SolverBudget& budget)
    {
        SolveResult result;
        const auto started = budget.clock ? budget.clock() : std::chrono::nanoseconds{0};
        const Piles root(dealt);
        const auto finish = [&](Verdict v) {
            result.verdict = v;
            if (budget.clock) result.elapsed = budget.clock() - started;
            if (v == Verdict::Winnable) {
                if (!stack.empty()) writeLine(root);
                result.line = line;
            }
            stack.clear();
            moves.clear();
            nodes.clear();
            line.clear();
            return result;
        };

        perTap = rule == DeckRule::THREE_RULE ? 3 : 1;
        standard = standardTable(root);
        dominance = pruning.safeFoundationMoves && standard;
        relevance = pruning.relevance;
        table.nextGeneration();
        stack.clear();
        moves.clear();
        nodes.clear();
        line.clear();
        record = true;

        if (!everyFacePresent(root)) return finish(Verdict::Unwinnable);

        Piles pos = root;
        cycleFaces = standard ? cycleFacesOf(pos) : ~std::uint64_t{0};
        const std::uint64_t startSafe = playSafeMoves(pos);
        if (pos.won()) return finish(Verdict::Winnable);
        if (lost(pos)) return finish(Verdict::Unwinnable);
        record = false;  // the search writes no steps; a win's line is played again
        PileHashes startHashes;
        refresh(pos, startHashes, kAllPiles);
        refreshRuns(pos, startHashes, kAllPiles);
        startHashes.cycleFaces = cycleFaces;
        const std::uint64_t startKey = hashOf(pos, startHashes);
        nodes.push_back({pos, startHashes, startKey, startKey, startSafe, Duty{}, 0});
        table.seenOrInsert(startKey);
        if (expand(0)) return finish(Verdict::Winnable);
        result.nodes = 1;

        const bool timed = budget.maxTime.count() > 0 && budget.clock;
        bool incomplete = false;  // some position was left out (kMaxDepth)
        std::uint64_t passEnd = pruning.restarts ? kFirstPass : 0;
        orderNoise = 0;
        int pass = 0;
        while (!stack.empty()) {
            if (passEnd != 0 && result.nodes >= passEnd) {
                // Every position whose search completed stays in the table:
                // a win reachable from one of them runs through a position
                // still on the stack, and those are searched again.
                for (const Frame& fr : stack) table.forget(nodes[fr.node].stored);
                stack.clear();
                moves.clear();
                nodes.erase(nodes.begin() + 1, nodes.end());
                orderNoise = mix64(static_cast<std::uint64_t>(++pass) * 0x9e3779b97f4a7c15ull);
                table.seenOrInsert(startKey);
                if (expand(0)) return finish(Verdict::Winnable);
                passEnd = result.nodes + (kFirstPass << std::min(pass, 20));
            }
            Frame& fr = stack.back();
            if (fr.next == fr.movesEnd) {
                moves.resize(fr.movesBegin);
                nodes.erase(nodes.begin() + fr.children, nodes.end());
                stack.pop_back();
                continue;
            }
            const std::uint32_t at = fr.children + (fr.next - fr.movesBegin);
            ++fr.next;
            const Node& child = nodes[at];
            const std::uint64_t key = child.key;
            const std::uint64_t stored = child.stored;
            // A position searched without a duty covers every dutied visit of it.
            const bool dutied = child.duty.any();
            const bool seen = dutied ? (table.contains(key) || table.seenOrInsert(stored)) : table.seenOrInsert(key);
            // A dutied position is passed through on the way to the move it
            // prepares; the dead-end test waits for that one.
            if (seen || (!dutied && lost(child.pos))) continue;
            if (stack.size() >= kMaxDepth) {
                // A position already on the line is being searched further
                // up. Any other is left out: the search is no longer
                // complete, and the position must not stay marked as searched.
                const bool onLine = std::any_of(stack.begin(), stack.end(), [&](const Frame& f) {
                    return nodes[f.node].stored == key || nodes[f.node].stored == stored;
                });
                if (!onLine) {
                    table.forget(stored);
                    incomplete = true;
                }
                continue;
            }
            ++result.nodes;
            if (budget.maxNodes != 0 && result.nodes >= budget.maxNodes) return finish(Verdict::Unknown);
            if (timed && (result.nodes & 255) == 0 && budget.clock() - started >= budget.maxTime) {
                return finish(Verdict::Unknown);
            }
            refreshRuns(nodes[at].pos, nodes[at].hashes, nodes[at].touched);
            if (expand(at)) return finish(Verdict::Winnable);
        }
        return finish(incomplete ? Verdict::Unknown : Verdict::Unwinnable);
    }
};

Solver::Solver(std::size_t tableEntries, SolverPruning pruning) : impl_(new Impl(tableEntries, pruning)) {}
Solver::~Solver() { delete impl_; }

std::size_t Solver::tableBytes() const { return impl_->table.bytes(); }

SolveResult Solver::solve(const Position& pos, DeckRule rule, const SolverBudget& budget)
{
    SolveResult result = impl_->run(pos, rule, budget);
    if (result.verdict == Verdict::Winnable) {
        // A line is only reported when the rules themselves play it to a win.
        const auto replayed = replayLine(pos, rule, result.line);
        if (!replayed || !isWon(*replayed)) {
            result.fault = replayed ? std::string("the line does not end in a win") : replayed.error();
            result.verdict = Verdict::Unknown;
            result.line.clear();
        }
    }
    return result;
}

Result<Position> replayLine(Position pos, DeckRule rule, std::span<const SolverStep> line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        const SolverStep& step = line[i];
        if (step.kind == SolverStep::Kind::Stock) {
            if (tapStock(pos, rule).kind == StockTapKind::Nothing) {
                return fail("step " + std::to_string(i) + ": the stock tap does nothing");
            }
            continue;
        }
        const MoveRefusal refusal = tryMove(pos, step.card, step.toPile);
        if (refusal != MoveRefusal::None) {
            return fail("step " + std::to_string(i) + ": card " + std::to_string(step.card) + " cannot go to pile " +
                        std::to_string(step.toPile));
        }
    }
    return pos;
}

Result<WinnableDeal> generateWinnableDeal(RandomSource& random, DeckRule rule, Solver& solver,
                                          const SolverBudget& perDeal, int maxAttempts)
{
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        auto order = GenerateRandomCardNums(random);
        if (!order) return fail(order.error());
        SolveResult solved = solver.solve(dealPosition(*order), rule, perDeal);
        if (solved.verdict == Verdict::Winnable) return WinnableDeal{*order, attempt, std::move(solved)};
    }
    return fail("no deal proven winnable in " + std::to_string(maxAttempts) + " attempts");
}

std::optional<SolverStep> solverHint(Solver& solver, const Position& pos, DeckRule rule, const SolverBudget& budget)
{
    const SolveResult solved = solver.solve(pos, rule, budget);
    if (solved.verdict != Verdict::Winnable || solved.line.empty()) return std::nullopt;
    return solved.line.front();
}

}  // namespace rules
