/*
 * Drives the settings screen frame by frame along one of two drawing paths. init draws with an
 * SDL_Renderer, using its own panel and badge textures and an SdlRenderer; initGl hands the
 * texture pixels to a GlTarget, which measures text and draws by itself. Both start with shutdown,
 * so calling either again releases the previous path first. frame does nothing unless the screen
 * was built. scaleTo shares one device size between the screen's device scaling and the input
 * translator, so pointer events and drawing agree on device pixels.
 */
#include "host.hpp"

#include "textures.hpp"

namespace showcase {

bool ShowcaseHost::init(SDL_Renderer* renderer, sdl2::SdlInput input, const char* font_path, FILE* log) noexcept {
  shutdown();
  renderer_ = renderer;
  input_ = input;
  // Logs the reason with SDL's last error when a log is given, and returns false so that each
  // failure path can return the call directly.
  const auto fail = [&](const char* what) {
    if (log != nullptr) std::fprintf(log, "showcase: %s: %s\n", what, SDL_GetError());
    return false;
  };
  panel_texture_ = createPanelTexture(renderer);
  badge_texture_ = createBadgeTexture(renderer);
  if (panel_texture_ == nullptr || badge_texture_ == nullptr) return fail("cannot create textures");
  ui_renderer_ = sdl2::SdlRenderer::init(renderer, font_path);
  if (!ui_renderer_.isReady()) return fail("cannot start the renderer");
  if (!ui_renderer_.hasFont() && log != nullptr) {
    std::fprintf(log, "showcase: no font at %s; text is not drawn\n", font_path == nullptr ? "(none)" : font_path);
  }
  static_cast<void>(ui_renderer_.registerTexture(kPanelTexture, panel_texture_));
  static_cast<void>(ui_renderer_.registerTexture(kBadgeTexture, badge_texture_));
  // Everything allocates from the default resource: only while it grows in the first frames.
  queue_ = DrawQueue::init(Allocator{std::pmr::new_delete_resource()});
  screen_ready_ = screen_.init(Allocator{std::pmr::new_delete_resource()}, ui_renderer_.measurer(), log);
  if (!screen_ready_) return fail("cannot build the screen");
  return true;
}

bool ShowcaseHost::initGl(GlTarget* target, sdl2::SdlInput input, FILE* log) noexcept {
  shutdown();
  input_ = input;
  const auto fail = [&](const char* what) {
    if (log != nullptr) std::fprintf(log, "showcase: %s\n", what);
    return false;
  };
  // A target of zero width is refused the same way as a missing one.
  if (target == nullptr || target->width() == 0) return fail("no GL target");
  const TexturePixels panel = panelPixels();
  const TexturePixels badge = badgePixels();
  if (!target->addTexture(kPanelTexture, kTextureSize, kTextureSize, panel.data()) ||
      !target->addTexture(kBadgeTexture, kTextureSize, kTextureSize, badge.data())) {
    return fail("cannot create textures");
  }
  gl_ = target;
  queue_ = DrawQueue::init(Allocator{std::pmr::new_delete_resource()});
  screen_ready_ = screen_.init(Allocator{std::pmr::new_delete_resource()}, target->measurer(), log);
  if (!screen_ready_) return fail("cannot build the screen");
  return true;
}

// Pointers are nulled after their release, so shutdown can run twice: from init, explicitly, and
// again from the destructor. renderer_ is only forgotten, because it is not owned.
void ShowcaseHost::shutdown() noexcept {
  screen_ready_ = false;
  gl_ = nullptr;
  queue_.deinit();
  ui_renderer_.shutdown();
  if (panel_texture_ != nullptr) SDL_DestroyTexture(panel_texture_);
  if (badge_texture_ != nullptr) SDL_DestroyTexture(badge_texture_);
  panel_texture_ = nullptr;
  badge_texture_ = nullptr;
  renderer_ = nullptr;
}

void ShowcaseHost::scaleTo(Vec2 device_size, double scale) noexcept {
  ScreenDeviceScaling& device = screen_.ui().device;
  device.enabled = true;
  device.mode_wins = true;
  device.scaling.reference_size = Vec2{kCanvasWidth, kCanvasHeight};
  device.scaling.device_size = device_size;
  device.scaling.pixel_density = scale;
  // A positive scale fixes the density with no fitting; for example, scale 2 on 1600 x 1200 maps
  // each canvas pixel to 2 x 2 from the top-left. Scale 0 fits the canvas uniformly instead.
  device.scaling.mode = scale > 0.0 ? ScaleToDeviceMode::none : ScaleToDeviceMode::uniform_scale_to_fit;
  input_.output_width = device_size.x;
  input_.output_height = device_size.y;
}

void ShowcaseHost::frame(std::span<const SDL_Event> events, double dt, bool draw) noexcept {
  if (!screen_ready_) return;
  screen_.beginFrame();
  UiScreen& ui = screen_.ui();
  for (const SDL_Event& e : events) {
    InputEvent event{};
    if (input_.translate(e, &event)) static_cast<void>(ui.handleInput(event));  // 1. route
  }
  ui.update(dt);  // 2. coasting, fades
  screen_.advance(dt);
  ui.layout();                            // 3. lay out; hover follows content
  if (gl_ != nullptr) gl_->beginFrame();  // the atlases keep what this frame's text uses
  // 4. paint and sort, or keep the last frame where nothing changed
  if (!screen_.painter().paintFrame(ui, queue_)) ++dropped_paints_;

  // 5. render and present
  if (!draw) return;
  if (gl_ != nullptr) {  // tessellated (again when an atlas grew) and drawn by OpenGL
    gl_->draw(queue_.commands());
    return;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  ui_renderer_.render(queue_.commands());
  SDL_RenderPresent(renderer_);
}

}  // namespace showcase
