/*
 * Keeps the lists of card backs and tables to choose from, passes the chosen index to and from the
 * sprites manager, and shows the selection in a chooser. CardCustomization stores no index itself;
 * without a sprites manager it reports 0 and ignores a change. A selection goes through
 * ActionWithAnimationForObjects, which sets the marks and drives the ChooserAnimator of an entry
 * that has one. Redrawing the table is separate: updateBGAndCards refreshes the cards and the
 * background, each if its object still exists.
 */
#include "game/CardAppearance.hpp"

#include "engine/core/GameObject.hpp"
#include "engine/ui/Image.hpp"
#include "game/CardArt.hpp"
#include "game/CardLogic.hpp"

namespace game {
namespace {

// The chooser's pulse: up a little and back, as long as a tap is felt.
constexpr double kPulseHalfSeconds = 0.12;
constexpr float kPulseScale = 1.08f;

// Returns null for an empty list alone. The pointer leads into the vector, so it is valid until
// the list is filled again.
const Picture* At(const std::vector<Picture>& list, int index)
{
    if (list.empty()) return nullptr;
    return &list[(index >= 0 && index < static_cast<int>(list.size())) ? static_cast<std::size_t>(index) : 0];
}

}  // namespace

void CardCustomization::Awake()
{
    // The first instance keeps the place and later ones do not replace it, whereas
    // CardShirtManager lets the newest one take over.
    if (!Instance) Instance = this;
}

void CardCustomization::OnDestroy()
{
    if (Instance == this) Instance = nullptr;
}

const Picture* CardCustomization::GetCurrenctCardBack() const { return At(_cardBacks, GetCurrentCardBackIndex()); }
const Picture* CardCustomization::GetCurrentBackground() const { return At(_backgrounds, GetCurrentBackgroundIndex()); }

int CardCustomization::GetCurrentCardBackIndex() const
{
    return CardSpritesManager::instance ? CardSpritesManager::instance->GetCurrentCardBackIndex() : 0;
}

int CardCustomization::GetCurrentBackgroundIndex() const
{
    return CardSpritesManager::instance ? CardSpritesManager::instance->GetCurrentBackgroundIndex() : 0;
}

void CardCustomization::SetCardBack(int index)
{
    if (CardSpritesManager::instance) CardSpritesManager::instance->SetCardBack(index);
}

void CardCustomization::SetBackground(int index)
{
    if (CardSpritesManager::instance) CardSpritesManager::instance->SetBackground(index);
}

void CardCustomization::FillWithTableArt()
{
    _cardBacks.clear();
    _backgrounds.clear();
    // The painter runs later, so it captures i by value. The keys, such as "back/3", differ for
    // each picture.
    for (int i = 0; i < art::kCardBackCount; ++i)
        _cardBacks.push_back(
            {"back/" + std::to_string(i), [i](cairo_t* cr, int w, int h) { art::PaintBack(cr, w, h, i); }});
    for (int i = 0; i < art::kBackgroundCount; ++i)
        _backgrounds.push_back(
            {"table/" + std::to_string(i), [i](cairo_t* cr, int w, int h) { art::PaintBackground(cr, w, h, i); }});
}

void ChooserAnimator::SetTrigger(const std::string& trigger)
{
    if (trigger != CardShirtManager::_animationActionTrigger || !isActiveAndEnabled()) return;
    ++fired_;
    // A trigger during a pulse starts it over. The scale goes back to 1 first, so the new pulse
    // does not begin from a half-grown entry.
    pulse_.Kill();
    // At speed 2 each half takes 0.06 seconds; a speed of zero or less counts as 1, which avoids
    // dividing by zero.
    const double half = kPulseHalfSeconds / (speed > 0 ? speed : 1);
    gameObject().transform().SetLocalScale({1, 1});
    pulse_ = engine::Tween::Sequence(world());
    pulse_.Append(engine::Tween::Scale(gameObject(), kPulseScale, half));
    pulse_.Append(engine::Tween::Scale(gameObject(), 1.0f, half));
}

void ChooserAnimator::Stop()
{
    pulse_.Kill();
    gameObject().transform().SetLocalScale({1, 1});
}

void ChooserAnimator::OnDisable() { Stop(); }

void VisualiseElement::ActivateCheckmark()
{
    if (auto* mark = CheckMark.get()) mark->SetActive(true);
}

void VisualiseElement::DeactivateCheckmark()
{
    if (auto* mark = CheckMark.get()) mark->SetActive(false);
}

void CardShirtManager::Awake() { Instance = this; }
void CardShirtManager::Start() { updateBGAndCards(); }

void CardShirtManager::OnDestroy()
{
    // An older instance that is destroyed late must not clear the pointer to a newer one.
    if (Instance == this) Instance = nullptr;
}

void CardShirtManager::updateBGAndCards()
{
    if (auto* logic = CLComponent.get()) logic->updateBGAndCards();
    if (auto* bg = GameBG.get(); bg && CardSpritesManager::instance) CardSpritesManager::instance->ShowTable(*bg);
}

void CardShirtManager::ActionWithAnimationForObjects(const std::vector<VisualiseElement*>& elements,
                                                     const std::string& name, float)
{
    for (VisualiseElement* e : elements) {
        if (!e) continue;
        auto* animator = e->GetComponent<ChooserAnimator>();
        if (e->gameObject().name() == name) {
            e->ActivateCheckmark();
            if (animator) {
                // Enabling has to come before the trigger, because SetTrigger ignores a disabled
                // animator.
                animator->SetEnabled(true);
                animator->speed = 1;
                animator->SetTrigger(_animationActionTrigger);
            }
        } else {
            e->DeactivateCheckmark();
            if (animator) {
                animator->Stop();
                animator->SetEnabled(false);
            }
            e->gameObject().transform().SetLocalRotation(0);
        }
    }
}

void SwitchSpriteComponent::UpdateSwitchImg(bool isTrue)
{
    auto* image = _switchImage.get();
    if (!image) return;
    const Picture& p = isTrue ? _spriteTrue : _spriteFalse;
    image->SetPainted(p.key, p.painter);
}

}  // namespace game
