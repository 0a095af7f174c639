// The brightpip executable as tests, benchmarks and scripts meet it: a child
// process with a temporary data folder, commands in, JSON lines out.

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

struct Outcome {
  int exit_code = -1;
  std::vector<std::string> lines;  // standard output
  std::string err;                 // standard error
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class ExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("brightpip-exe-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  Outcome Run(const std::vector<std::string>& args, const std::string& input = "",
              const std::string& exe = BRIGHTPIP_EXE) {
      fs::path in = dir / "stdin.txt", out = dir / "stdout.txt", err = dir / "stderr.txt";
      std::ofstream(in) << input;
      std::string cmd = Quote(exe);
      for (const std::string& a : args) cmd += " " + Quote(a);
      cmd += " < " + Quote(in.string()) + " > " + Quote(out.string()) + " 2> " + Quote(err.string());
      int status = std::system(cmd.c_str());
      Outcome o;
      o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::istringstream lines(ReadFile(out));
      for (std::string l; std::getline(lines, l);) o.lines.push_back(l);
      o.err = ReadFile(err);
      return o;
  }

  Outcome Headless(const std::string& input, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--headless", "--data-dir", (dir / "data").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args, input);
  }

  static json::object Reply(const std::string& line) {
    boost::system::error_code ec;
    json::value v = json::parse(line, ec);
    EXPECT_FALSE(ec) << line;
    return v.is_object() ? v.as_object() : json::object{};
  }

  // The text of the active node whose path ends with `suffix` ("<none>" without one).
  static std::string ActiveText(const json::object& tree, const std::string& suffix) {
    for (const auto& n : tree.at("nodes").as_array()) {
      const auto& node = n.as_object();
      const std::string path(node.at("path").as_string());
      if (node.at("active").as_bool() && path.size() >= suffix.size() &&
          path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 && node.contains("text"))
        return std::string(node.at("text").as_string());
    }
    return "<none>";
  }

  fs::path dir;
};

