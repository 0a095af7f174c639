#pragma once
// A one-line text box. A click focuses it; the app layer then feeds it the
// keyboard (SDL text input) through InsertText and the editing keys. Every
// change of the text raises onValueChanged; losing focus or Enter raises
// onEndEdit. characterLimit counts characters (0: none); contentType
// refuses characters that do not belong (typed or set). The text shows in
// textComponent (markup off, so what the player typed is what is shown),
// the placeholder while it is empty.

#include <string>
#include <string_view>

#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/input/PointerEvents.hpp"
#include "engine/ui/Listeners.hpp"

namespace engine {
class World;
}

namespace engine::ui {

class Text;
class Image;

enum class ContentType { Standard, Alphanumeric, IntegerNumber, DecimalNumber, EmailAddress };

class InputField : public Component, public IPointerClickHandler {
 public:
  Listeners<const std::string&> onValueChanged;
  Listeners<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  // Replaces the text (limit and content type applied); raises onValueChanged when it changed.
  void SetText(std::string_view text);
  void SetTextWithoutNotify(std::string_view text);

  int characterLimit() const { return character_limit_; }
  void SetCharacterLimit(int limit);
  ContentType contentType() const { return content_type_; }
  void SetContentType(ContentType type);
  bool interactable() const { return interactable_; }
  void SetInteractable(bool on);

  Text* textComponent() const { return text_component_.get(); }
  void SetTextComponent(Text* t);
  Text* placeholder() const { return placeholder_.get(); }
  void SetPlaceholder(Text* t);

  // Focus. Only one field of a world has it.
  bool isFocused() const;
  void ActivateInputField();
  // Ends editing: onEndEdit.
  void DeactivateInputField();
  static InputField* Focused(const World& world);

  // Keyboard, while focused. The caret counts characters.
  void InsertText(std::string_view utf8);
  // Select all and type: the text becomes what survives the limit and the
  // content type of `utf8`, with one onValueChanged.
  void ReplaceTyped(std::string_view utf8);
  void Backspace();
  void DeleteForward();
  void MoveCaret(int characters);
  void MoveCaretToStart();
  void MoveCaretToEnd();
  // Enter: ends editing.
  void Submit();
  int caretPosition() const { return caret_; }

  // Whether a character may stand at character index `at` of `text`.
  static bool Accepts(ContentType type, std::string_view text, int at, char32_t c);

  void OnPointerClick(PointerEventData& e) override;

 protected:
  void Awake() override;
  void LateUpdate() override;
  void OnDisable() override;

 private:
  void Assign(std::string text, bool notify);
  std::string Filter(std::string_view text) const;
  void Refresh();
  void PlaceCaret();

  std::string text_;
  int caret_ = 0;
  int character_limit_ = 0;
  ContentType content_type_ = ContentType::Standard;
  bool interactable_ = true;
  WeakRef<Text> text_component_;
  WeakRef<Text> placeholder_;
  WeakRef<Image> caret_image_;
  bool shown_dirty_ = true;
};

}  // namespace engine::ui
