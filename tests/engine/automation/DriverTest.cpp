/*
 * Drives a small scene through JSON command lines and checks both the reply and what reached the
 * components. Most tests send one line at a time and parse the reply, while those about reading
 * and quitting hand whole streams to Run. The scene is rebuilt for each test, so counts of frames,
 * clicks and drags start at zero and can be compared as absolute numbers. Time is virtual at 60
 * frames a second, which makes those counts exact.
 */
#include "engine/automation/Driver.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/app/App.hpp"
#include "engine/automation/JsonLine.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "base/log/Log.hpp"
#include "base/prefs/PrefsStore.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Text.hpp"
#include "tests/engine/ui/UiFixture.hpp"

namespace engine::automation {
namespace {

namespace json = boost::json;

// Counts what the app tells its components.
class Recorder : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  int updates = 0, begins = 0, drags = 0, ends = 0, quits = 0;
  std::vector<std::string> app_events;
  Vec2 last;
  void Update() override { ++updates; }
  void OnApplicationPause(bool p) override { app_events.push_back(p ? "pause" : "unpause"); }
  void OnApplicationFocus(bool f) override { app_events.push_back(f ? "focus" : "blur"); }
  void OnApplicationQuit() override { ++quits; }
  void OnBeginDrag(PointerEventData&) override { ++begins; }
  // Keeps the latest position only, which after a drag is where it ended.
  void OnDrag(PointerEventData& e) override {
    ++drags;
    last = e.position;
  }
  void OnEndDrag(PointerEventData&) override { ++ends; }
};

// Holds one driver on the fixture's app, with a panel whose children cover the cases: a clickable
// button with a label, a hidden object and an area to drag on.
class DriverTest : public ui::UiFixture {
 protected:
  void SetUp() override {
    ui::UiFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // lines below would go on with an app that may not be there.
    if (HasFatalFailure()) return;
    driver = std::make_unique<Driver>(*app);

    GameObject* panel = Box("Panel", {0, 0, 400, 300});
    // The recorder sits on the panel, not on the drag area, so drag events count only if they pass
    // from the object hit to its parent.
    recorder = &panel->AddComponent<Recorder>();
    GameObject* button = Box("Button", {20, 20, 100, 40}, panel);
    button->AddComponent<ui::Image>();
    button->AddComponent<ui::Button>().onClick.AddListener([this] { ++clicks; });
    GameObject* label = Box("Label", {0, 0, 100, 40}, button);
    // The markup is there for the tree test, which expects the plain word.
    label->AddComponent<ui::Text>().SetText("<b>Play</b>");
    GameObject* hidden = Box("Hidden", {200, 20, 50, 50}, panel);
    hidden->SetActive(false);
    GameObject* area = Box("DragArea", {0, 100, 400, 200}, panel);
    area->AddComponent<RaycastArea>();
  }

  // Also checks that a reply is a single line, as the protocol is read line by line. A reply that
  // doesn't parse fails the test and yields an empty object, which Ok takes as a refusal.
  json::object Send(const std::string& line) {
    std::string reply = driver->Handle(line);
    EXPECT_EQ(reply.find('\n'), std::string::npos);
    boost::system::error_code ec;
    json::value v = json::parse(reply, ec);
    EXPECT_FALSE(ec) << reply;
    return v.is_object() ? v.as_object() : json::object{};
  }
  // A whole number written without a fraction, such as 1, parses as an integer. to_number converts
  // it as well as a double, where as_double would throw.
  static double Num(const json::value& v) { return v.to_number<double>(); }
  // A reply without "ok" counts as failed.
  static bool Ok(const json::object& r) { return r.contains("ok") && r.at("ok").as_bool(); }
  static std::string Error(const json::object& r) {
    return r.contains("error") ? std::string(r.at("error").as_string()) : std::string();
  }