TEST_F(ExecutableTest, HeadlessDriverAnswersEveryLineAndQuitsAtEndOfInput) {
  std::string shot = (dir / "lobby.png").string();
  std::string input =
      "{\"do\":\"screen\"}\n"
      "{\"do\":\"step\",\"seconds\":2}\n"
      "not json\n"
      "{\"do\":\"tree\"}\n"
      "{\"do\":\"warp\"}\n"
      "{\"do\":\"tap\",\"x\":540,\"y\":960}\n"
      "{\"do\":\"screenshot\",\"file\":\"" + shot + "\"}\n"
      "{\"do\":\"prefs\"}\n"
      "{\"do\":\"log\",\"last\":5}\n";
  Outcome o = Headless(input);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  ASSERT_EQ(o.lines.size(), 9u) << o.err;

  // Whatever screen the program opens with, the replies keep their shape.
  json::object screen = Reply(o.lines[0]);
  EXPECT_TRUE(screen.at("ok").as_bool());
  EXPECT_FALSE(screen.at("screen").as_string().empty());
  EXPECT_TRUE(screen.at("popups").is_array());
  EXPECT_EQ(o.lines[1], "{\"ok\":true,\"time\":2}");
  EXPECT_FALSE(Reply(o.lines[2]).at("ok").as_bool());
  json::object tree = Reply(o.lines[3]);
  ASSERT_FALSE(tree.at("nodes").as_array().empty());
  for (const json::value& n : tree.at("nodes").as_array()) {
    const json::object& node = n.as_object();
    EXPECT_FALSE(node.at("path").as_string().empty());
    EXPECT_TRUE(node.at("active").is_bool());
    EXPECT_EQ(node.at("rect").as_array().size(), 4u);
  }
  EXPECT_EQ(Reply(o.lines[4]).at("error").as_string(), "unknown command \"warp\"");
  EXPECT_TRUE(Reply(o.lines[5]).contains("hit"));
  EXPECT_EQ(o.lines[6], "{\"ok\":true,\"width\":1080,\"height\":1920}");
  EXPECT_EQ(ReadFile(shot).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_TRUE(Reply(o.lines[7]).at("prefs").is_object());
  EXPECT_TRUE(Reply(o.lines[8]).at("ok").as_bool());

  // Logs went to standard error and to the data folder, never to the replies.
  EXPECT_NE(o.err.find("[main]"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "data" / "brightpip.log"));
  EXPECT_TRUE(fs::exists(dir / "data" / "prefs.db"));
}

TEST_F(ExecutableTest, ScriptFileSizeAndQuitInTheMiddle) {
  std::string shot = (dir / "small.png").string();
  fs::path script = dir / "script.jsonl";
  std::ofstream(script) << "{\"do\":\"screenshot\",\"file\":\"" << shot << "\"}\n"
                        << "{\"do\":\"quit\"}\n"
                        << "{\"do\":\"screen\"}\n";
  Outcome o = Headless("", {"--script", script.string(), "--size", "540x960"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  ASSERT_EQ(o.lines.size(), 2u);
  EXPECT_EQ(o.lines[0], "{\"ok\":true,\"width\":540,\"height\":960}");
  EXPECT_EQ(o.lines[1], "{\"ok\":true}");
  EXPECT_TRUE(fs::exists(shot));
}

TEST_F(ExecutableTest, BadCommandLinesExitWithCodeTwoAndSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--headless", "--size", "1080"}, "--size"},
      {{"--headless", "--size", "0x100"}, "--size"},
      {{"--headless", "--size", "wide"}, "--size"},
      {{"--headless", "--script"}, "--script"},
      {{"--script", "x.jsonl"}, "--headless"},
      {{"--headless", "--data-dir", (dir / "d").string(), "--script", (dir / "missing.jsonl").string()},
       "cannot read the script"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.exit_code, 2) << c.args.front();
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_TRUE(o.lines.empty());
  }
}

TEST_F(ExecutableTest, HelpAndVersion) {
  Outcome help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  std::string text;
  for (auto& l : help.lines) text += l + "\n";
  for (const char* flag : {"--headless", "--script", "--data-dir", "--offline", "--size", "--server", "--verbose", "--version"})
    EXPECT_NE(text.find(flag), std::string::npos) << flag;

  Outcome version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  ASSERT_EQ(version.lines.size(), 1u);
  EXPECT_EQ(version.lines[0].rfind("brightpip ", 0), 0u);
}

TEST_F(ExecutableTest, TheSameDataFolderIsARestart) {
  Outcome first = Headless("{\"do\":\"quit\"}\n");
  ASSERT_EQ(first.exit_code, 0) << first.err;
  auto size = fs::file_size(dir / "data" / "brightpip.log");
  Outcome second = Headless("{\"do\":\"log\",\"last\":100}\n");
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_GT(fs::file_size(dir / "data" / "brightpip.log"), size);  // the log carries on
  EXPECT_TRUE(Reply(second.lines.at(0)).at("ok").as_bool());
}

// A first start with a working wallet greets the player with the wallet's
// welcome screen over the lobby; its continue button puts it away.
const std::string kDismissWelcome =
    "{\"do\":\"tap\",\"path\":\"Canvas/Phone/WalletOverlays/WalletWelcome/Content/Continue\"}\n";
// A first start also asks whether ads may be personalised, over everything.
const std::string kAnswerConsent = "{\"do\":\"tap\",\"path\":\"Canvas/Phone/Popups/AdConsent/Content/Panel/Accept\"}\n";

// The whole start as a player meets it: splash, loading against the
// embedded back end, the lobby; the table only once Play is pressed.
TEST_F(ExecutableTest, ColdStartReachesTheLobbyAndPlayOpensTheTable) {
    Outcome o = Headless(
        "{\"do\":\"settle\"}\n"
        "{\"do\":\"screen\"}\n"
        "{\"do\":\"stock\"}\n" +
        kAnswerConsent + kDismissWelcome +
        "{\"do\":\"tap\",\"path\":\"Canvas/Phone/Screens/Lobby/Buttons/Play\"}\n"
        "{\"do\":\"settle\"}\n"
        "{\"do\":\"screen\"}\n"
        "{\"do\":\"table\"}\n");
    ASSERT_EQ(o.exit_code, 0) << o.err;
    ASSERT_EQ(o.lines.size(), 9u) << o.err;
    EXPECT_TRUE(Reply(o.lines[0]).at("settled").as_bool());
    json::object lobby = Reply(o.lines[1]);
    EXPECT_EQ(lobby.at("screen").as_string(), "Lobby");
    EXPECT_EQ(lobby.at("popups"), json::array({"AdConsent"})) << o.lines[1];
    // No table to touch from the lobby: a clear refusal, not a crash.
    json::object refused = Reply(o.lines[2]);
    EXPECT_FALSE(refused.at("ok").as_bool());
    EXPECT_NE(refused.at("error").as_string().find("game screen"), json::string::npos);
    EXPECT_EQ(Reply(o.lines[3]).at("hit"), "Canvas/Phone/Popups/AdConsent/Content/Panel/Accept") << o.lines[3];
    EXPECT_TRUE(Reply(o.lines[4]).at("ok").as_bool()) << o.lines[4];
    EXPECT_EQ(Reply(o.lines[7]).at("screen").as_string(), "Gameplay");
    const json::object table = Reply(o.lines[8]);
    const json::array& piles = table.at("piles").as_array();
    ASSERT_EQ(piles.size(), 13u);
    std::size_t cards = 0;
    for (const auto& p : piles) cards += p.as_array().size();
    EXPECT_EQ(cards, 52u);
    EXPECT_EQ(piles[12].as_array().size(), 24u);  // the stock after the deal
}

// Preferences, logs, caches and the embedded back end's files: nobody but the
// player may read them, and the log names no identity by its id.
TEST_F(ExecutableTest, EverythingWrittenIsOwnerOnlyAndTheLogNamesNoIdentity) {
  Outcome o = Headless(
      "{\"do\":\"settle\"}\n"
      "{\"do\":\"tap\",\"path\":\"Canvas/Phone/Screens/Lobby/Buttons/Play\"}\n"
      "{\"do\":\"settle\"}\n"
      "{\"do\":\"screenshot\",\"file\":\"" + (dir / "data" / "shot.png").string() + "\"}\n");
  ASSERT_EQ(o.exit_code, 0) << o.err;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "data")) {
    const auto mode = static_cast<unsigned>(entry.status().permissions());
    EXPECT_EQ(mode & 077u, 0u) << entry.path() << " has mode " << std::oct << mode;
    files += entry.is_regular_file();
  }
  EXPECT_GE(files, 4u);  // log, preferences, the back end's database and key, the screenshot
  EXPECT_TRUE(fs::exists(dir / "data" / "server"));
  const std::string log = ReadFile(dir / "data" / "brightpip.log");
  EXPECT_NE(log.find("credentials issued to id:"), std::string::npos);
  static const std::regex kIdentityId("[a-z]{2}-[a-z]+-[0-9]:[0-9a-f]{8}-[0-9a-f]{4}-");
  EXPECT_FALSE(std::regex_search(log, kIdentityId));

  // A log an older version left world-readable is closed up at the next start.
  fs::permissions(dir / "data" / "brightpip.log", fs::perms(0644), fs::perm_options::replace);
  ASSERT_EQ(Headless("{\"do\":\"quit\"}\n").exit_code, 0);
  EXPECT_EQ(static_cast<unsigned>(fs::status(dir / "data" / "brightpip.log").permissions()), 0600u);
}

