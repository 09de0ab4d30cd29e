#include "host.hpp"

#include <memory_resource>

namespace pause_menu {

bool MenuHost::init(int width, int height, const char* font_path, std::FILE* log, RendererKind renderer) noexcept {
  shutdown();
  const auto fail = [](const char* what) {
    std::fprintf(stderr, "pause_menu: %s: %s\n", what, SDL_GetError());
    return false;
  };
  renderer_ = renderer;
  const Vec2 size{double(width), double(height)};
  if (renderer == RendererKind::gl) {
    if (!gl_target_.init(width, height, font_path, stderr)) return false;
    if (!frames_.initGl(&gl_target_, size, stderr)) return false;
  } else {
    if (!target_.init(width, height)) return fail("cannot create the software renderer");
    if (!frames_.init(target_.renderer(), font_path, size, stderr)) return false;
  }
  menu_.log = log;
  // Everything allocates from the default resource, only while the stores grow in the first frames.
  if (!menu_.init(Allocator{std::pmr::new_delete_resource()}, frames_.measurer())) {
    return fail("cannot build the menu");
  }
  // Laid out at the menu's design size, drawn in the target's pixels (the menu picks the mode).
  menu_.screen.device.enabled = true;
  menu_.screen.device.scaling.reference_size = Vec2{kDesign.width(), kDesign.height()};
  menu_.screen.device.scaling.device_size = Vec2{double(width), double(height)};
  menu_.screen.layout();  // the first events hit laid-out elements
  return true;
}

void MenuHost::shutdown() noexcept {
  menu_.painter.deinit();
  menu_.screen.deinit();
  frames_.shutdown();
  gl_target_.shutdown();
  target_.shutdown();
}

}  // namespace pause_menu
