#pragma once
// Whether a GPU draws on this display, asked before any GL driver is loaded:
// loading one only to find Mesa's software rasteriser costs tens of MiB.

namespace engine::render {

// True when GL could only rasterise in software here: Mesa told so by its
// environment, or an X server without direct rendering (Xvfb, Xvnc, most
// remote displays). False when a GPU may be there (then the GL renderer's
// own name decides). video_driver: SDL's current video driver.
bool DisplayLacksGpu(const char* video_driver);

// Whether a GL renderer string names a software rasteriser.
bool IsSoftwareRasteriser(const char* gl_renderer);

}  // namespace engine::render