// With --offline start-up stops at the offline popup; playing offline goes on to the lobby.
TEST_F(ExecutableTest, OfflineStartOffersToPlayOfflineAndThenShowsTheLobby) {
  Outcome o = Headless(
      "{\"do\":\"settle\"}\n"
      "{\"do\":\"screen\"}\n"
      "{\"do\":\"tap\",\"path\":\"Canvas/Phone/Offline/Panel/ContinueOffline\"}\n"
      "{\"do\":\"settle\"}\n"
      "{\"do\":\"screen\"}\n",
      {"--offline"});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  ASSERT_EQ(o.lines.size(), 5u) << o.err;
  EXPECT_TRUE(Reply(o.lines[0]).at("settled").as_bool()) << o.lines[0];
  const json::object starting = Reply(o.lines[1]);
  const json::array& popups = starting.at("popups").as_array();
  EXPECT_NE(std::find(popups.begin(), popups.end(), json::value("Offline")), popups.end()) << o.lines[1];
  json::object after = Reply(o.lines[4]);
  EXPECT_EQ(after.at("screen").as_string(), "Lobby");
  EXPECT_TRUE(after.at("popups").as_array().empty()) << o.lines[4];
}

TEST_F(ExecutableTest, OfflineDoesNotMixWithABackEnd) {
  Outcome o = Run({"--headless", "--offline", "--server", "http://127.0.0.1:9"});
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_NE(o.err.find("--offline"), std::string::npos) << o.err;
}

