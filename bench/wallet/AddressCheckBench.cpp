// The Lightning address check runs on every keystroke: its cost must grow
// with the text's length only, never with how nearly the text matches.

#include <benchmark/benchmark.h>

#include <string>

#include "wallet/AddressCheck.hpp"

namespace {

// "a@a.a.a....a.1": labels that all look right until the last one fails.
std::string AlmostMatch(int labels) {
    std::string text = "a@a";
    for (int i = 0; i < labels; ++i) text += ".a";
    return text + ".1";
}

void BM_AlmostMatchingAddress(benchmark::State& state) {
    const std::string text = AlmostMatch(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Ostrel::Wallet::IsValidEmail(text));
    state.SetLabel(std::to_string(text.size()) + " characters");
}
BENCHMARK(BM_AlmostMatchingAddress)->Arg(8)->Arg(24)->Arg(48);

void BM_TypicalAddress(benchmark::State& state) {
    const std::string text = "satoshi.nakamoto+tips@wallet.example.org";
    for (auto _ : state) benchmark::DoNotOptimize(Ostrel::Wallet::IsValidEmail(text));
}
BENCHMARK(BM_TypicalAddress);

}  // namespace
