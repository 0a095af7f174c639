/*
 * Turns a card type, rank or style index into a cache key and a painter, and hands both to an
 * image, which does the drawing. Faces and suit icons go from type to suit name to picture and
 * colour. Backs and table backgrounds pick the first source that is set: a tournament picture, a
 * tournament index, then the index stored in the preferences. The setters just record a choice, so
 * an image changes when one of the Show methods is next called on it.
 */
#include "game/CardSpritesManager.hpp"

#include <string>

#include "engine/ui/Image.hpp"
#include "game/Table.hpp"
#include "game/TablePrefs.hpp"

namespace game {
namespace {

int InRange(int v, int count) { return (v >= 0 && v < count) ? v : 0; }

}  // namespace

// Clears the shared pointer only while it still points here, so a manager that woke later stays
// registered when an older one is destroyed.
CardSpritesManager::~CardSpritesManager()
{
    if (instance == this) instance = nullptr;
}

void CardSpritesManager::Awake() { instance = this; }

int CardSpritesManager::getSuitIcon(const std::string& name)
{
    if (name == "spade") return 0;
    if (name == "club") return 2;
    if (name == "diamond") return 3;
    return 1;
}

art::Rgba CardSpritesManager::getSuitColor(const std::string& name)
{
    return (name == "heart" || name == "diamond") ? art::kRedSuit : art::kDarkSuit;
}

std::string CardSpritesManager::suitName(int cardType)
{
    switch (cardType) {
        case 0: return "spade";
        case 1: return "heart";
        case 2: return "club";
        case 3: return "diamond";
        default: return {};
    }
}

// Range checking happens here on reading, as SetCardBack stores any number. A tournament index
// outside the range gives style 0 and does not fall back to the player's choice.
int CardSpritesManager::getCurrentCardBG() const
{
    if (tournamentBack_) return InRange(*tournamentBack_, art::kCardBackCount);
    return InRange(GetCurrentCardBackIndex(), art::kCardBackCount);
}

int CardSpritesManager::getCurrentTableBG() const
{
    if (tournamentBackground_) return InRange(*tournamentBackground_, art::kBackgroundCount);
    return InRange(GetCurrentBackgroundIndex(), art::kBackgroundCount);
}

int CardSpritesManager::GetCurrentCardBackIndex() const { return table_.prefs.GetInt(keys::kCardBack, 0); }
int CardSpritesManager::GetCurrentBackgroundIndex() const { return table_.prefs.GetInt(keys::kBackground, 0); }
void CardSpritesManager::SetCardBack(int index) { table_.prefs.SetInt(keys::kCardBack, index); }
void CardSpritesManager::SetBackground(int index) { table_.prefs.SetInt(keys::kBackground, index); }

// Both values are replaced on each call, so passing one alone clears the other. Pictures set
// through SetTournamentPictures are separate and still win over these indices.
void CardSpritesManager::SetTournamentLook(std::optional<int> back, std::optional<int> background)
{
    tournamentBack_ = back;
    tournamentBackground_ = background;
}

void CardSpritesManager::SetTournamentPictures(std::optional<Picture> back, std::optional<Picture> background)
{
    backPicture_ = std::move(back);
    tablePicture_ = std::move(background);
}

void CardSpritesManager::ShowFace(engine::ui::Image& image, int cardType, int rank) const
{
    const std::string name = suitName(cardType);
    const int suit = getSuitIcon(name);
    const art::Rgba color = getSuitColor(name);
    // The card type ends the key because an unknown type borrows the heart picture in the dark
    // colour. Type 1 gives "face/1/5/1" and type 9 gives "face/1/5/9" for rank 5, so the two
    // colours never share a cache entry.
    image.SetPainted("face/" + std::to_string(suit) + "/" + std::to_string(rank) + "/" + std::to_string(cardType),
                     [suit, rank, color](cairo_t* cr, int w, int h) { art::PaintFace(cr, w, h, suit, rank, color); });
}

void CardSpritesManager::ShowBack(engine::ui::Image& image) const
{
    if (backPicture_) return image.SetPainted(backPicture_->key, backPicture_->painter);
    const int style = getCurrentCardBG();
    // The painter captures the style by value, so it keeps drawing the back chosen now even if the
    // preference changes later.
    image.SetPainted("back/" + std::to_string(style),
                     [style](cairo_t* cr, int w, int h) { art::PaintBack(cr, w, h, style); });
}

void CardSpritesManager::ShowTable(engine::ui::Image& image) const
{
    if (tablePicture_) return image.SetPainted(tablePicture_->key, tablePicture_->painter);
    const int style = getCurrentTableBG();
    image.SetPainted("table/" + std::to_string(style),
                     [style](cairo_t* cr, int w, int h) { art::PaintBackground(cr, w, h, style); });
}

void CardSpritesManager::ShowSuitIcon(engine::ui::Image& image, int cardType) const
{
    const std::string name = suitName(cardType);
    const int suit = getSuitIcon(name);
    const art::Rgba color = getSuitColor(name);
    image.SetPainted("suit/" + std::to_string(suit) + "/" + std::to_string(cardType),
                     [suit, color](cairo_t* cr, int w, int) { art::PaintSuitIcon(cr, w, suit, color); });
}

}  // namespace game
