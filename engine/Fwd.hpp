#pragma once
// The engine's classes other layers name in their headers without needing
// their definitions (one list instead of a block atop every screen header).

namespace engine {

class App;
class GameObject;
class Scene;
class SceneLoad;
class World;

namespace ui {
class Button;
class CanvasGroup;
class Graphic;
class Image;
class InputField;
class Text;
}  // namespace ui

}  // namespace engine