// A whole deal against the embedded back end: the solver's line replayed
// through the driver wins it, and the result popup shows the statistics the
// server computed from the submitted game.
TEST_F(ExecutableTest, AWonDealShowsTheServersStatistics) {
  const std::string play = "{\"do\":\"tap\",\"path\":\"Canvas/Phone/Screens/Lobby/Buttons/Play\"}\n";
  // A deal order the solver wins quickly.
  const std::string deal =
      "{\"do\":\"deal\",\"order\":[17,39,31,10,40,11,0,19,14,50,16,8,38,44,33,45,24,29,22,12,21,43,30,28,49,51,"
      "7,48,18,35,1,36,42,15,46,26,27,5,2,13,32,47,37,23,6,34,4,3,41,25,9,20]}\n";
  Outcome solved =
      Headless("{\"do\":\"settle\"}\n" + kAnswerConsent + kDismissWelcome + play + "{\"do\":\"settle\"}\n" + deal +
               "{\"do\":\"settle\"}\n{\"do\":\"solve\",\"seconds\":20}\n");
  ASSERT_EQ(solved.exit_code, 0) << solved.err;
  ASSERT_EQ(solved.lines.size(), 8u) << solved.err;
  json::object verdict = Reply(solved.lines[7]);
  ASSERT_EQ(verdict.at("verdict").as_string(), "winnable") << solved.lines[7];
  // The same deal again: the first run left it saved, the second continues it.
  std::string script = "{\"do\":\"settle\"}\n" + play + "{\"do\":\"settle\"}\n{\"do\":\"continue\",\"yes\":true}\n{\"do\":\"settle\"}\n";
  for (const auto& step : verdict.at("line").as_array())
    script += json::serialize(step) + "\n{\"do\":\"settle\"}\n";
  script += "{\"do\":\"table\"}\n{\"do\":\"screen\"}\n"
            "{\"do\":\"tree\"}\n";
  Outcome won = Headless(script);
  ASSERT_EQ(won.exit_code, 0) << won.err;
  ASSERT_GE(won.lines.size(), 3u);
  const json::object table = Reply(won.lines[won.lines.size() - 3]);
  EXPECT_TRUE(table.at("won").as_bool());
  const json::object screen = Reply(won.lines[won.lines.size() - 2]);
  EXPECT_EQ(screen.at("popups"), json::array({"GameplaySummary"}));
  const json::object tree = Reply(won.lines.back());
  auto text = [&](const std::string& suffix) { return ActiveText(tree, suffix); };
  EXPECT_EQ(text("Online/Stats/Played/Value"), "1");
  EXPECT_EQ(text("Online/Stats/Won/Value"), "1");
  EXPECT_EQ(text("Online/Stats/WinPercent/Value"), "100%");
  EXPECT_EQ(text("Online/TotalMoves/Value"), std::to_string(table.at("moves").as_int64()));
  // The table's congratulation shows in the shell's popup.
  EXPECT_FALSE(text("Online/Congratulation").empty());
}