  std::unique_ptr<Driver> driver;
  Recorder* recorder = nullptr;
  int clicks = 0;
};

TEST_F(DriverTest, BadLinesGetAnErrorAndTheDriverGoesOn) {
  struct Case {
    const char* line;
    const char* error_part;
  };
  // Only a part of each message is compared, so the wording around it may change. The cases share
  // one driver, so each also shows that the bad line before it did no lasting harm.
  const Case cases[] = {
      {"", "empty line"},
      {"{\"do\":\"step\"", "malformed JSON"},
      {"[1,2]", "expected a JSON object"},
      {"{\"seconds\":1}", "missing \"do\""},
      {"{\"do\":7}", "\"do\" must be"},
      {"{\"do\":\"fly\"}", "unknown command \"fly\""},
      {"{\"do\":\"step\"}", "missing \"seconds\""},
      {"{\"do\":\"step\",\"seconds\":\"1\"}", "\"seconds\" must be a number"},
      {"{\"do\":\"step\",\"seconds\":-1}", "between 0 and"},
      {"{\"do\":\"tap\"}", "tap needs"},
      {"{\"do\":\"tap\",\"x\":5}", "missing \"y\""},
      {"{\"do\":\"drag\",\"from\":[1],\"to\":[2,3]}", "\"from\" must be [x, y]"},
      {"{\"do\":\"log\",\"last\":-2}", "0 or more"},
      {"{\"do\":\"screenshot\"}", "missing \"file\""},
  };
  for (const Case& c : cases) {
    json::object r = Send(c.line);
    EXPECT_FALSE(Ok(r)) << c.line;
    EXPECT_NE(Error(r).find(c.error_part), std::string::npos) << c.line << " -> " << Error(r);
  }

  // Through Run: one reply per line, in order, and the good line still works.
  std::istringstream in("nonsense\n{\"do\":\"screen\"}\n\n{\"do\":\"nope\"}\n");
  std::ostringstream out;
  EXPECT_EQ(driver->Run(in, out), 0);
  std::istringstream replies(out.str());
  std::vector<std::string> lines;
  for (std::string l; std::getline(replies, l);) lines.push_back(l);
  // Four lines went in, the third of them empty. Skipping the empty one would leave three replies
  // and put the later ones out of step with their commands.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("{\"ok\":false", 0), 0u);
  EXPECT_EQ(lines[1], "{\"ok\":true,\"screen\":\"Default\",\"popups\":[]}");
  EXPECT_EQ(lines[2].rfind("{\"ok\":false", 0), 0u);
  EXPECT_EQ(lines[3].rfind("{\"ok\":false", 0), 0u);
  // End of input quits as quit does.
  EXPECT_TRUE(app->quitRequested());
  EXPECT_EQ(recorder->quits, 1);
}

TEST_F(DriverTest, StepMovesVirtualTimeInWholeFrames) {
  json::object r = Send(R"({"do":"step","seconds":1})");
  ASSERT_TRUE(Ok(r));
  EXPECT_DOUBLE_EQ(Num(r.at("time")), 1.0);
  // One second at 60 frames a second is 60 updates.
  EXPECT_EQ(recorder->updates, 60);
  r = Send(R"({"do":"step","seconds":0.001})");  // a part of a frame is a frame
  EXPECT_EQ(recorder->updates, 61);
  // The 0.001 s step was rounded up to a whole frame, so the time is 61/60 s, about 1.0167, and
  // not 1.001.
  EXPECT_NEAR(Num(r.at("time")), 61.0 / 60.0, 1e-6);
  // Zero seconds is allowed and runs no frame.
  r = Send(R"({"do":"step","seconds":0})");
  EXPECT_EQ(recorder->updates, 61);
}

TEST_F(DriverTest, SettleWaitsForTweensAndBusyHooksUpToItsLimit) {
  Tween::Scale(*app->world().Find("Panel/Button"), 0.5f, 0.5);
  json::object r = Send(R"({"do":"settle"})");
  ASSERT_TRUE(Ok(r));
  EXPECT_TRUE(r.at("settled").as_bool());
  // The tween lasts 0.5 s, or 30 frames; two frames of slack allow for its start and its end.
  EXPECT_NEAR(Num(r.at("seconds")), 0.5, 2.0 / 60);

  bool blocked = true;
  // The hook stays registered for as long as the connection is held. It keeps answering true here,
  // so settle gives up at its limit of 2 s, and the reply says so in "settled" without being an
  // error.
  Connection busy = app->automation().AddBusy("input blocker", [&] { return blocked; });
  r = Send(R"({"do":"settle","max":2})");
  EXPECT_FALSE(r.at("settled").as_bool());
  EXPECT_DOUBLE_EQ(Num(r.at("seconds")), 2.0);

  // Busy for 10 frames only.
  int left = 10;
  // The count drops with each call: ten times true, then false. The expected 10/60 s therefore
  // also shows that the hook is asked once per frame.
  Connection counting = app->automation().AddBusy("countdown", [&] { return left-- > 0; });
  // Needed before the next settle, or the first hook would hold it up to the limit.
  blocked = false;
  r = Send(R"({"do":"settle"})");
  EXPECT_TRUE(r.at("settled").as_bool());
  EXPECT_NEAR(Num(r.at("seconds")), 10.0 / 60, 1e-6);

  // Would block again if the hook were still asked. The countdown hook is still connected but has
  // run out and answers false, so no frame is needed.
  blocked = true;
  busy.Disconnect();  // a hook that went away asks nothing
  r = Send(R"({"do":"settle"})");
  EXPECT_TRUE(r.at("settled").as_bool());
  EXPECT_DOUBLE_EQ(Num(r.at("seconds")), 0.0);
}

TEST_F(DriverTest, TapByPathOrPointGoesThroughTheEventSystem) {
  json::object r = Send(R"({"do":"tap","path":"Panel/Button"})");
  ASSERT_TRUE(Ok(r)) << Error(r);
  EXPECT_EQ(r.at("hit").as_string(), "Panel/Button");
  EXPECT_EQ(clicks, 1);

  // The button and its label both span x 20 to 120 and y 20 to 60, so the point lies on both.
  r = Send(R"({"do":"tap","x":70,"y":30})");  // on the label: the button above takes it
  EXPECT_EQ(r.at("hit").as_string(), "Panel/Button");
  EXPECT_EQ(clicks, 2);

  // Inside the panel, but right of the button and above the drag area, which starts at y 100. The
  // panel has nothing to hit of its own, so the tap succeeds with a null hit.
  r = Send(R"({"do":"tap","x":390,"y":10})");
  ASSERT_TRUE(Ok(r));
  EXPECT_TRUE(r.at("hit").is_null());

  // A path that doesn't exist and one that is inactive get the same error. Unlike a tap on an
  // empty point, a named target that can't be tapped is a failure.
  for (const char* line : {R"({"do":"tap","path":"Panel/Nothing"})", R"({"do":"tap","path":"Panel/Hidden"})"}) {
    r = Send(line);
    EXPECT_FALSE(Ok(r));
    EXPECT_NE(Error(r).find("no active object"), std::string::npos);
  }
  EXPECT_EQ(clicks, 2);
}

TEST_F(DriverTest, DragIsDownEightMovesAndUp) {
  json::object r = Send(R"({"do":"drag","from":[50,150],"to":[250,250]})");
  ASSERT_TRUE(Ok(r)) << Error(r);
  EXPECT_EQ(r.at("hit").as_string(), "Panel/DragArea");  // what the press hit; its parent handles the drag
  EXPECT_EQ(recorder->begins, 1);
  // One drag event for each move, the one that starts the drag included.
  EXPECT_EQ(recorder->drags, Driver::kDragMoves);
  EXPECT_EQ(recorder->ends, 1);
  // The last move lands exactly on the end point.
  EXPECT_EQ(recorder->last, (Vec2{250, 250}));
  EXPECT_EQ(clicks, 0);
}

TEST_F(DriverTest, TypeReplacesTheTextOfAFieldAsTyping) {
  GameObject* go = Box("Name", {150, 20, 200, 40}, app->world().Find("Panel"));
  go->AddComponent<ui::Image>();
  auto& field = go->AddComponent<ui::InputField>();
  // The limit and the content type together decide what typing leaves in the field.
  field.SetCharacterLimit(8);
  field.SetContentType(ui::ContentType::Alphanumeric);
  field.SetText("old");
  std::vector<std::string> ends;
  field.onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });

  json::object r = Send(R"({"do":"type","path":"Panel/Name","text":"new name 1234"})");
  ASSERT_TRUE(Ok(r)) << Error(r);
  // Spaces are dropped first, giving "newname1234", and then the limit of 8 cuts it to "newname1".
  // Cutting first would have left "newname".
  EXPECT_EQ(r.at("text").as_string(), "newname1");
  // Typing ends the edit once, with the filtered text. The "old" set earlier came before the
  // listener was added.
  EXPECT_EQ(ends, (std::vector<std::string>{"newname1"}));
  EXPECT_FALSE(field.isFocused());

  r = Send(R"({"do":"tree"})");
  bool seen = false;
  for (const json::value& n : r.at("nodes").as_array())
    if (n.at("path").as_string() == "Panel/Name") seen = n.at("text").as_string() == "newname1";
  EXPECT_TRUE(seen);

  // The object exists and is active but has no input field, which gets its own error.
  r = Send(R"({"do":"type","path":"Panel/Button","text":"x"})");
  EXPECT_NE(Error(r).find("not a text field"), std::string::npos);
  field.SetInteractable(false);
  r = Send(R"({"do":"type","path":"Panel/Name","text":"x"})");
  EXPECT_NE(Error(r).find("does not take input"), std::string::npos);
}

