#pragma once
// The small components behind the appearance choosers and the table's
// redraw: the lists of card backs and backgrounds with the stored choice
// (CardCustomization), the table's redraw on start and the chooser entries'
// selection animation (CardShirtManager with ChooserAnimator), one chooser
// entry (VisualiseElement) and a two-picture switch (SwitchSpriteComponent).

#include <string>
#include <vector>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/tween/Tween.hpp"
#include "game/CardSpritesManager.hpp"

namespace engine::ui {
class Image;
}

namespace game {

class CardLogic;
using Picture = CardSpritesManager::Picture;

// The five card backs and five backgrounds as pictures, and the stored
// choice ("CardBack" / "Background", through the sprites manager).
class CardCustomization : public engine::Component {
public:
    static inline CardCustomization* Instance = nullptr;

    std::vector<Picture> _cardBacks;
    std::vector<Picture> _backgrounds;

    const std::vector<Picture>& GetAllCardBacks() const { return _cardBacks; }
    const std::vector<Picture>& GetAllBackgrounds() const { return _backgrounds; }
    // The entry at the stored index (the first for an index out of range).
    const Picture* GetCurrenctCardBack() const;
    const Picture* GetCurrentBackground() const;
    int GetCurrentCardBackIndex() const;
    int GetCurrentBackgroundIndex() const;
    void SetCardBack(int index);
    void SetBackground(int index);

    // The procedural pictures of the table's art.
    void FillWithTableArt();

protected:
    void Awake() override;
    void OnDestroy() override;
};

// A chooser entry's animation: enabled with a speed, it plays its pulse each
// time the trigger fires; disabled, it stops and the entry stands straight.
class ChooserAnimator : public engine::Component {
public:
    float speed = 1;
    void SetTrigger(const std::string& trigger);
    void Stop();
    int triggersFired() const { return fired_; }

protected:
    void OnDisable() override;

private:
    engine::Tween pulse_;
    int fired_ = 0;
};

class VisualiseElement : public engine::Component {
public:
    engine::WeakRef<engine::ui::Image> VisualImage;
    engine::WeakRef<engine::GameObject> CheckMark;
    void ActivateCheckmark();
    void DeactivateCheckmark();
};

class CardShirtManager : public engine::Component {
public:
    static inline CardShirtManager* Instance = nullptr;
    static constexpr const char* _animationActionTrigger = "Action";
    static constexpr const char* CURRENT_BG = "CurrentBackGround";  // not read

    engine::WeakRef<engine::ui::Image> GameBG;
    engine::WeakRef<CardLogic> CLComponent;

    // The same redraw of the table's background and cards, by three names.
    void updateBGAndCards();
    void SetShirtForCards() { updateBGAndCards(); }
    void SetBackGround() { updateBGAndCards(); }

    // The entry whose object is named `name` shows its mark and plays its
    // animation; every other one hides its mark, stops and stands straight.
    // `sizeOfIncrease` is not used.
    static void ActionWithAnimationForObjects(const std::vector<VisualiseElement*>& elements, const std::string& name,
                                              float sizeOfIncrease);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

class SwitchSpriteComponent : public engine::Component {
public:
    Picture _spriteTrue;
    Picture _spriteFalse;
    engine::WeakRef<engine::ui::Image> _switchImage;
    void UpdateSwitchImg(bool isTrue);
};

}  // namespace game
