// Solver benchmark: random deals under draw one and draw three, each with a
// time budget; prints the share decided, the verdicts, the median and p99
// time per deal and the peak memory of the process, and which deals stayed
// unknown (by their index in the seed's sequence, for --only; a list such as
// --only 69,523,796 measures a few hard deals at once).
//
//   bench_solver [--deals N] [--seconds S] [--nodes N] [--seed X] [--rule one|three|both]
//                [--jobs N] [--only I[,J...]] [--table-entries N] [--verbose]
//                [--no-relevance] [--no-safe-moves] [--no-dead-ends] [--no-returns] [--no-restarts]
//
// --jobs N solves N deals at once, each thread with its own solver (memory
// traffic of the others makes each a little slower than alone).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/rules/Deal.hpp"
#include "game/rules/Rules.hpp"
#include "game/rules/Solver.hpp"

namespace {

// Parses the command line, then for each chosen draw rule rebuilds the seeded sequence of deals,
// solves the chosen ones and prints a summary. Worker threads take deals from a shared atomic
// counter and write each result into that deal's own slot, so solving needs no lock and the
// report, made after the joins, comes out in deal order. Each line claimed to win is replayed to
// check the solver. A bad replay or a failed deal makes the exit code 1, a command line that does
// not parse makes it 2.
struct Options {
    int deals = 1000;
    double seconds = 1.0;
    std::uint64_t seed = 1;
    bool one = true;
    bool three = true;
    std::uint64_t nodes = 0;  // 0: no node budget
    std::size_t tableEntries = rules::Solver::kDefaultTableEntries;
    bool verbose = false;
    int jobs = 1;
    std::vector<int> only;  // solve only these deals of the sequence (all when empty)
    rules::SolverPruning pruning;
};

// Fills `o` in argument order, so a later flag overrides an earlier one, except --only, whose
// lists add up. Returns false for the usage text.
bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps `i` onto the flag's value, or gives null when the flag comes last. Each test below
        // compares the name first, so only a matching flag consumes an argument; a null value
        // fails every test and ends in the final else, which rejects the command line.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--no-relevance") {
            o.pruning.relevance = false;
        } else if (a == "--no-restarts") {
            o.pruning.restarts = false;
        } else if (a == "--no-returns") {
            o.pruning.returnsBuiltOn = false;
        } else if (a == "--no-dead-ends") {
            o.pruning.deadEnds = false;
        } else if (a == "--no-safe-moves") {
            o.pruning.safeFoundationMoves = false;
        } else if (a == "--deals" && (v = value())) {
            o.deals = std::atoi(v);
        } else if (a == "--jobs" && (v = value())) {
            // At least 1, because the calling thread is itself a worker.
            o.jobs = std::max(1, std::atoi(v));
        } else if (a == "--only" && (v = value())) {
            // For "69,523" the first pass reads 69 and stops at the comma, the second starts at
            // the 5 and reads 523 up to the end of the string.
            for (const char* p = v; *p != 0;) {
                char* end = nullptr;
                o.only.push_back(static_cast<int>(std::strtol(p, &end, 10)));
                // No digits were read, as in "69,,523"; without this return `p` might not move on
                // and the loop would not end.
                if (end == p) return false;
                p = *end == ',' ? end + 1 : end;
            }
        } else if (a == "--seconds" && (v = value())) {
            o.seconds = std::atof(v);
        } else if (a == "--seed" && (v = value())) {
            o.seed = std::strtoull(v, nullptr, 10);
        } else if (a == "--nodes" && (v = value())) {
            o.nodes = std::strtoull(v, nullptr, 10);
        } else if (a == "--table-entries" && (v = value())) {
            o.tableEntries = std::strtoull(v, nullptr, 10);
        } else if (a == "--rule" && (v = value())) {
            const std::string r = v;
            // Sets both flags, so a word other than the three known ones leaves both false and is
            // rejected below.
            o.one = r == "one" || r == "both";
            o.three = r == "three" || r == "both";
            if (!o.one && !o.three) return false;
        } else {
            return false;
        }
    }
    // Also rejects values that are not numbers, since atoi and atof turn them into 0.
    return o.deals > 0 && o.seconds > 0;
}

// Reads the kernel's high-water mark of resident memory, in kB, from /proc; -1 when the line
// cannot be found. It covers the whole process, thus the tables of all jobs together.
long peakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Serves both as the solver's budget clock and for the timings; a steady clock, so setting the
// system time cannot distort either.
std::chrono::nanoseconds now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Nearest rank, with q from 0 to 1: for 1000 values and q = 0.99, 0.99 * 999 + 0.5 = 989.51 gives
// index 989 of the sorted values. Takes a copy, so the caller's order stays as it was. An empty
// list gives 0, as when no deal was decided.
double percentile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

struct Outcome {
    rules::Verdict verdict = rules::Verdict::Unknown;
    double ms = 0;
    std::uint64_t nodes = 0;
    std::size_t steps = 0;
    bool badLine = false;
};