TEST_F(DriverTest, TreeListsObjectsWithActivityRectsAndTexts) {
  json::object r = Send(R"({"do":"tree"})");
  ASSERT_TRUE(Ok(r));
  // Keyed by path for lookup, which loses the order; the drawing order is checked on the array
  // itself further down.
  std::map<std::string, json::object> nodes;
  for (const json::value& n : r.at("nodes").as_array()) nodes[std::string(n.at("path").as_string())] = n.as_object();
  ASSERT_TRUE(nodes.count("Panel/Button/Label"));
  EXPECT_EQ(nodes["Panel/Button/Label"].at("text").as_string(), "Play");
  EXPECT_EQ(ToJsonLine(nodes["Panel/Button"].at("rect")), "[20,20,100,40]");
  EXPECT_TRUE(nodes["Panel/Button"].at("active").as_bool());
  // The text belongs to the label's node alone; the button doesn't take it over from its child.
  EXPECT_FALSE(nodes["Panel/Button"].contains("text"));
  ASSERT_TRUE(nodes.count("Panel/Hidden"));
  // Inactive objects are listed and marked, although a tap on one is refused.
  EXPECT_FALSE(nodes["Panel/Hidden"].at("active").as_bool());
  // Drawing order: the panel before its children, siblings in order.
  const json::array& list = r.at("nodes").as_array();
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0].at("path").as_string(), "Panel");
  EXPECT_EQ(list[1].at("path").as_string(), "Panel/Button");
  EXPECT_EQ(list[2].at("path").as_string(), "Panel/Button/Label");
}