// The wallet through the driver: a player the operator credited sees the
// balance in the header and cashes it out on the Withdraw screen (the
// embedded server's sandbox provider pays), the amount counting down.
TEST_F(ExecutableTest, TheHeaderShowsTheBalanceAndTheWithdrawScreenPaysItOut) {
    const std::string wallet = "{\"do\":\"wallet\"}\n";
    Outcome first = Headless("{\"do\":\"settle\"}\n" + wallet + "{\"do\":\"prefs\"}\n" + kAnswerConsent);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(first.lines.size(), 4u) << first.err;
    json::object fresh = Reply(first.lines[1]);
    ASSERT_TRUE(fresh.at("gotInitialWallet").as_bool()) << first.lines[1];
    EXPECT_EQ(fresh.at("shown"), "0");
    EXPECT_TRUE(fresh.at("header").as_bool());
    const json::object prefs = Reply(first.lines[2]).at("prefs").as_object();
    const std::string uid(prefs.at("DeviceUniqueIdentifier").as_string());

    Outcome credit = Run({"--data", (dir / "data" / "server").string(), "ledger", "credit", "--uid", uid, "--sats",
                          "50", "--reason", "driver test"},
                         "", BRIGHTPIP_SERVER_EXE);
    ASSERT_EQ(credit.exit_code, 0) << credit.err;

    const std::string tap = "{\"do\":\"tap\",\"path\":\"Canvas/Phone/";
    Outcome second =
        Headless("{\"do\":\"settle\"}\n" + wallet +                                   // 0, 1
                 tap + "Header/Wallet/Button\"}\n{\"do\":\"settle\"}\n" +             // 2, 3
                 tap + "Screens/Wallet/CashOut\"}\n{\"do\":\"settle\"}\n" + wallet +  // 4, 5, 6
                 "{\"do\":\"type\",\"path\":\"Canvas/Phone/Screens/Withdraw/Input\",\"text\":\"gamer\"}\n" + tap +
                 "Screens/Withdraw/Submit\"}\n" +                                       // 7, 8
                 "{\"do\":\"wallet\",\"untilAnswered\":true}\n" +                       // 9
                 "{\"do\":\"step\",\"seconds\":0.4}\n" + wallet +                       // 10, 11
                 "{\"do\":\"step\",\"seconds\":3.5}\n{\"do\":\"settle\"}\n" + wallet +  // 12, 13, 14
                 "{\"do\":\"screen\"}\n");                                              // 15
    ASSERT_EQ(second.exit_code, 0) << second.err;
    ASSERT_EQ(second.lines.size(), 16u) << second.err;
    json::object before = Reply(second.lines[1]);
    EXPECT_EQ(before.at("balance"), 50) << second.lines[1];
    EXPECT_EQ(before.at("shown"), "50");
    json::object screen = Reply(second.lines[6]);
    ASSERT_TRUE(screen.contains("withdrawScreen")) << second.lines[6];
    EXPECT_EQ(screen.at("withdrawScreen").at("amount"), 50);
    EXPECT_EQ(Reply(second.lines[8]).at("hit"), "Canvas/Phone/Screens/Withdraw/Submit") << second.lines[8];
    json::object answered = Reply(second.lines[9]);
    EXPECT_EQ(answered.at("pending"), 0) << second.lines[9];
    EXPECT_EQ(answered.at("lastWithdrawal").at("paid"), 50) << second.lines[9];
    // Under way: the shown amount counts from 50 down to 0.
    json::object mid = Reply(second.lines[11]);
    ASSERT_TRUE(mid.contains("withdrawScreen")) << second.lines[11];
    const std::string shown(mid.at("withdrawScreen").at("shown").as_string());
    EXPECT_NE(shown, "50");
    EXPECT_NE(shown, "0");
    EXPECT_TRUE(mid.at("withdrawScreen").at("celebrating").as_bool());
    json::object after = Reply(second.lines[14]);
    EXPECT_EQ(after.at("balance"), 0) << second.lines[14];
    EXPECT_EQ(after.at("shown"), "0");
    EXPECT_EQ(after.at("lastWithdrawal").at("paid"), 50);
    EXPECT_EQ(after.at("lastWithdrawal").at("destination"), "gamer");
    EXPECT_EQ(Reply(second.lines[15]).at("screen"), "Wallet");
}

