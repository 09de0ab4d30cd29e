// tarn_ui_opengl: draws a Tessellator's batches with OpenGL 3.3 core, one draw call per batch.
//
//   init:     GlRenderer::init() with an OpenGL 3.3 (or later) core context current (SDL's:
//             SDL_GL_CreateContext); it loads the functions it needs through SDL_GL_GetProcAddress,
//             compiles its shader and creates a vertex array, two buffers and a 1 x 1 white texture.
//             ok() tells whether that worked. registerTexture(id, gl_texture, alpha_only) for each
//             texture the commands name (the host keeps those), updateAlphaTexture for 8-bit alpha
//             images the renderer keeps (glyph atlases: upload the whole page when it is new or
//             grew, else only the changed rectangles).
//   use:      each frame, after tessellating: render(tessellator, width, height) draws into the
//             bound framebuffer of that size in pixels; the caller clears and presents. It leaves
//             blending and the scissor test enabled, and its program, vertex array and buffers bound.
//   shutdown: shutdown() (or the destructor) with the same context current.
// Shader: the vertex colour times the texel (straight alpha); an alpha texture's single channel is
// the alpha, its colour white. Texture 0 is the white texel. Blend modes as the SDL renderer draws
// them: alpha (src * a + dst * (1 - a)), additive (dst + src * a, destination alpha kept), multiply
// (src * dst + dst * (1 - a), destination alpha kept), premultiplied (src + dst * (1 - a)).
// Each batch's clip rectangle is the scissor, its edges rounded inwards and cut to the target: a
// pixel is drawn only when it lies wholly inside. A batch naming an unregistered texture is skipped.
// What allocates: init (its state, through the allocator) and the GL objects; render allocates
// nothing on the CPU side and grows the GL buffers only when a frame outgrows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>

#include <tarn_ui_result.hpp>
#include <tarn_ui_tessellate.hpp>

namespace tarn_ui::opengl {

// A rectangle of an image, in pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class GlRenderer {
 public:
  static constexpr std::size_t kMaxTextures = 64;

  static GlRenderer init(Allocator allocator = {}) noexcept;

  GlRenderer() noexcept = default;
  GlRenderer(GlRenderer&& other) noexcept;
  GlRenderer& operator=(GlRenderer&& other) noexcept;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;
  ~GlRenderer();

  void shutdown() noexcept;
  [[nodiscard]] bool ok() const noexcept { return state_ != nullptr; }

  // The host's GL texture name for `id` (0 forgets it); alpha_only reads its red channel as alpha.
  // False when id is 0 or every slot is taken.
  bool registerTexture(std::uint32_t id, std::uint32_t gl_texture, bool alpha_only) noexcept;
  // An 8-bit alpha image the renderer keeps as texture `id`: (re)created whole when its size
  // changes or `changed` is empty, else only the changed rectangles are uploaded. `pixels` holds
  // width * height bytes, row by row.
  bool updateAlphaTexture(std::uint32_t id, int width, int height, const std::uint8_t* pixels,
                          std::span<const PixelRect> changed) noexcept;

  void render(const Tessellator& tessellator, int width, int height) noexcept;

 private:
  struct State;
  State* state_ = nullptr;
  std::pmr::memory_resource* resource_ = nullptr;
};

}  // namespace tarn_ui::opengl
