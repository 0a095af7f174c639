#pragma once
// The real shell on a headless world with a software renderer (so labels
// have sizes and screens can be photographed), on top of the framework
// harness: the embedded server on loopback, the app's HTTP client, the
// framework installed with recording device services.
//
// Taps go through the event system at the centre of the object, as the
// driver's "tap" does; time moves only by Step (virtual frames).

#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/ui/LoadHelper.hpp"
#include "engine/ui/SceneRenderer.hpp"
#include "engine/ui/UiContext.hpp"
#include "shell/MainScene.hpp"
#include "tests/common/fixtures/FrameworkHarness.hpp"

namespace shelltest {

class ShellHarness {
public:
    explicit ShellHarness(fixtures::HarnessOptions options = {});
    ~ShellHarness();

    // Builds the shell into the world's scene (call once, after filling setup).
    shell::Shell& Build();
    shell::ShellSetup setup;
    shell::Shell& ui() { return shell_; }

    // Virtual seconds, polling the network every frame.
    void Step(double seconds);
    void Frames(int n);
    bool StepUntil(const std::function<bool()>& pred, double maxSeconds = 30);

    // The object at "Canvas/Phone/..." (or any path from a root), null when missing.
    engine::GameObject* Find(const std::string& path) const;
    // Pointer down and up at the object's centre; the object that took the click.
    engine::GameObject* Tap(const std::string& path);
    engine::GameObject* TapAt(engine::Vec2 point);
    bool Active(const std::string& path) const;
    std::string TextOf(const std::string& path) const;

    // Writes a PNG into $BRIGHTPIP_SHOTS when that is set (no effect otherwise).
    void Shot(const std::string& name);

    fixtures::FrameworkHarness& framework() { return *framework_; }
    // Also engine::ui::LoadHelper::instance while the harness stands.
    engine::ui::LoadHelper& images() { return *images_; }
    engine::World& world() { return framework_->world(); }

private:
    std::unique_ptr<fixtures::FrameworkHarness> framework_;
    std::unique_ptr<engine::render::Renderer> renderer_;
    std::unique_ptr<engine::ui::UiContext> context_;
    std::unique_ptr<engine::ui::SceneRenderer> drawer_;
    std::unique_ptr<engine::ui::LoadHelper> images_;
    shell::Shell shell_;
};

// The phone canvas's paths.
inline std::string Phone(const std::string& rest) { return "Canvas/Phone/" + rest; }

}  // namespace shelltest
