/*
 * Lets a caller paint with cairo on a temporary surface and passes the pixels to the back end's
 * CreateTexture.
 */
#include "engine/render/Renderer.hpp"

#include <cairo.h>

namespace engine::render {

TexturePtr Renderer::PaintTexture(int width, int height, const std::function<void(cairo_t*)>& paint) {
  if (width <= 0 || height <= 0) return CreateTexture(width, height, nullptr, 0);  // reports the bad size
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return CreateTexture(width, height, nullptr, 0);  // too large for cairo: reported as a bad texture
  }
  cairo_t* cr = cairo_create(surface);
  if (paint) paint(cr);
  cairo_destroy(cr);
  // Completes any pending drawing before the pixels are read directly.
  cairo_surface_flush(surface);
  TexturePtr texture =
      CreateTexture(width, height, reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface)),
                    cairo_image_surface_get_stride(surface));
  // The pixel pointer dies with the surface, so CreateTexture must not keep it beyond its return.
  cairo_surface_destroy(surface);
  return texture;
}

}  // namespace engine::render