// The NFT bonus through the driver: the command's report of a player who
// has not connected, and the wallet screen's entry to the NFT page (shown,
// since the server's configuration switches the feature on).
TEST_F(ExecutableTest, TheNftCommandReportsTheBonusAndTheWalletScreenLeadsToItsPage) {
    Outcome first = Headless("{\"do\":\"settle\"}\n" + kAnswerConsent + "{\"do\":\"nft\"}\n");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(first.lines.size(), 3u) << first.err;
    json::object nft = Reply(first.lines[2]);
    EXPECT_TRUE(nft.at("ok").as_bool()) << first.lines[2];
    EXPECT_TRUE(nft.at("enabled").as_bool()) << first.lines[2];
    EXPECT_FALSE(nft.at("connected").as_bool());
    EXPECT_FALSE(nft.at("verified").as_bool());
    EXPECT_EQ(nft.at("badge"), "");
    EXPECT_EQ(nft.at("cashoutVariant"), "default");
    EXPECT_EQ(nft.at("address"), "");

    // The next start (the first-run welcome is behind): the wallet screen, then its NFT entry.
    const std::string tap = "{\"do\":\"tap\",\"path\":\"Canvas/Phone/";
    Outcome run = Headless("{\"do\":\"settle\"}\n" + tap + "Header/Wallet/Button\"}\n{\"do\":\"settle\"}\n" + tap +
                           "Screens/Wallet/NFTBonus\"}\n{\"do\":\"settle\"}\n{\"do\":\"tree\"}\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 6u) << run.err;
    EXPECT_EQ(Reply(run.lines[3]).at("hit"), "Canvas/Phone/Screens/Wallet/NFTBonus") << run.lines[3];
    const std::string text = ActiveText(Reply(run.lines[5]), "Screens/Wallet/NFTPage/MainText");
    EXPECT_EQ(text.rfind("Connect your wallet", 0), 0u) << text;
    EXPECT_NE(text.find("reach out to us on Discord."), std::string::npos) << text;
}

// A tournament deal end to end: lobby, the list, the player's details, the
// prize popup, the tournament look on the table, the solver's line replayed
// through the driver, and the summary with the standing the server computed
// after replaying the record. A later run enters again and gets the same deal.
TEST_F(ExecutableTest, ATournamentDealWonThroughTheDriverCountsOnTheServer) {
  const std::string P = "Canvas/Phone";
  const std::string panel = P + "/Popups/TournamentDetails/Content/Panel";
  auto cmd = [](const std::string& s) { return s + "\n"; };
  // The wallet's welcome may greet a first start (the tap answers either way).
  const std::string enter =
      cmd(R"({"do":"settle"})") + kAnswerConsent +
      cmd(R"({"do":"tap","path":")" + P + R"(/WalletOverlays/WalletWelcome/Content/Continue"})") +
      cmd(R"({"do":"settle"})") + cmd(R"({"do":"tap","path":")" + P + R"(/Screens/Lobby/Logo/Tournaments"})") +
      cmd(R"({"do":"settle"})") + cmd(R"({"do":"tap","path":")" + P + R"(/Screens/Tournaments/List/Entry_daily"})") +
      cmd(R"({"do":"settle"})");
  const std::string details = cmd(R"({"do":"type","path":")" + panel + R"(/Name","text":"Ann Lee"})") +
                              cmd(R"({"do":"type","path":")" + panel + R"(/Email","text":"ann@example.com"})") +
                              cmd(R"({"do":"tap","path":")" + panel + R"(/Confirm"})") + cmd(R"({"do":"settle"})") +
                              cmd(R"({"do":"screen"})") +
                              cmd(R"({"do":"tap","path":")" + P + R"(/Popups/TournamentPrize/Content/Panel/Play"})") +
                              cmd(R"({"do":"settle"})");
  const std::string look = cmd(R"({"do":"tournament"})");
  const std::string solve = cmd(R"({"do":"solve","seconds":20})");

  // First entry: details, then the prize popup; deals the solver cannot prove are given up for a new seed.
  Outcome first = Headless(enter + details + look + solve);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(first.lines.size(), 17u) << first.err;
  EXPECT_EQ(Reply(first.lines[12]).at("popups"), json::array({"TournamentPrize"}));
  json::object state = Reply(first.lines[15]);
  ASSERT_TRUE(state.at("active").as_bool()) << first.lines[15];
  EXPECT_EQ(state.at("type"), "daily");
  // The daily tournament's own card back, downloaded from the server, and its table.
  EXPECT_NE(std::string(state.at("cardBack").as_string()).find("/public/tournament-back.png"), std::string::npos);
  EXPECT_EQ(state.at("background"), "tournament/table/daily");
  json::object verdict = Reply(first.lines[16]);
  for (int attempt = 0; attempt < 6 && verdict.at("verdict") != "winnable"; ++attempt) {
    Outcome next = Headless(enter + cmd(R"({"do":"newgame"})") + cmd(R"({"do":"settle"})") + solve);
    ASSERT_EQ(next.exit_code, 0) << next.err;
    verdict = Reply(next.lines.back());
  }
  ASSERT_EQ(verdict.at("verdict"), "winnable");

  // Entering again gives the same deal (the seed is still outstanding) and no prize popup.
  std::string script = enter + cmd(R"({"do":"screen"})");
  // The table may say "no more moves" where only a card back from a foundation helps: keep playing.
  const std::string keepPlaying =
      cmd(R"({"do":"tap","path":")" + P + R"(/Screens/GameplayFrame/Gameplay/Popups/OutOfMoves/Content/Keep playing"})");
  for (const auto& step : verdict.at("line").as_array())
    script += json::serialize(step) + "\n" + cmd(R"({"do":"settle"})") + keepPlaying + cmd(R"({"do":"settle"})");
  script += cmd(R"({"do":"table"})") + cmd(R"({"do":"screen"})") + look + cmd(R"({"do":"tree"})");
  Outcome won = Headless(script);
  ASSERT_EQ(won.exit_code, 0) << won.err;
  ASSERT_GE(won.lines.size(), 10u);
  EXPECT_EQ(Reply(won.lines[8]).at("popups"), json::array()) << won.lines[8];
  const json::object table = Reply(won.lines[won.lines.size() - 4]);
  EXPECT_TRUE(table.at("won").as_bool());
  EXPECT_EQ(Reply(won.lines[won.lines.size() - 3]).at("popups"), json::array({"TournamentSummary"}));
  EXPECT_EQ(Reply(won.lines[won.lines.size() - 2]).at("wins"), 1);
  const json::object tree = Reply(won.lines.back());
  auto text = [&](const std::string& suffix) { return ActiveText(tree, suffix); };
  EXPECT_EQ(text("TournamentSummary/Content/Panel/Won/Value"), "1");
  EXPECT_EQ(text("TournamentSummary/Content/Panel/TotalMoves/Value"), std::to_string(table.at("moves").as_int64()));
}

}  // namespace

