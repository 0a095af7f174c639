/*
 * Runs the shell on a virtual clock, with a headless 1080 by 1920 renderer shared by the UI
 * context, the scene renderer and the image loader. The world belongs to the framework harness, so
 * that is made first and the rest are built on it. Shell objects exist only after Build and are
 * then looked up by path. A tap by path becomes a tap at a point, which also pumps one frame, so
 * callers see the state one frame after the click.
 */
#include "tests/shell/ShellHarness.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/World.hpp"
#include "engine/input/EventSystem.hpp"
#include "engine/ui/Text.hpp"

namespace shelltest {

ShellHarness::ShellHarness(fixtures::HarnessOptions options)
    : framework_(std::make_unique<fixtures::FrameworkHarness>(std::move(options))) {
    renderer_ = engine::render::Renderer::CreateHeadless(1080, 1920);
    context_ = std::make_unique<engine::ui::UiContext>(world(), *renderer_);
    drawer_ = std::make_unique<engine::ui::SceneRenderer>(world(), *renderer_, context_.get());
    // Pictures from the network, as the app has them (memory only).
    images_ = std::make_unique<engine::ui::LoadHelper>(framework_->http(), *renderer_);
}

// The order differs from plain member destruction, which would drop the renderer before the
// framework harness. Here the renderer goes last, so it outlives the world.
ShellHarness::~ShellHarness() {
    images_.reset();
    drawer_.reset();
    context_.reset();
    // The framework harness tears the world down before the framework.
    framework_.reset();
    renderer_.reset();
}

shell::Shell& ShellHarness::Build() {
    shell_ = shell::BuildShell(world().activeScene(), setup);
    return shell_;
}

void ShellHarness::Step(double seconds) { framework_->StepSeconds(seconds); }

void ShellHarness::Frames(int n) { framework_->Pump(n); }

// The predicate is tested before each step, so a condition that already holds costs no virtual
// time. The last check covers the final step, and a limit shorter than one frame still gets that
// one check.
bool ShellHarness::StepUntil(const std::function<bool()>& pred, double maxSeconds) {
    const int frames = static_cast<int>(maxSeconds / engine::kVirtualFrameSeconds);
    for (int i = 0; i < frames; ++i) {
        if (pred()) return true;
        Step(engine::kVirtualFrameSeconds);
    }
    return pred();
}

engine::GameObject* ShellHarness::Find(const std::string& path) const { return framework_->world().Find(path); }

engine::GameObject* ShellHarness::TapAt(engine::Vec2 point) {
    auto& events = world().events();
    events.PointerDown(engine::kMousePointerId, point);
    engine::GameObject* hit = events.PointerUp(engine::kMousePointerId, point);
    Frames(1);
    return hit;
}

engine::GameObject* ShellHarness::Tap(const std::string& path) {
    engine::GameObject* target = Find(path);
    EXPECT_NE(target, nullptr) << "no object " << path;
    if (!target) return nullptr;
    const engine::RectF r = target->transform().worldBounds();
    // Bounds with x 100 and width 50 give 125. The result is whatever took the click there, which
    // need not be the target if something covers it.
    return TapAt({r.x + r.w / 2, r.y + r.h / 2});
}

bool ShellHarness::Active(const std::string& path) const {
    engine::GameObject* g = Find(path);
    return g && g->activeInHierarchy();
}

std::string ShellHarness::TextOf(const std::string& path) const {
    engine::GameObject* g = Find(path);
    auto* t = g ? g->GetComponent<engine::ui::Text>() : nullptr;
    // A missing object or component yields a marker with the path, so a failed comparison names
    // the culprit.
    return t ? t->plainText() : std::string("<no text at " + path + ">");
}

void ShellHarness::Shot(const std::string& name) {
    const char* dir = std::getenv("BRIGHTPIP_SHOTS");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    drawer_->Invalidate();
    drawer_->Draw();
    renderer_->Screenshot((std::filesystem::path(dir) / (name + ".png")).string());
}

}  // namespace shelltest
