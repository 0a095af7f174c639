/*
 * Builds the game table's object tree, lays it out for the current size and starts the session.
 * The parts share one Table, owned by the screen: Build fills its pointers step by step, and the
 * parts reach each other through it. Build must run once, right after construction, as both
 * BuildGameplay overloads do; Open then starts play. LateUpdate watches for size changes and calls
 * Relayout when the table is idle. The last methods turn card and pile places into screen points
 * for simulated drags.
 */
#include "game/GameplayScreen.hpp"

#include <algorithm>

#include "engine/audio/Audio.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/Scene.hpp"
#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "engine/input/PointerEvents.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/CanvasScaler.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/AutoComplete.hpp"
#include "game/Card.hpp"
#include "game/CardLogic.hpp"
#include "game/CardSpritesManager.hpp"
#include "game/Deck.hpp"
#include "game/GameManager.hpp"
#include "game/HintManager.hpp"
#include "game/InputBlocker.hpp"
#include "game/LevelCompleteAnimation.hpp"
#include "game/TablePopups.hpp"
#include "game/UndoPerformer.hpp"

namespace game {

using engine::GameObject;
using engine::Vec2;

namespace {

// The default pivot is the top left corner, so children are placed in coordinates that start
// there, with y growing downwards.
void Stretch(GameObject& g, Vec2 pivot = {0, 0})
{
    g.transform().Stretch();
    g.transform().SetPivot(pivot);
}

// The order must follow the pile numbers of the rules: foundations 0 to 3, tableaus 4 to 10, waste
// 11, stock 12. The index is not checked.
const char* PileName(int i)
{
    static const char* kNames[rules::kPileCount] = {"Foundation1", "Foundation2", "Foundation3", "Foundation4",
                                                    "Tableau1",    "Tableau2",    "Tableau3",    "Tableau4",
                                                    "Tableau5",    "Tableau6",    "Tableau7",    "Waste",
                                                    "Stock"};
    return kNames[i];
}

}  // namespace

GameplayScreen::GameplayScreen(engine::prefs::PrefsStore* store, GameServices services, GameplayOptions options)
    : table_(std::make_unique<Table>()), options_(std::move(options))
{
    table_->config = options_.config;
    table_->prefs = TablePrefs(store);
    // Must come before the move, so that the table receives services whose required slots are
    // already filled.
    services.FillDefaults();
    table_->services = std::move(services);
    table_->random = options_.random;
    table_->screen = this;
    table_->root = &gameObject();
}

GameplayScreen::~GameplayScreen() = default;

// The order matters. The components come first because the bars hand labels to the session and the
// ad mark to the hints. Piles come before cards because BuildCards reads the attached piles back
// from the logic. The first layout comes last, as it places what the earlier steps made.
void GameplayScreen::Build()
{
    Table& t = *table_;
    GameObject& root = gameObject();

    auto* bg = root.CreateChild("Background");
    Stretch(*bg);
    background_ = &bg->AddComponent<engine::ui::Image>();
    background_->SetRaycastTarget(false);

    // The components of the table live on the screen's root.
    t.sprites = &root.AddComponent<CardSpritesManager>(t);
    // One pointer shared by the whole program: building another screen makes it point to that
    // screen's manager.
    CardSpritesManager::instance = t.sprites;
    t.undo = &root.AddComponent<UndoPerformer>(t);
    t.logic = &root.AddComponent<CardLogic>(t);
    t.session = &root.AddComponent<GameManager>(t);
    t.hints = &root.AddComponent<HintManager>(t);
    t.autoComplete = &root.AddComponent<AutoCompleteManager>(t);

    BuildBars();
    BuildPiles();
    BuildCards();
    auto* effects = root.CreateChild("Effects");
    Stretch(*effects);
    t.effectsLayer = effects;
    t.celebration = &root.AddComponent<LevelCompleteAnimation>(t);

    auto* offer = root.CreateChild("AutoCompleteOffer", false);
    t.autoCompletePopup = &offer->AddComponent<AutoCompletePopup>(t);
    t.autoCompletePopup->Build();

    auto* popups = root.CreateChild("Popups");
    t.popups = &popups->AddComponent<TablePopups>(t);
    t.popups->Build();

    BuildBlocker();

    // Returns true only for keys that were acted on. Nothing is taken while the screen is hidden
    // or the input blocker is active. The tutorial test stands before both the actions and the
    // letter keys, so it also stops changes of card back and background, and the mute.
    keys_ = world().events().OnKey([this](const engine::KeyEvent& e) {
        if (!gameObject().activeInHierarchy() || (table_->blocker && table_->blocker->active())) return false;
        // The tutorial's position takes no undo, hint or new deal (its buttons are hidden too).
        if (table_->services.tutorial->tutorialActive()) return false;
        switch (e.action) {
            case engine::KeyAction::Undo: table_->undo->Undo(); return true;
            case engine::KeyAction::Hint: table_->hints->HintButtonAction(); return true;
            case engine::KeyAction::New: table_->popups->Show(PopupId::NewGame); return true;
            default: break;
        }
        if (e.keyCode == 'b') {
            CycleCardBack();
            return true;
        }
        if (e.keyCode == 'g') {
            CycleBackground();
            return true;
        }
        if (e.keyCode == 'm') {
            table_->session->AudioManagerMute(world().audio());
            return true;
        }
        return false;
    });
    // Called directly instead of waiting for LateUpdate, so piles and cards have sizes and places
    // before their pictures are refreshed.
    Relayout();
    t.logic->updateBGAndCards();
}

void GameplayScreen::BuildBars()
{
    Table& t = *table_;
    GameObject& root = gameObject();
    auto* top = root.CreateChild("TopBar");
    Stretch(*top);
    auto* steps = ui_build::Label(*top, "Moves", {0, 40, 360, 80}, "0 Moves", layout::kLabelFont, true, 0xffffffff);
    auto* time = ui_build::Label(*top, "Time", {360, 40, 360, 80}, "00:00", layout::kLabelFont, true, 0xffffffff);
    auto* score = ui_build::Label(*top, "Score", {720, 40, 360, 80}, "0", layout::kLabelFont, true, 0xffffffff);
    t.session->SetLabels(steps, time, score);

    auto* bottom = root.CreateChild("BottomButtons");
    Stretch(*bottom);
    bottom->AddComponent<engine::ui::CanvasGroup>();
    t.bottomButtons = bottom;
    // The handlers look up popups and the other parts through this pointer when clicked. That is
    // needed here, because Build creates the popups only after the bars.
    Table* tp = &t;
    // The x of 0 and the width of 300 are only starting values for all four buttons. Relayout
    // finds the buttons by name and spreads them, so a renamed or added button must be changed
    // there too.
    ui_build::MakeButton(*bottom, "NewGame", {0, 0, 300, layout::kButtonHeight}, "New game", 0x1f3b5cee,
                         [tp] { tp->popups->Show(PopupId::NewGame); });
    ui_build::MakeButton(*bottom, "Undo", {0, 0, 300, layout::kButtonHeight}, "Undo", 0x1f3b5cee,
                         [tp] { tp->undo->Undo(); });
    auto* hint = ui_build::MakeButton(*bottom, "Hint", {0, 0, 300, layout::kButtonHeight}, "Hint", 0x1f3b5cee,
                                      [tp] { tp->hints->HintButtonAction(); });
    ui_build::MakeButton(*bottom, "Exit", {0, 0, 300, layout::kButtonHeight}, "Exit", 0x1f3b5cee,
                         [tp] { tp->session->OnClickExitBtn(); });
    auto* mark = ui_build::Panel(hint->gameObject(), "AdMark", {250, -10, 60, 60}, 50, 0xe07a1fff, 0xffffffff);
    mark->SetActive(false);
    t.hints->SetAdMark(mark);
}

void GameplayScreen::BuildPiles()
{
    Table& t = *table_;
    auto* layer = gameObject().CreateChild("Piles");
    Stretch(*layer);
    t.pileLayer = layer;
    // The index in this array is the pile number, and the rest of the code looks piles up by it.
    std::array<Deck*, rules::kPileCount> piles{};
    for (int i = 0; i < rules::kPileCount; ++i) {
        auto* g = layer->CreateChild(PileName(i));
        g->transform().SetAnchors({0, 0}, {0, 0});
        auto& image = g->AddComponent<engine::ui::Image>();
        auto& deck = g->AddComponent<Deck>();
        deck.SetPlaceholder(&image);
        piles[static_cast<std::size_t>(i)] = &deck;
    }
    // The piles are attached without cards for now; BuildCards attaches the same piles again
    // together with the cards.
    t.logic->Attach(piles, {});
    for (int i = 0; i < rules::kPileCount; ++i) {
        Deck* d = piles[static_cast<std::size_t>(i)];
        if (rules::isFoundation(i)) d->SetBackgroundImg("foundation");
        else if (rules::isTableau(i)) d->SetBackgroundImg("tableau");
        else if (i == rules::kWaste) d->SetBackgroundImg("");
        else d->SetBackgroundImg("pack_deck_none");
    }
}

// Needs BuildPiles to have run, since it passes the logic's own pile array back in. All cards are
// children of one layer and not of their piles, so a card's local position means the same
// whichever pile holds it.
void GameplayScreen::BuildCards()
{
    Table& t = *table_;
    auto* layer = gameObject().CreateChild("Cards");
    Stretch(*layer);
    t.cardLayer = layer;
    std::vector<Card*> cards;
    for (int i = 0; i < rules::CARD_NUMS; ++i) {
        auto* g = layer->CreateChild("Card_" + std::to_string(i));
        g->transform().SetAnchors({0, 0}, {0, 0});
        auto& card = g->AddComponent<Card>();
        card.Build();
        cards.push_back(&card);
    }
    t.logic->Attach(t.logic->AllDeckArray, std::move(cards));
}

void GameplayScreen::BuildBlocker()
{
    Table& t = *table_;
    auto* holder = gameObject().CreateChild("InputBlocker");
    Stretch(*holder);
    t.blocker = &holder->AddComponent<InputBlocker>();
    auto* area = holder->CreateChild("Area", false);
    Stretch(*area);
    area->AddComponent<engine::RaycastArea>();
    area->AddComponent<EventSink>();
}

void GameplayScreen::Start()
{
    // With openOnStart off, the owner has to call Open() when the screen is first shown.
    if (options_.openOnStart) Open();
}

// Only lowers the flag, so that the next Open() starts the session again; the session itself is
// not touched here.
void GameplayScreen::ClearOpened() { opened_ = false; }

void GameplayScreen::Open()
{
    if (opened_) return;
    // Raised before the session starts, so a repeated call, even one made from inside
    // InitGameState, does nothing.
    opened_ = true;
    table_->session->InitGameState();
}

void GameplayScreen::LateUpdate()
{
    const Vec2 size = gameObject().transform().size();
    // The request stays raised until a layout has run. If the size changes in the middle of a card
    // move, the frames until the move ends only keep it pending, and the first idle frame does the
    // layout.
    if (size != laidOutFor_) relayoutPending_ = true;
    // Piles are laid out again between animations, never in the middle of one.
    if (relayoutPending_ && !table_->logic->busy() && !(table_->celebration && table_->celebration->running())) Relayout();
}

// Places everything from the current size alone, so it can be repeated at will. Callers must make
// sure no animation is running, because it also moves the cards.
void GameplayScreen::Relayout()
{
    Table& t = *table_;
    relayoutPending_ = false;
    const Vec2 size = gameObject().transform().size();
    laidOutFor_ = size;
    geometry_ = layout::ComputeGeometry(size);
    const auto& g = geometry_;

    // Labels and buttons spread over the width.
    if (auto* top = gameObject().Find("TopBar")) {
        const char* names[] = {"Moves", "Time", "Score"};
        for (int i = 0; i < 3; ++i)
            if (auto* label = top->Find(names[i])) {
                // Each label takes a third of the width: at 1080 they start at 0, 360 and 720.
                label->transform().SetAnchoredPosition({size.x / 3 * static_cast<float>(i), 40});
                label->transform().SetSize({size.x / 3, 80});
            }
    }
    if (t.bottomButtons) {
        const char* names[] = {"NewGame", "Undo", "Hint", "Exit"};
        constexpr int kButtons = 4;
        // Buttons shrink on narrow screens and stop growing at 260; the remaining width is split
        // into five equal gaps. At width 1080 a button is (1080 - 100) / 4 = 245 wide and a gap is
        // (1080 - 980) / 5 = 20. At 1920 the cap applies and the gaps become (1920 - 1040) / 5 =
        // 176.
        const float w = std::min(260.0f, (size.x - 100) / kButtons);
        const float gap = (size.x - kButtons * w) / (kButtons + 1);
        for (int i = 0; i < kButtons; ++i)
            if (auto* b = t.bottomButtons->Find(names[i])) {
                b->transform().SetAnchoredPosition(
                    {gap + (w + gap) * static_cast<float>(i), size.y - layout::kBottomBar + 30});
                b->transform().SetSize({w, layout::kButtonHeight});
            }
    }
    if (t.autoCompletePopup) {
        auto& tr = t.autoCompletePopup->gameObject().transform();
        tr.SetAnchoredPosition({0, -layout::kBottomBar - 20});
    }

    CardLogic& logic = *t.logic;
    const bool left = logic.Orientation == HandOrientation::LEFT;
    // Mirrors the seven columns of the top row. Normally the stock is in column 0, the waste in 1
    // and the foundations in 3 to 6. For the left hand the stock moves to 6 and the waste to 5,
    // while the foundations take 0 to 3 in unchanged order. The tableaus are not mirrored.
    auto column = [left](int c) { return left ? 6 - c : c; };
    for (int i = 0; i < rules::kPileCount; ++i) {
        Deck* d = logic.AllDeckArray[static_cast<std::size_t>(i)];
        d->SetCardSize(g.card);
        if (rules::isFoundation(i))
            d->SetPilePosition(g.TopRow(left ? i : 3 + i));
        else if (rules::isTableau(i))
            d->SetPilePosition(g.Tableau(i - rules::kFirstTableau));
        else if (i == rules::kWaste)
            d->SetPilePosition(g.TopRow(column(1)));
        else
            d->SetPilePosition(g.TopRow(column(0)));
    }
    for (Card* c : logic.CardsArray) c->SetSize(g.card);
    if (t.celebration) {
        // Midway between the second and third foundations, which is the middle of the row of four.
        // It is read from the piles, so it has to follow the loop that places them.
        const Vec2 a = logic.AceDeckArray[1]->position(), b = logic.AceDeckArray[2]->position();
        t.celebration->SetPoints((a + b) / 2, {size.x / 2, (g.tableauY + size.y - layout::kBottomBar) / 2},
                                 logic.PackDeck->position());
    }
    // Last, because the places of the cards follow from the pile positions and card sizes set
    // above.
    for (Deck* d : logic.AllDeckArray) d->UpdateCardsPosition(false);
}

void GameplayScreen::ShowBackground()
{
    if (background_ && table_->sprites) table_->sprites->ShowTable(*background_);
}

void GameplayScreen::CycleCardBack()
{
    auto& s = *table_->sprites;
    // The remainder wraps the index, so the last card back is followed by number 0. The background
    // is passed on unchanged.
    SetAppearance((s.GetCurrentCardBackIndex() + 1) % art::kCardBackCount, s.GetCurrentBackgroundIndex());
}

void GameplayScreen::CycleBackground()
{
    auto& s = *table_->sprites;
    SetAppearance(s.GetCurrentCardBackIndex(), (s.GetCurrentBackgroundIndex() + 1) % art::kBackgroundCount);
}

// Sets both choices before a single refresh, so the table is not redrawn with only one of them
// changed. The indexes are not checked here.
void GameplayScreen::SetAppearance(int cardBack, int background)
{
    auto& s = *table_->sprites;
    s.SetCardBack(cardBack);
    s.SetBackground(background);
    table_->logic->updateBGAndCards();
}

Vec2 GameplayScreen::ToScreen(Vec2 local) const
{
    // The card layer and the pile layer are stretched over the same screen with the same pivot, so
    // this serves pile positions as well as card positions.
    return table_->cardLayer->transform().TransformPoint(local);
}

// Gives the middle of the part of the card that can be touched. With a card 200 high centred at y
// 400 and a spacing of 50, a covered card gives 400 - 100 + 25 = 325. A top card, or one outside
// the bottom piles, counts its full height and gives its centre, 400. The strip is limited to the
// card height in case the spacing is larger.
Vec2 GameplayScreen::GrabPoint(const Card& card) const
{
    // The top strip of the card stays visible under the cards lying on it.
    const Vec2 p = card.localPosition();
    const float strip = card.deck && card.deck->Type == DeckType::DECK_TYPE_BOTTOM && !card.deck->IsTopCard(&card)
                            ? card.deck->_verticalSpace
                            : geometry_.card.y;
    return ToScreen({p.x, p.y - geometry_.card.y / 2 + std::min(strip, geometry_.card.y) / 2});
}

// Tells where a drag that began at `grab` must end for the card to land on the pile. An empty pile
// uses its own position; otherwise the last card's place is used, one spacing lower on a bottom
// pile, where the new card will lie. The pile number must be valid, as it is not checked.
Vec2 GameplayScreen::DropPoint(const Card& card, Vec2 grab, int pile) const
{
    const Deck* target = table_->logic->AllDeckArray[static_cast<std::size_t>(pile)];
    const int n = target->GetCardNums();
    Vec2 place = n > 0 ? target->PlaceOf(n - 1, n) : target->position();
    if (n > 0 && target->Type == DeckType::DECK_TYPE_BOTTOM) place.y += target->_verticalSpace;
    // The card must end where `place` is: the finger moves by the same amount.
    const Vec2 offset = ToScreen(place) - ToScreen(card.localPosition());
    return grab + offset;
}

// Null when the bar does not exist or has no button of that name; the names are those given in
// BuildBars.
GameObject* GameplayScreen::Button(const char* name) const
{
    return table_->bottomButtons ? table_->bottomButtons->Find(name) : nullptr;
}

// Makes the screen a scene root with a canvas scaler of its own. Build is a separate call after
// AddComponent because the constructor only fills the Table and creates no children.
GameplayScreen& BuildGameplay(engine::Scene& scene, engine::prefs::PrefsStore* store, GameServices services,
                              GameplayOptions options)
{
    auto* root = scene.CreateRoot("Gameplay");
    auto& scaler = root->AddComponent<engine::ui::CanvasScaler>();
    scaler.SetMatchWidthOrHeight(0.5f);
    auto& screen = root->AddComponent<GameplayScreen>(store, std::move(services), std::move(options));
    screen.Build();
    return screen;
}

// For a screen inside an existing canvas: it fills the parent and adds no scaler.
GameplayScreen& BuildGameplay(GameObject& parent, engine::prefs::PrefsStore* store, GameServices services,
                              GameplayOptions options)
{
    auto* root = parent.CreateChild("Gameplay");
    Stretch(*root);
    auto& screen = root->AddComponent<GameplayScreen>(store, std::move(services), std::move(options));
    screen.Build();
    return screen;
}

}  // namespace game