namespace {

// The always-on components of the lobby scene, seen through the driver: the
// server clock is asked for and followed, a pause stores the session, and an
// online-only entry answers with the offline popup while offline.
TEST_F(ExecutableTest, TheLobbySceneKeepsTheServerClockAndTheSession) {
    Outcome o = Headless(
        "{\"do\":\"settle\"}\n{\"do\":\"clock\"}\n{\"do\":\"step\",\"seconds\":3}\n{\"do\":\"pause\"}\n"
        "{\"do\":\"prefs\"}\n");
    ASSERT_EQ(o.exit_code, 0) << o.err;
    ASSERT_EQ(o.lines.size(), 5u) << o.err;
    const json::object clock = Reply(o.lines[1]);
    EXPECT_TRUE(clock.at("synchronised").as_bool()) << o.lines[1];
    const auto device =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The embedded server's clock is this machine's: the two agree closely.
    EXPECT_LT(std::abs(clock.at("ms").to_number<std::int64_t>() - device), 60'000) << o.lines[1];
    const json::object prefs = Reply(o.lines[4]).at("prefs").as_object();
    EXPECT_TRUE(prefs.contains("currentSessionEndTime")) << o.lines[4];
    ASSERT_TRUE(prefs.contains("currentSessionLengthInSec")) << o.lines[4];
    EXPECT_GT(prefs.at("currentSessionLengthInSec").to_number<double>(), 2.9);
}

TEST_F(ExecutableTest, AnOnlineOnlyButtonShowsTheOfflinePopupWhileOffline) {
    const std::string friends = "{\"do\":\"tap\",\"path\":\"Canvas/Phone/Screens/Lobby/Buttons/PlayWithFriends\"}\n";
    Outcome o = Headless(
        "{\"do\":\"settle\"}\n"
        "{\"do\":\"tap\",\"path\":\"Canvas/Phone/Offline/Panel/ContinueOffline\"}\n{\"do\":\"settle\"}\n"
        "{\"do\":\"screen\"}\n" +
            friends + "{\"do\":\"settle\"}\n{\"do\":\"screen\"}\n",
        {"--offline"});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    ASSERT_EQ(o.lines.size(), 7u) << o.err;
    const json::object before = Reply(o.lines[3]);
    EXPECT_EQ(before.at("screen").as_string(), "Lobby") << o.lines[3];
    EXPECT_TRUE(before.at("popups").as_array().empty()) << o.lines[3];
    EXPECT_NE(Reply(o.lines[4]).at("hit"), nullptr) << o.lines[4];
    const json::object after = Reply(o.lines[6]);
    EXPECT_EQ(after.at("screen").as_string(), "Lobby") << o.lines[6];
    const json::array& popups = after.at("popups").as_array();
    EXPECT_NE(std::find(popups.begin(), popups.end(), json::value("Offline")), popups.end()) << o.lines[6];
}

}  // namespace

namespace {

// The table's popups wear the shell's popup: its panel (the shell's width)
// with the buttons below; the exit button asks before anything quits.
TEST_F(ExecutableTest, TheTablesPopupsHaveTheShellsLook) {
    const std::string table = "Canvas/Phone/Screens/GameplayFrame/Gameplay/";
    Outcome o = Headless("{\"do\":\"settle\"}\n" + kAnswerConsent + kDismissWelcome +
                         "{\"do\":\"tap\",\"path\":\"Canvas/Phone/Screens/Lobby/Buttons/Play\"}\n{\"do\":\"settle\"}\n"
                         "{\"do\":\"tap\",\"path\":\"" +
                         table +
                         "BottomButtons/Exit\"}\n{\"do\":\"settle\"}\n"
                         "{\"do\":\"tree\"}\n");
    ASSERT_EQ(o.exit_code, 0) << o.err;
    ASSERT_EQ(o.lines.size(), 8u) << o.err;
    const json::object tree = Reply(o.lines[7]);
    bool panel = false, quit = false;
    for (const auto& n : tree.at("nodes").as_array()) {
        const auto& node = n.as_object();
        const std::string path(node.at("path").as_string());
        if (!node.at("active").as_bool()) continue;
        const auto& rect = node.at("rect").as_array();
        if (path == table + "Popups/ExitPrompt/Content/Panel") {
            panel = true;
            EXPECT_NEAR(rect[2].to_number<double>(), 940, 1) << path;
        }
        if (path == table + "Popups/ExitPrompt/Content/Quit") quit = true;
    }
    EXPECT_TRUE(panel);
    EXPECT_TRUE(quit);
}

}  // namespace

// The tutorial through the driver: the welcome card of a first start, then
// each step's move as the "tutorial" command names it, to a fresh deal.
TEST_F(ExecutableTest, TheTutorialIsWalkedThroughTheDriverToAFreshDeal) {
    const std::string P = "Canvas/Phone/Tutorial";
    std::string script = "{\"do\":\"settle\"}\n" + kAnswerConsent + kDismissWelcome +
                         "{\"do\":\"step\",\"seconds\":1.5}\n{\"do\":\"settle\"}\n{\"do\":\"tutorial\"}\n"
                         "{\"do\":\"tap\",\"path\":\"" +
                         P + "/Popups/Welcome/Start\"}\n{\"do\":\"settle\"}\n";
    const char* moves[] = {R"({"do":"move","card":38,"to":0})", R"({"do":"doubletap","card":46})",
                           R"({"do":"move","card":49,"to":5})", R"({"do":"stock"})",
                           R"({"do":"tap","path":"Canvas/Phone/Tutorial/Popups/Step5/Play"})"};
    for (const char* move : moves) script += std::string("{\"do\":\"tutorial\"}\n") + move + "\n{\"do\":\"settle\"}\n";
    script += "{\"do\":\"tutorial\"}\n{\"do\":\"table\"}\n{\"do\":\"screen\"}\n";
    Outcome o = Headless(script);
    ASSERT_EQ(o.exit_code, 0) << o.err;
    ASSERT_EQ(o.lines.size(), 26u) << o.err;
    const json::object offered = Reply(o.lines[5]);
    EXPECT_TRUE(offered.at("welcome").as_bool()) << o.lines[5];
    EXPECT_FALSE(offered.at("active").as_bool());
    for (int i = 0; i < 5; ++i) {
        const json::object state = Reply(o.lines[8 + 3 * i]);
        ASSERT_TRUE(state.at("active").as_bool()) << o.lines[8 + 3 * i];
        EXPECT_EQ(state.at("step"), i);
        // What the step asks for is the very command the script sends next.
        EXPECT_EQ(state.at("next"), json::parse(moves[i])) << o.lines[8 + 3 * i];
        if (i == 0 || i == 2) {
            EXPECT_TRUE(Reply(o.lines[9 + 3 * i]).at("accepted").as_bool()) << o.lines[9 + 3 * i];
        }
    }
    EXPECT_FALSE(Reply(o.lines[23]).at("active").as_bool()) << o.lines[23];
    const json::object table = Reply(o.lines[24]);
    EXPECT_EQ(table.at("moves"), 0);
    EXPECT_EQ(table.at("piles").as_array()[12].as_array().size(), 24u);  // a fresh deal's stock
    EXPECT_EQ(Reply(o.lines[25]).at("screen"), "Gameplay");
}