// Solves and reports one rule; returns 1 when a deal cannot be generated or a winning line fails
// its replay, otherwise 0.
int runRule(rules::DeckRule rule, const Options& o) {
    rules::SeededRandom random(o.seed);
    std::vector<rules::DealOrder> orders;
    // Generates the whole sequence even for --only, because a deal depends on the random numbers
    // drawn before it. The generator starts again from the seed on each call, so both rules get
    // the same deals under the same indexes.
    for (int d = 0; d < o.deals; ++d) {
        const auto order = rules::GenerateRandomCardNums(random);
        if (!order) return 1;
        orders.push_back(*order);
    }
    std::vector<int> chosen;
    // Walks the sequence rather than the --only list: the result is ascending, a repeated index
    // counts once, and an index has to be below --deals to be picked.
    for (int d = 0; d < o.deals; ++d) {
        if (o.only.empty() || std::find(o.only.begin(), o.only.end(), d) != o.only.end()) chosen.push_back(d);
    }
    rules::SolverBudget budget;
    budget.maxNodes = o.nodes;
    budget.maxTime = std::chrono::nanoseconds(static_cast<long long>(o.seconds * 1e9));
    budget.clock = now;

    // Full size before the threads start and indexed by deal, so the vector never reallocates
    // under them and no two threads write the same element.
    std::vector<Outcome> outcomes(orders.size());
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        // Built once per thread and before the timer starts, so setting up the table is not part
        // of a deal's time.
        rules::Solver solver(o.tableEntries, o.pruning);
        // The atomic increment hands each position to one worker only; a worker stops at the first
        // position past the end.
        for (std::size_t k; (k = next++) < chosen.size();) {
            const auto d = static_cast<std::size_t>(chosen[k]);
            const rules::Position dealt = rules::dealPosition(orders[d]);
            const auto t0 = now();
            const rules::SolveResult r = solver.solve(dealt, rule, budget);
            Outcome& out = outcomes[d];
            // Taken before the replay below, which therefore does not count as solving time.
            out.ms = std::chrono::duration<double, std::milli>(now() - t0).count();
            out.verdict = r.verdict;
            out.nodes = r.nodes;
            out.steps = r.line.size();
            if (r.verdict == rules::Verdict::Winnable) {
                const auto replayed = rules::replayLine(dealt, rule, r.line);
                out.badLine = !replayed || !rules::isWon(*replayed);
            }
        }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because this thread works too: --jobs 4 starts three threads. The copies of
    // `worker` hold references to the locals above, so the joins must come before this function
    // returns.
    for (int j = 1; j < o.jobs; ++j) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();

    int winnable = 0, unwinnable = 0, unknown = 0, badLines = 0;
    std::uint64_t nodes = 0;
    std::vector<double> ms;
    std::vector<double> decidedMs;
    std::string unknownDeals;
    for (int d : chosen) {
        const Outcome& r = outcomes[static_cast<std::size_t>(d)];
        ms.push_back(r.ms);
        nodes += r.nodes;
        badLines += r.badLine ? 1 : 0;
        switch (r.verdict) {
            case rules::Verdict::Winnable:
                ++winnable;
                break;
            case rules::Verdict::Unwinnable:
                ++unwinnable;
                break;
            case rules::Verdict::Unknown:
                ++unknown;
                unknownDeals += " " + std::to_string(d);
                break;
        }
        // Undecided deals stay in `ms` but not here, so the second median shows what a verdict
        // costs.
        if (r.verdict != rules::Verdict::Unknown) decidedMs.push_back(r.ms);
        if (o.verbose) {
            std::printf("deal %4d  %-10s %9.2f ms %10llu nodes %5zu steps\n", d, rules::verdictName(r.verdict), r.ms,
                        static_cast<unsigned long long>(r.nodes), r.steps);
        }
    }
    const double n = static_cast<double>(chosen.size());
    std::printf("%s: %zu deals, budget %.3g s each", rule == rules::DeckRule::ONE_RULE ? "draw one" : "draw three",
                chosen.size(), o.seconds);
    if (o.nodes) std::printf(" and %llu nodes", static_cast<unsigned long long>(o.nodes));
    if (o.jobs > 1) std::printf(", %d at once", o.jobs);
    std::printf("\n");
    std::printf("  decided    %6.2f %%  (winnable %d = %.2f %%, unwinnable %d = %.2f %%, unknown %d = %.2f %%)\n",
                100.0 * (winnable + unwinnable) / n, winnable, 100.0 * winnable / n, unwinnable,
                100.0 * unwinnable / n, unknown, 100.0 * unknown / n);
    std::printf("  time/deal  median %.3f ms, p99 %.3f ms, max %.3f ms; median of decided %.3f ms\n",
                percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0), percentile(decidedMs, 0.5));
    std::printf("  nodes      %.0f per deal on average\n", static_cast<double>(nodes) / n);
    if (unknown)
        std::printf("  unknown (seed %llu, deal index):%s\n", static_cast<unsigned long long>(o.seed),
                    unknownDeals.c_str());
    if (badLines) std::printf("  ERROR: %d winning lines did not replay to a win\n", badLines);
    return badLines ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: bench_solver [--deals N] [--seconds S] [--nodes N] [--seed X] [--rule one|three|both] "
                     "[--jobs N] [--only I[,J...]] [--table-entries N] [--verbose] [--no-relevance] [--no-safe-moves] "
                     "[--no-dead-ends] [--no-returns] [--no-restarts]\n");
        return 2;
    }
    std::printf("transposition table: %.1f MB per job\n",
                static_cast<double>(rules::Solver(o.tableEntries, o.pruning).tableBytes()) / (1024.0 * 1024.0));
    // Combined with |=, so a failure under draw one neither skips draw three nor gets lost.
    int rc = 0;
    if (o.one) rc |= runRule(rules::DeckRule::ONE_RULE, o);
    if (o.three) rc |= runRule(rules::DeckRule::THREE_RULE, o);
    std::printf("peak memory (VmHWM): %.1f MB\n", static_cast<double>(peakRssKb()) / 1024.0);
    return rc;
}