TEST_F(DriverTest, ScreenAndGameCommandsComeFromTheRegistry) {
  json::object r = Send(R"({"do":"screen"})");
  // With no provider set, the name of the active scene stands in.
  EXPECT_EQ(r.at("screen").as_string(), app->world().activeScene().name());
  {
    // Lives only in this block; when the connection goes out of scope, the scene name must come
    // back.
    Connection screen = app->automation().SetScreenInfo([] { return ScreenInfo{"Gameplay", {"Settings"}}; });
    r = Send(R"({"do":"screen"})");
    EXPECT_EQ(r.at("screen").as_string(), "Gameplay");
    EXPECT_EQ(ToJsonLine(r.at("popups")), "[\"Settings\"]");
  }
  r = Send(R"({"do":"screen"})");
  EXPECT_EQ(r.at("screen").as_string(), app->world().activeScene().name());

  Connection table = app->automation().AddCommand("table", [](Command& c, Driver& d) {
    auto n = c.Int("n");
    // The failed read has already recorded the error, so returning is enough to make the reply a
    // failure, and no time is stepped.
    if (!n) return;
    // A handler may run frames itself: this second accounts for the 60 updates checked below.
    d.Step(1.0);
    c.reply()["moves"] = *n;
  });
  r = Send(R"({"do":"table","n":3})");
  ASSERT_TRUE(Ok(r)) << Error(r);
  EXPECT_EQ(r.at("moves").as_int64(), 3);
  EXPECT_EQ(recorder->updates, 60);
  EXPECT_FALSE(Ok(Send(R"({"do":"table"})")));

  {
    // A newer command of the same name takes over while it lives.
    Connection newer = app->automation().AddCommand("table", [](Command& c, Driver&) { c.reply()["v"] = 2; });
    EXPECT_EQ(Send(R"({"do":"table"})").at("v").as_int64(), 2);
  }
  // The older command was only covered, not replaced, so it answers again once the newer
  // connection is gone.
  EXPECT_EQ(Send(R"({"do":"table","n":1})").at("moves").as_int64(), 1);
  table.Disconnect();
  EXPECT_NE(Error(Send(R"({"do":"table","n":1})")).find("unknown command"), std::string::npos);

  // An exception in a handler becomes an error reply carrying its message, and the driver takes
  // the next command as usual.
  Connection thrower = app->automation().AddCommand("boom", [](Command&, Driver&) { throw std::runtime_error("bad"); });
  r = Send(R"({"do":"boom"})");
  EXPECT_EQ(Error(r), "internal error: bad");
  EXPECT_TRUE(Ok(Send(R"({"do":"screen"})")));
}

