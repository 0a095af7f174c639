/*
 * Drives an input field through a headless app: taps go through the event system, typed text
 * enters by the app's text call, and the checks read the field, its label and its caret. The
 * fixture builds a field with a label and a placeholder as children, then records every change and
 * end-of-edit event in two lists. Focus is kept per world, so typed text reaches a field only
 * after a tap or an explicit activation. Caret visibility and position are read after a frame has
 * run.
 */
#include <gtest/gtest.h>

#include "engine/ui/Button.hpp"
#include "engine/ui/CanvasGroup.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"
#include "UiFixture.hpp"

namespace engine::ui {
namespace {

class InputFieldTest : public UiFixture {
 protected:
  // The base set-up must run first, because Box creates its objects in the world of the app made
  // there. The listeners go on last, so the wiring above them cannot add entries to the lists.
  void SetUp() override {
    UiFixture::SetUp();
    // Covers x 50 to 350 and y 50 to 110, so a tap at (100, 80) lands inside and one at (10, 250)
    // outside.
    GameObject* go = Box("Field", {50, 50, 300, 60});
    go->AddComponent<Image>();
    field = &go->AddComponent<InputField>();
    GameObject* label = Box("Text", {0, 0, 300, 60}, go);
    auto& t = label->AddComponent<Text>();
    t.SetFontSize(28);
    field->SetTextComponent(&t);
    GameObject* hint = Box("Placeholder", {0, 0, 300, 60}, go);
    hint->AddComponent<Text>().SetText("Gamertag");
    field->SetPlaceholder(hint->GetComponent<Text>());
    field->onValueChanged.AddListener([this](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.AddListener([this](const std::string& s) { ends.push_back(s); });
  }
  InputField* field = nullptr;
  std::vector<std::string> changes, ends;
};

TEST_F(InputFieldTest, TapFocusesAndTypedTextArrivesThroughTheApp) {
  EXPECT_FALSE(app->TextInput("x"));  // nobody is focused
  Tap({100, 80});
  ASSERT_TRUE(field->isFocused());
  EXPECT_EQ(InputField::Focused(world()), field);
  EXPECT_TRUE(app->TextInput("ab"));
  EXPECT_TRUE(app->TextInput("\xC3\xA9"));  // é
  EXPECT_EQ(field->text(), "ab\xC3\xA9");
  // The caret counts characters: three here, although the text holds four bytes.
  EXPECT_EQ(field->caretPosition(), 3);
  EXPECT_EQ(field->textComponent()->text(), "ab\xC3\xA9");
  EXPECT_FALSE(field->placeholder()->gameObject().activeSelf());

  // From 3 back to 1, so the next insertion lands between a and b.
  field->MoveCaret(-2);
  app->TextInput("Z");
  EXPECT_EQ(field->text(), "aZb\xC3\xA9");
  field->MoveCaretToEnd();
  // One Backspace has to remove both bytes of the last character; removing one would leave invalid
  // UTF-8.
  field->Backspace();
  EXPECT_EQ(field->text(), "aZb");
  // One change per typed chunk and per edit.
  EXPECT_EQ(changes, (std::vector<std::string>{"ab", "ab\xC3\xA9", "aZb\xC3\xA9", "aZb"}));
  EXPECT_TRUE(ends.empty());

  // A press elsewhere ends editing once.
  Tap({10, 250});
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ends, (std::vector<std::string>{"aZb"}));
  EXPECT_FALSE(app->TextInput("q"));
  EXPECT_EQ(field->text(), "aZb");
}

TEST_F(InputFieldTest, CaretShowsWhileFocusedAndFollowsTheText) {
  GameObject* caret = field->gameObject().Find("Caret");
  ASSERT_NE(caret, nullptr);
  Frame();
  EXPECT_FALSE(caret->activeSelf());
  field->ActivateInputField();
  Frame();
  ASSERT_TRUE(caret->activeSelf());
  // The caret's place with no text is the baseline for the two comparisons below.
  float empty_x = caret->transform().worldBounds().x;
  app->TextInput("wide text");
  Frame();
  float typed_x = caret->transform().worldBounds().x;
  EXPECT_GT(typed_x, empty_x + 50);
  EXPECT_LT(typed_x, 350);  // still inside the field
  field->MoveCaretToStart();
  Frame();
  EXPECT_NEAR(caret->transform().worldBounds().x, empty_x, 1);
  field->DeactivateInputField();
  Frame();
  EXPECT_FALSE(caret->activeSelf());
}

TEST_F(InputFieldTest, CharacterLimitCountsCharactersNotBytes) {
  field->SetCharacterLimit(4);
  field->ActivateInputField();
  app->TextInput("\xE2\x82\xBF\xE2\x82\xBF");  // two bitcoin signs, 6 bytes
  app->TextInput("abc");
  // The literal is split because a and b are hex digits and would otherwise be read as part of the
  // \xBF escape. Two signs plus "ab" reach the limit of 4, so only the c is dropped.
  EXPECT_EQ(field->text(), "\xE2\x82\xBF\xE2\x82\xBF" "ab");
  field->SetText("123456");
  EXPECT_EQ(field->text(), "1234");
  // Lowering the limit cuts text that is already there, from "1234" to "12".
  field->SetCharacterLimit(2);
  EXPECT_EQ(field->text(), "12");
}

TEST_F(InputFieldTest, ContentTypesRefuseWhatDoesNotBelong) {
  struct Case {
    ContentType type;
    const char* typed;
    const char* kept;
  };
  // Refused characters are skipped one by one and the rest of the chunk still goes in. For the
  // integer, the second minus, the point and the letter drop out of "-12-3.4a", leaving "-1234";
  // the decimal keeps its first point only.
  const Case cases[] = {
      {ContentType::Standard, "Any thing: 1!", "Any thing: 1!"},
      {ContentType::Alphanumeric, "ab-c 12_3\xC3\xA9", "abc123"},
      {ContentType::IntegerNumber, "-12-3.4a", "-1234"},
      {ContentType::DecimalNumber, "-1.2.3", "-1.23"},
      {ContentType::EmailAddress, "me..you@@ex ample.com", "me.you@example.com"},
      {ContentType::EmailAddress, "a+b!x@y.z", "a+b!x@y.z"},
  };
  for (const Case& c : cases) {
    field->SetText("");
    field->SetContentType(c.type);
    field->ActivateInputField();
    app->TextInput(c.typed);
    EXPECT_EQ(field->text(), c.kept) << c.typed;
    field->DeactivateInputField();
  }
  // Control characters never enter a one-line field.
  field->SetContentType(ContentType::Standard);
  // Set from code rather than typed, so the filter has to cover this path as well.
  field->SetText("a\nb\tc");
  EXPECT_EQ(field->text(), "abc");
}

TEST_F(InputFieldTest, EnterEndsEditingAndAFieldThatIsNotInteractableTakesNoFocus) {
  field->ActivateInputField();
  app->TextInput("lnurl");
  field->Submit();
  EXPECT_EQ(ends, (std::vector<std::string>{"lnurl"}));
  EXPECT_FALSE(field->isFocused());

  // The group sits on the field's own object, and the same tap that focuses the field in the first
  // test now does nothing.
  field->gameObject().AddComponent<CanvasGroup>().SetInteractable(false);
  Tap({100, 80});
  EXPECT_FALSE(field->isFocused());
}

TEST_F(InputFieldTest, OneFocusedFieldPerWorldAndBackEndsEditing) {
  GameObject* go2 = Box("Field2", {50, 150, 300, 60});
  go2->AddComponent<Image>();
  auto& other = go2->AddComponent<InputField>();
  field->ActivateInputField();
  Tap({100, 180});
  EXPECT_TRUE(other.isFocused());
  EXPECT_FALSE(field->isFocused());
  // Only the first field has a listener on this list, so the one entry is its loss of focus to the
  // second.
  EXPECT_EQ(ends.size(), 1u);

  // True means that Back was used up by ending the edit.
  EXPECT_TRUE(app->Back());
  EXPECT_FALSE(other.isFocused());
  // Destroying a focused field leaves nothing focused.
  other.ActivateInputField();
  Destroy(go2);
  Frame();
  // The per-world record must be cleared along with the object, or it would point at a destroyed
  // field.
  EXPECT_EQ(InputField::Focused(world()), nullptr);
}

}  // namespace
}  // namespace engine::ui
