/*
 * Provides what the NFT tests stand on: a shell with the bonus installed, a relay that alters or
 * scripts the server's answers, a game screen with a known deal, and a picture to download.
 * Install has to run before the controller is used, while ServeNft and ScriptSession work on the
 * relay and may be called before or after it. Both can be called again in the middle of a test to
 * change what the next replies say. The handlers given to the relay share ownership of their data,
 * so they do not depend on the caller's variables.
 */
#include "tests/wallet/NftFixture.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "common/OstrelCommon.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "game/CardLogic.hpp"
#include "game/GameServices.hpp"
#include "game/GameplayScreen.hpp"
#include "game/Table.hpp"
#include "game/TablePopups.hpp"
#include "game/rules/Deal.hpp"
#include "shell/TransitionsController.hpp"
#include "tests/shell/ShellHarness.hpp"
#include "wallet/WalletUi.hpp"

namespace wallettest {

using shelltest::Phone;

std::string SolidPng(int width, int height, std::uint32_t argb) {
    // The colour is split into bytes and scaled to 0..1: 0xFF20C060 gives alpha 255, red 32, green
    // 192 and blue 96, each divided by 255.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // Cairo hands over the PNG in pieces, so each one is appended to `out`.
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(surface);
    return out;
}

WalletWorldOptions TableHost::Around(WalletWorldOptions options) {
    auto previous = std::move(options.beforeBuild);
    // Keeps a hook that the options already had and runs it first. The new one captures this host,
    // which must therefore outlive the options and the shell built from them.
    options.beforeBuild = [this, previous](shelltest::ShellHarness& h) {
        if (previous) previous(h);
        game::GameServices services;
        services.wallet = wallet::MakeWalletHooks();
        services.results = std::make_shared<shell::StatsGameResults>();
        bridge = shell::MakeGameplayBridge(&Ostrel::LocalPrefs::Store(), services);
        h.setup.gameplay = bridge->link;
    };
    return options;
}

game::Table& TableHost::table() { return bridge->screen->table(); }

std::vector<int> TableHost::TwoAcesUp() {
    std::vector<int> order(52);
    for (int i = 0; i < 52; ++i) order[static_cast<std::size_t>(i)] = i;
    // Element 51 tops tableau pile 1, element 49 tableau pile 2.
    std::swap(order[51], order[0]);
    // Swapping keeps each card in the deck exactly once, which plain assignment would not.
    std::swap(order[49], order[13]);
    return order;
}

void TableHost::Deal(WalletWorld& w, const std::vector<int>& order) {
    w.h.ui().navigator->showGameplay();
    ASSERT_TRUE(w.h.StepUntil([&] { return bridge->screen && bridge->screen->opened(); }, 5));
    w.Step(1);
    game::Table& t = table();
    // A saved game may bring up the continue prompt, which would stand in the way of the deal.
    if (t.popups->IsOpen(game::PopupId::ContinuePrompt)) t.popups->Hide(game::PopupId::ContinuePrompt, false);
    ASSERT_TRUE(w.h.StepUntil([&] { return !t.logic->busy(); }, 10));
    // An order that makes no valid deal fails here, before the table is touched.
    auto dealt = rules::makeDealOrder(order);
    ASSERT_TRUE(dealt);
    t.logic->InitSpecificCardNums(*dealt);
    t.logic->Shuffle(true, false);
    ASSERT_TRUE(w.h.StepUntil([&] { return !t.logic->dealing() && !t.logic->busy(); }, 10));
}

void TableHost::DoubleTap(WalletWorld& w, int card) {
    game::Card* c = table().logic->FindCard(card);
    ASSERT_NE(c, nullptr);
    const engine::Vec2 at = bridge->screen->GrabPoint(*c);
    w.h.TapAt(at);
    w.h.TapAt(at);
}

// `data` is computed from `w`, which is declared before it and so is already built.
NftWorld::NftWorld(WalletWorldOptions options) : w(std::move(options)), data(w.h.framework().dir() / "data") {}

void NftWorld::Install(const std::string& config, wallet::NftSetup setup) {
    Ostrel::OstrelCommon::SetGameConfig(config);
    // Only gaps are filled: an opener or data folder chosen by the test is kept.
    if (!setup.urlOpener) setup.urlOpener = &opener();
    if (setup.dataFolder.empty()) setup.dataFolder = data;
    nft = wallet::InstallNftBonus(w.h.world().activeScene(), *w.h.ui().phone, w.ui, setup);
    ASSERT_NE(nft.controller, nullptr);
    w.h.Frames(3);
}

void NftWorld::ServeNft(std::string block) {
    // Parsed once, here, and without an error code, so a malformed block throws in the test itself
    // and not later on the relay.
    auto shared = std::make_shared<boost::json::value>(boost::json::parse(block));
    w.relay.RewriteReplies([shared](const std::string& body) {
        boost::system::error_code ec;
        boost::json::value reply = boost::json::parse(body, ec);
        // Replies that are not JSON objects or have no "nft" key pass through unchanged.
        if (ec || !reply.is_object() || !reply.as_object().contains("nft")) return body;
        reply.as_object()["nft"] = *shared;
        return boost::json::serialize(reply);
    });
}

void NftWorld::ScriptSession(const std::string& statusJson) {
    {
        // The relay's thread may be reading the text at this moment.
        std::lock_guard lock(status_->mutex);
        status_->json = statusJson;
    }
    // The handlers are registered by the first call only; later calls just replace the status,
    // which the running session picks up.
    if (std::exchange(scripted_, true)) return;
    w.relay.Script("\"requestType\":\"connectStart\"", [](const std::string&) {
        return WalletRelay::Answer{
            200, R"({"session":"s-1","url":"http://127.0.0.1:9/connect-wallet?session=s-1","expiresAt":0})"};
    });
    w.relay.Script("\"requestType\":\"connectStatus\"", [status = status_](const std::string& body) {
        EXPECT_NE(body.find("\"session\":\"s-1\""), std::string::npos) << body;
        std::lock_guard lock(status->mutex);
        // Read anew for each question, so a session can go from pending to connected.
        return WalletRelay::Answer{200, status->json};
    });
}

void NftWorld::OpenNftPage() {
    w.h.Tap(Phone("Header/Wallet/Button"));
    w.Step(0.35);
    ASSERT_EQ(w.h.ui().navigator->currentScreen, "Wallet");
    ASSERT_NE(w.h.Tap(Phone("Screens/Wallet/NFTBonus")), nullptr);
    w.h.Frames(2);
    ASSERT_TRUE(w.h.Active(Phone("Screens/Wallet/NFTPage")));
}

}  // namespace wallettest