TEST_F(DriverTest, BackReachesTheKeyHandlers) {
  EXPECT_FALSE(Send(R"({"do":"back"})").at("handled").as_bool());
  int backs = 0;
  // The handler's return value decides "handled": true takes the key, while false, as for other
  // keys here, leaves it.
  Connection c = app->world().events().OnKey([&](const KeyEvent& e) {
    if (e.action != KeyAction::Back) return false;
    ++backs;
    return true;
  });
  EXPECT_TRUE(Send(R"({"do":"back"})").at("handled").as_bool());
  EXPECT_EQ(backs, 1);
}

TEST_F(DriverTest, PausedAppRunsNoFramesButTimePasses) {
  ASSERT_TRUE(Ok(Send(R"({"do":"pause"})")));
  // Focus is lost before the pause and regained after it ends, so resuming mirrors the order.
  EXPECT_EQ(recorder->app_events, (std::vector<std::string>{"blur", "pause"}));
  json::object r = Send(R"({"do":"step","seconds":600})");
  EXPECT_EQ(recorder->updates, 0);
  // The clock moves the full 600 s though no component was updated.
  EXPECT_NEAR(Num(r.at("time")), 600, 1e-6);
  ASSERT_TRUE(Ok(Send(R"({"do":"resume"})")));
  EXPECT_EQ(recorder->app_events, (std::vector<std::string>{"blur", "pause", "unpause", "focus"}));
  Send(R"({"do":"step","seconds":0.1})");
  // 0.1 s is 6 frames; the 600 s spent paused aren't caught up.
  EXPECT_EQ(recorder->updates, 6);
  // Pausing twice is one pause.
  Send(R"({"do":"pause"})");
  Send(R"({"do":"pause"})");
  // Four events so far plus one blur and one pause make 6; a second pause that counted would make
  // 8.
  EXPECT_EQ(recorder->app_events.size(), 6u);
}

