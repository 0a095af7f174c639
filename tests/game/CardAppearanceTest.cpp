// The appearance choosers' small components and the tournament pictures of
// the sprites manager, on the real table.

#include <gtest/gtest.h>

#include "engine/app/App.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/Image.hpp"
#include "game/Card.hpp"
#include "game/CardAppearance.hpp"
#include "game/CardLogic.hpp"
#include "game/TablePrefs.hpp"
#include "tests/game/TableFixture.hpp"

namespace game {
namespace {

TEST(CardAppearance, ChoosersMarkOneEntryAndTheTournamentPicturesComeFirst)
{
    testing::TableFixture f;
    auto& sprites = *f.table().sprites;
    engine::GameObject& root = *f.table().logic->gameObject().CreateChild("Choosers");

    // The chooser's lists and the stored index (out of range: the first).
    auto& custom = root.AddComponent<CardCustomization>();
    custom.FillWithTableArt();
    ASSERT_EQ(CardCustomization::Instance, &custom);
    custom.SetCardBack(3);
    EXPECT_EQ(custom.GetCurrentCardBackIndex(), 3);
    EXPECT_EQ(custom.GetCurrenctCardBack()->key, "back/3");
    custom.SetBackground(9);
    EXPECT_EQ(custom.GetCurrentBackground()->key, "table/0");

    // One entry marked and animated, the others plain and straight.
    std::vector<VisualiseElement*> entries;
    for (const char* name : {"Back0", "Back1", "Back2"}) {
        engine::GameObject& e = *root.CreateChild(name);
        auto& element = e.AddComponent<VisualiseElement>();
        element.CheckMark = e.CreateChild("Check");
        e.AddComponent<ChooserAnimator>();
        e.transform().SetLocalRotation(12);
        entries.push_back(&element);
    }
    CardShirtManager::ActionWithAnimationForObjects(entries, "Back1", 1.2f);
    EXPECT_FALSE(entries[0]->CheckMark->activeSelf());
    EXPECT_TRUE(entries[1]->CheckMark->activeSelf());
    EXPECT_EQ(entries[1]->GetComponent<ChooserAnimator>()->triggersFired(), 1);
    EXPECT_FALSE(entries[2]->GetComponent<ChooserAnimator>()->enabled());
    EXPECT_EQ(entries[0]->gameObject().transform().localRotation(), 0);
    EXPECT_EQ(entries[1]->gameObject().transform().localRotation(), 12);

    // A switch shows one of its two pictures.
    auto& sw = root.AddComponent<SwitchSpriteComponent>();
    auto& image = root.CreateChild("Switch")->AddComponent<engine::ui::Image>();
    sw._switchImage = &image;
    sw._spriteTrue = custom._cardBacks[1];
    sw._spriteFalse = custom._cardBacks[2];
    sw.UpdateSwitchImg(true);
    EXPECT_EQ(image.paintedKey(), "back/1");
    sw.UpdateSwitchImg(false);
    EXPECT_EQ(image.paintedKey(), "back/2");

    // A tournament's pictures replace the stored choice on every face-down card, and go again.
    auto& shirts = root.AddComponent<CardShirtManager>();
    shirts.CLComponent = f.table().logic;
    sprites.SetTournamentPictures(Picture{"tournament/back/test", custom._cardBacks[4].painter}, std::nullopt);
    ASSERT_NE(shirts.CLComponent.get(), nullptr);
    shirts.SetShirtForCards();
    int faceDown = 0;
    for (Card* c : f.table().logic->CardsArray) {
        if (c->CardStatus != 0) continue;
        ++faceDown;
        EXPECT_EQ(c->backObject().GetComponent<engine::ui::Image>()->paintedKey(), "tournament/back/test");
    }
    EXPECT_GT(faceDown, 0);
    sprites.SetTournamentPictures(std::nullopt, std::nullopt);
    shirts.SetBackGround();
    for (Card* c : f.table().logic->CardsArray) {
        if (c->CardStatus == 0) {
            EXPECT_EQ(c->backObject().GetComponent<engine::ui::Image>()->paintedKey(), "back/3");
        }
    }
}

}  // namespace
}  // namespace game
