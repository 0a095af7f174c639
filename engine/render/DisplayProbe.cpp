/*
 * Judges from environment variables and the X server's extension list whether GL would have to
 * draw in software, and recognises a software rasteriser by its renderer string. The first check
 * needs no GL context and leans towards a GPU: whatever it cannot rule out comes back as false,
 * leaving the second to settle it.
 */
#include "engine/render/DisplayProbe.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(BRIGHTPIP_HAVE_X11)
#include <X11/Xlib.h>
#endif

namespace engine::render {

namespace {

// Null, empty, "0" and "false" are off. The match is exact, so "False" or "no" counts as on.
bool Truthy(const char* v) { return v && *v && std::string_view(v) != "0" && std::string_view(v) != "false"; }

#if defined(BRIGHTPIP_HAVE_X11)
// Mesa renders through the GPU only with DRI2 or DRI3; NVIDIA's own driver
// has its own extension instead.
bool XServerRendersDirectly() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return true;  // let SDL find out
  bool direct = false;
  for (const char* ext : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, ext, &opcode, &event, &error)) {
      direct = true;
      break;
    }
  }
  XCloseDisplay(display);
  return direct;
}
#endif

}  // namespace

bool DisplayLacksGpu(const char* video_driver) {
  if (Truthy(std::getenv("LIBGL_ALWAYS_SOFTWARE"))) return true;
  if (const char* gallium = std::getenv("GALLIUM_DRIVER")) {
    const std::string_view g(gallium);
    if (g == "llvmpipe" || g == "softpipe" || g == "swr") return true;
  }
#if defined(BRIGHTPIP_HAVE_X11)
  if (video_driver && std::strcmp(video_driver, "x11") == 0) return !XServerRendersDirectly();
#else
  (void)video_driver;
#endif
  return false;
}

bool IsSoftwareRasteriser(const char* gl_renderer) {
  if (!gl_renderer) return false;
  const std::string_view r(gl_renderer);
  // Matches anywhere in the string, since Mesa appends details, as in "llvmpipe (LLVM ...)".
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"}) {
    if (r.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace engine::render
