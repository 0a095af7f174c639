/*
 * Passes clipboard text to and from SDL; without the video subsystem a write returns an error text
 * and a read an empty string.
 */
#include "platform/Clipboard.hpp"

#include <SDL.h>

namespace platform {

std::optional<std::string> SdlClipboard::SetText(const std::string& text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return std::string("no display: the clipboard is not available");
    if (SDL_SetClipboardText(text.c_str()) != 0) return std::string(SDL_GetError());
    return std::nullopt;
}

std::string SdlClipboard::GetText() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return {};
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    // SDL hands over the buffer, so it is freed once copied.
    SDL_free(text);
    return out;
}

}  // namespace platform
