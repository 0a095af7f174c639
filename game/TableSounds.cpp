#include "game/TableSounds.hpp"

namespace game::sounds {

namespace {

using engine::audio::Note;
using engine::audio::Wave;

// A card's slap: a burst of noise over a low thump.
std::vector<Note> Slap(double start, double gain, double thump_hz)
{
    return {Note{Wave::Noise, 0, start, 0.05, gain, 70}, Note{Wave::Sine, thump_hz, start, 0.08, gain * 0.8, 45, -400}};
}

void Append(std::vector<Note>& to, const std::vector<Note>& notes) { to.insert(to.end(), notes.begin(), notes.end()); }

}  // namespace

std::vector<std::pair<std::string, engine::audio::Pcm>> RenderTableSounds()
{
    using engine::audio::Render;
    std::vector<std::pair<std::string, engine::audio::Pcm>> out;

    // Deal: a quick riffle of seven slaps.
    std::vector<Note> deal;
    for (int i = 0; i < 7; ++i) Append(deal, Slap(i * 0.045, 0.35, 200 + 15 * i));
    out.emplace_back(kDeal, Render(deal, 11));

    // Flip: a short bright tick.
    const std::vector<Note> flip{Note{Wave::Noise, 0, 0, 0.03, 0.4, 120},
                                 Note{Wave::Triangle, 1400, 0, 0.03, 0.25, 90, -8000}};
    out.emplace_back(kFlip, Render(flip, 12));

    out.emplace_back(kDrop, Render(Slap(0, 0.6, 170), 13));

    // Illegal drop: a low buzz falling away, unlike any other sound.
    const std::vector<Note> illegal{Note{Wave::Square, 140, 0, 0.09, 0.3, 10},
                                    Note{Wave::Square, 110, 0.1, 0.12, 0.3, 10}};
    out.emplace_back(kIllegalDrop, Render(illegal, 14));

    // Stock: a soft swish.
    const std::vector<Note> stock{Note{Wave::Noise, 0, 0, 0.09, 0.25, 25}};
    out.emplace_back(kStock, Render(stock, 15));

    // Win: a rising major arpeggio ending on a held octave.
    std::vector<Note> win;
    const double pitches[] = {523.25, 659.25, 783.99, 1046.5};
    for (int i = 0; i < 4; ++i) {
        const double length = i == 3 ? 0.6 : 0.16;
        win.push_back(Note{Wave::Sine, pitches[i], i * 0.12, length, 0.35, 4});
        win.push_back(Note{Wave::Triangle, pitches[i] * 2, i * 0.12, length, 0.1, 6});
    }
    out.emplace_back(kWin, Render(win, 16));

    // Coins: two quick bell strikes.
    const std::vector<Note> coins{Note{Wave::Sine, 1975.5, 0, 0.18, 0.3, 18},
                                  Note{Wave::Sine, 2637.0, 0.07, 0.25, 0.3, 14},
                                  Note{Wave::Sine, 3951.1, 0.07, 0.1, 0.08, 30}};
    out.emplace_back(kCoins, Render(coins, 17));
    return out;
}

}  // namespace game::sounds