TEST_F(DriverTest, QuitRunsQuitHandlersAndStopsReading) {
  std::istringstream in("{\"do\":\"screen\"}\n{\"do\":\"quit\"}\n{\"do\":\"screen\"}\n");
  std::ostringstream out;
  EXPECT_EQ(driver->Run(in, out), 0);
  // Two replies for three lines: quit is answered, and what follows it is not read.
  EXPECT_EQ(out.str(), "{\"ok\":true,\"screen\":\"Default\",\"popups\":[]}\n{\"ok\":true}\n");
  EXPECT_EQ(recorder->quits, 1);
  EXPECT_TRUE(driver->quit_requested());
}

TEST_F(DriverTest, TheGameQuittingByItselfEndsTheRun) {
  // Here the world quits from inside a handler, without the quit command. The reply to that
  // command is still written before Run stops.
  Connection c = app->automation().AddCommand("fatal", [](Command&, Driver& d) { d.app().world().Quit(); });
  std::istringstream in("{\"do\":\"fatal\"}\n{\"do\":\"screen\"}\n");
  std::ostringstream out;
  EXPECT_EQ(driver->Run(in, out), 0);
  EXPECT_EQ(out.str(), "{\"ok\":true}\n");
  EXPECT_EQ(recorder->quits, 1);
}

TEST_F(DriverTest, ScreenshotWritesAPngOfTheFrame) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("driver-shot-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  std::string file = (dir / "frame.png").string();
  // The path is pasted into the JSON unescaped, so it must contain no quote or backslash.
  json::object r = Send(R"({"do":"screenshot","file":")" + file + R"("})");
  ASSERT_TRUE(Ok(r)) << Error(r);
  EXPECT_EQ(r.at("width").as_int64(), 400);
  EXPECT_EQ(r.at("height").as_int64(), 300);
  std::ifstream png(file, std::ios::binary);
  char sig[8] = {};
  png.read(sig, 8);
  // Compares the eight signature bytes that begin a PNG file.
  EXPECT_EQ(std::string(sig, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // The parent folder doesn't exist and isn't created for the caller, so the write is reported as
  // failed.
  r = Send(R"({"do":"screenshot","file":")" + (dir / "missing" / "x.png").string() + R"("})");
  EXPECT_FALSE(Ok(r));
  EXPECT_NE(Error(r).find("cannot write"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST_F(DriverTest, PrefsAndLogAreReported) {
  // Asked before a store is adopted, so the command must answer with an error.
  EXPECT_NE(Error(Send(R"({"do":"prefs"})")).find("no preference store"), std::string::npos);
  auto opened = prefs::PrefsStore::OpenInMemory();
  ASSERT_TRUE(opened.store);
  opened.store->SetString("LastGameKey", "{}");
  opened.store->SetInt("Sound", 1);
  opened.store->SetFloat("Volume", 0.5f);
  // The app takes ownership, so the values are set beforehand; opened.store is empty afterwards.
  app->AdoptPrefs(std::move(opened.store));
  json::object r = Send(R"({"do":"prefs"})");
  // Values keep their types: the string stays quoted even though it looks like JSON, and the
  // numbers are bare.
  EXPECT_EQ(ToJsonLine(r.at("prefs")), R"({"LastGameKey":"{}","Sound":1,"Volume":0.5})");

  log::Write(log::Level::Warning, "test", "a line for the driver");
  // Asking for one line gives the newest, so nothing else may be logged between the write and this
  // command.
  r = Send(R"({"do":"log","last":1})");
  ASSERT_EQ(r.at("lines").as_array().size(), 1u);
  EXPECT_NE(std::string(r.at("lines").as_array()[0].as_string()).find("a line for the driver"), std::string::npos);
  // Zero is a valid count and gives an empty list, whereas a negative one is refused.
  EXPECT_TRUE(Send(R"({"do":"log","last":0})").at("lines").as_array().empty());
}

}  // namespace
}  // namespace engine::automation
