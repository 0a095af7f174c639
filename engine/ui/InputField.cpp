/*
 * Edits one line of UTF-8 text, with the caret counted in decoded characters rather than bytes.
 * Edits build a new text, filtered by content type and length, and hand it to Assign, which stores
 * it, refreshes the display and notifies. Focus lives outside the fields, in a map with one entry
 * per world, so activating a field ends the edit in another. shown_dirty_ tells LateUpdate that
 * the display is behind.
 */
#include "engine/ui/InputField.hpp"

#include <algorithm>
#include <unordered_map>

#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/Utf8.hpp"

namespace engine::ui {

namespace {

// The references are weak, so an entry does not keep its field alive and Focused can return null
// for one that is gone.
std::unordered_map<const World*, WeakRef<InputField>>& FocusMap() {
  static std::unordered_map<const World*, WeakRef<InputField>> map;
  return map;
}

bool IsAsciiAlnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr std::u32string_view kEmailSpecials = U"!#$%&'*+-/=?^_`{|}~";

constexpr float kCaretWidth = 3.0f;

}  // namespace

// Judges c as an insertion into text before character number at; text is what stands there without
// c.
bool InputField::Accepts(ContentType type, std::string_view text, int at, char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;  // one line: no control characters
  std::vector<char32_t> cps = utf8::Decode(text);
  auto has = [&](char32_t x) { return std::find(cps.begin(), cps.end(), x) != cps.end(); };
  switch (type) {
    case ContentType::Standard:
      return true;
    case ContentType::Alphanumeric:
      return IsAsciiAlnum(c);
    case ContentType::IntegerNumber:
      // With -12 in the field, a digit at position 0 would give 5-12, so nothing may go before the
      // minus.
      if (c >= '0' && c <= '9') return !(at == 0 && !cps.empty() && cps[0] == '-');
      return c == '-' && at == 0 && !has('-');
    case ContentType::DecimalNumber:
      if (c >= '0' && c <= '9') return !(at == 0 && !cps.empty() && cps[0] == '-');
      if (c == '-') return at == 0 && !has('-');
      return c == '.' && !has('.') && !(at == 0 && !cps.empty() && cps[0] == '-');
    case ContentType::EmailAddress:
      if (IsAsciiAlnum(c) || kEmailSpecials.find(c) != std::u32string_view::npos) return true;
      if (c == '@') return !has('@');
      if (c == '.') {
        // In a.b a second dot is refused at 1, where it would precede the dot, and at 2, where it
        // would follow it.
        bool after_dot = at > 0 && at <= static_cast<int>(cps.size()) && cps[at - 1] == '.';
        bool before_dot = at < static_cast<int>(cps.size()) && cps[at] == '.';
        return !after_dot && !before_dot;
      }
      return false;
  }
  return false;
}

std::string InputField::Filter(std::string_view text) const {
  std::string out;
  int count = 0;
  for (char32_t c : utf8::Decode(text)) {
    // A limit of 0 means no limit.
    if (character_limit_ > 0 && count >= character_limit_) break;
    // Each character is tested as if typed after those already kept, and a refused one is skipped:
    // 1-2 as an integer becomes 12.
    if (!Accepts(content_type_, out, count, c)) continue;
    utf8::Append(out, c);
    ++count;
  }
  return out;
}

void InputField::Assign(std::string text, bool notify) {
  // Clamped before Refresh runs, which places the caret in the new text.
  caret_ = std::clamp(caret_, 0, utf8::Count(text));
  if (text == text_) return;
  text_ = std::move(text);
  shown_dirty_ = true;
  Refresh();
  // Invoked last, so a listener finds the new text already stored and shown.
  if (notify) onValueChanged.Invoke(text_);
}

void InputField::SetText(std::string_view text) {
  Assign(Filter(text), true);
  caret_ = utf8::Count(text_);
}

void InputField::SetTextWithoutNotify(std::string_view text) {
  Assign(Filter(text), false);
  caret_ = utf8::Count(text_);
}

void InputField::SetCharacterLimit(int limit) {
  character_limit_ = std::max(0, limit);
  // The present text is filtered again, so a lower limit cuts off its end and notifies.
  Assign(Filter(text_), true);
}

void InputField::SetContentType(ContentType type) {
  content_type_ = type;
  Assign(Filter(text_), true);
}

void InputField::SetInteractable(bool on) {
  interactable_ = on;
  // Ending the edit here also raises onEndEdit with the text so far.
  if (!on && isFocused()) DeactivateInputField();
}

void InputField::SetTextComponent(Text* t) {
  text_component_ = t;
  // With rich text off, typed markup shows as the characters themselves.
  if (t) t->SetRichText(false);
  shown_dirty_ = true;
  Refresh();
}

void InputField::SetPlaceholder(Text* t) {
  placeholder_ = t;
  shown_dirty_ = true;
  Refresh();
}

bool InputField::isFocused() const {
  auto it = FocusMap().find(&world());
  return it != FocusMap().end() && it->second.Is(this);
}

InputField* InputField::Focused(const World& world) {
  auto it = FocusMap().find(&world);
  return it == FocusMap().end() ? nullptr : it->second.get();
}

void InputField::ActivateInputField() {
  if (!isActiveAndEnabled() || !interactable_ || !CanvasGroup::InteractableAt(gameObject())) return;
  if (isFocused()) return;
  // The other field must end its edit before the map entry changes; afterwards it would no longer
  // count as focused, and its DeactivateInputField would return without raising onEndEdit.
  if (InputField* other = Focused(world())) other->DeactivateInputField();
  FocusMap()[&world()] = this;
  caret_ = utf8::Count(text_);
  shown_dirty_ = true;
  Refresh();
}

void InputField::DeactivateInputField() {
  if (!isFocused()) return;
  // Erased first, so that Refresh hides the caret and an onEndEdit listener already finds the
  // field without focus.
  FocusMap().erase(&world());
  shown_dirty_ = true;
  Refresh();
  onEndEdit.Invoke(text_);
}

void InputField::InsertText(std::string_view utf8_text) {
  if (!isFocused()) return;
  std::vector<char32_t> cps = utf8::Decode(text_);
  int caret = std::clamp(caret_, 0, static_cast<int>(cps.size()));
  for (char32_t c : utf8::Decode(utf8_text)) {
    if (character_limit_ > 0 && static_cast<int>(cps.size()) >= character_limit_) break;
    // Tested against the text with the earlier insertions in it, so of two dots pasted into a
    // decimal number only the first goes in.
    if (!Accepts(content_type_, utf8::Encode(cps), caret, c)) continue;
    cps.insert(cps.begin() + caret, c);
    ++caret;
  }
  // Stored before Assign, whose Refresh draws the caret at this position.
  caret_ = caret;
  Assign(utf8::Encode(cps), true);
  // Assign returns early when the text is unchanged, so the flag is set here as well.
  shown_dirty_ = true;
}

void InputField::ReplaceTyped(std::string_view utf8_text) {
  if (!isFocused()) return;
  caret_ = 0;
  std::string typed = Filter(utf8_text);
  // Counted before typed is moved into Assign.
  caret_ = utf8::Count(typed);
  Assign(std::move(typed), true);
  shown_dirty_ = true;
}

void InputField::Backspace() {
  if (!isFocused() || caret_ <= 0) return;
  std::vector<char32_t> cps = utf8::Decode(text_);
  int caret = std::min(caret_, static_cast<int>(cps.size()));
  // The caret stands after the character it removes: at 3, index 2 goes.
  cps.erase(cps.begin() + caret - 1);
  caret_ = caret - 1;
  // What is left may no longer be valid (a '.' now after a '.').
  Assign(Filter(utf8::Encode(cps)), true);
  shown_dirty_ = true;
}

void InputField::DeleteForward() {
  if (!isFocused()) return;
  std::vector<char32_t> cps = utf8::Decode(text_);
  // At the end of the text there is nothing in front of the caret to delete.
  if (caret_ >= static_cast<int>(cps.size())) return;
  cps.erase(cps.begin() + caret_);
  Assign(Filter(utf8::Encode(cps)), true);
  shown_dirty_ = true;
}

void InputField::MoveCaret(int characters) {
  if (!isFocused()) return;
  caret_ = std::clamp(caret_ + characters, 0, utf8::Count(text_));
  shown_dirty_ = true;
}

void InputField::MoveCaretToStart() { MoveCaret(-caret_); }
void InputField::MoveCaretToEnd() { MoveCaret(utf8::Count(text_) - caret_); }

void InputField::Submit() { DeactivateInputField(); }

void InputField::OnPointerClick(PointerEventData&) { ActivateInputField(); }

// Creates the caret's image as a child; until then PlaceCaret finds no image and returns. It takes
// no raycasts, so clicks on it are left to the field.
void InputField::Awake() {
  GameObject* caret = gameObject().CreateChild("Caret", false);
  Image& img = caret->AddComponent<Image>();
  img.SetRaycastTarget(false);
  img.SetColor({40, 40, 40, 255});
  caret_image_ = &img;
  Refresh();
}

void InputField::LateUpdate() {
  if (shown_dirty_) Refresh();
}

void InputField::OnDisable() {
  if (isFocused()) DeactivateInputField();
}

void InputField::Refresh() {
  if (Text* t = text_component_.get()) t->SetText(text_);
  // The placeholder depends on the text alone, so it stays visible in a focused field that is
  // empty.
  if (Text* p = placeholder_.get()) p->gameObject().SetActive(text_.empty());
  PlaceCaret();
  shown_dirty_ = false;
}

void InputField::PlaceCaret() {
  Image* img = caret_image_.get();
  if (!img) return;
  bool show = isFocused();
  Text* t = text_component_.get();
  if (show) {
    if (t) img->SetColor({t->color().r, t->color().g, t->color().b, 255});
    // The caret sits in the text's rectangle, converted to the field's units.
    RectF local{0, 0, kCaretWidth, transform().size().y * 0.6f};
    Vec2 top_left;
    if (t) {
      // caret_ counts characters, so it is turned into an offset into the text first.
      RectF c = t->CaretRect(utf8::OffsetOf(text_, caret_));
      RectF tr = t->transform().rect();
      top_left = transform().InverseTransformPoint(t->transform().TransformPoint(tr.min() + c.min()));
      // A caret rectangle without height keeps the default of 0.6 of the field's height.
      local.h = c.h > 0 ? c.h : local.h;
    } else {
      top_left = transform().rect().min();
    }
    Transform& ct = img->transform();
    // Anchored at the field's top-left; pivot top-left.
    Vec2 field_min = transform().rect().min();
    // Values are written only when they differ, so a caret that has not moved causes no transform
    // writes.
    if (ct.pivot() != Vec2{0, 0}) ct.SetPivot({0, 0});
    if (ct.anchorMin() != Vec2{0, 0} || ct.anchorMax() != Vec2{0, 0}) ct.SetAnchors({0, 0}, {0, 0});
    if (ct.sizeDelta() != Vec2{kCaretWidth, local.h}) ct.SetSizeDelta({kCaretWidth, local.h});
    // Shifted left by half its width, 1.5 units, so that its middle lies on the boundary between
    // the characters.
    Vec2 pos = top_left - field_min - Vec2{kCaretWidth / 2, 0};
    if (ct.anchoredPosition() != pos) ct.SetAnchoredPosition(pos);
  }
  if (img->gameObject().activeSelf() != show) img->gameObject().SetActive(show);
}

}  // namespace engine::ui
