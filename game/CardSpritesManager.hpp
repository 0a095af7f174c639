#pragma once
// The look of the table: suit pictures and colours of the faces, the chosen
// card back and table background (stored under "CardBack" and "Background",
// 0..4), and a tournament's own look, which replaces the player's while it
// is set. Pictures are painted procedurally at the size they are shown.

#include <optional>
#include <string>

#include "engine/core/Component.hpp"
#include "engine/ui/UiContext.hpp"
#include "game/CardArt.hpp"

namespace engine::ui {
class Image;
}

namespace game {

struct Table;

class CardSpritesManager : public engine::Component {
public:
    static inline CardSpritesManager* instance = nullptr;

    explicit CardSpritesManager(Table& table) : table_(table) {}
    ~CardSpritesManager() override;

    // Suit pictures and colours by suit name ("spade", "heart", "club",
    // "diamond"); an unknown name gives the heart picture in the dark colour.
    static int getSuitIcon(const std::string& name);
    static art::Rgba getSuitColor(const std::string& name);
    static std::string suitName(int cardType);

    // The back and background in force (0..4): the tournament's while one is
    // set, else the stored choice (anything out of range is the first).
    int getCurrentCardBG() const;
    int getCurrentTableBG() const;

    // The chooser side: the stored index, and storing a new one.
    int GetCurrentCardBackIndex() const;
    int GetCurrentBackgroundIndex() const;
    void SetCardBack(int index);
    void SetBackground(int index);

    // A tournament's look; empty restores the player's choice.
    void SetTournamentLook(std::optional<int> back, std::optional<int> background);
    // A tournament's own pictures (its art, a downloaded card back); they
    // come before the indices above. `key` names the picture in the cache.
    struct Picture {
        std::string key;
        engine::ui::UiContext::Painter painter;
    };
    void SetTournamentPictures(std::optional<Picture> back, std::optional<Picture> background);
    bool tournamentLookSet() const { return tournamentBack_ || tournamentBackground_ || backPicture_ || tablePicture_; }

    // Puts the pictures on images.
    void ShowFace(engine::ui::Image& image, int cardType, int rank) const;
    void ShowBack(engine::ui::Image& image) const;
    void ShowTable(engine::ui::Image& image) const;
    void ShowSuitIcon(engine::ui::Image& image, int cardType) const;

protected:
    void Awake() override;

private:
    Table& table_;
    std::optional<int> tournamentBack_;
    std::optional<int> tournamentBackground_;
    std::optional<Picture> backPicture_;
    std::optional<Picture> tablePicture_;
};

}  // namespace game
