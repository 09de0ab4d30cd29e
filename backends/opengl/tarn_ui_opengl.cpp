/*
 * Draws the batches of a Tessellator with one OpenGL 3.3 core program, one vertex array and one
 * pair of streamed buffers. init places a State block in the caller's memory resource, loads every
 * entry point through SDL, builds the shader and buffers and a white texture, and shuts down again
 * on any failure, so ok() just checks that the block exists. registerTexture and
 * updateAlphaTexture fill a fixed table of kMaxTextures slots keyed by non-zero ids, and render
 * looks ids up there. render uploads the frame's vertices and indices, then sets texture, alpha
 * flag, blend mode and scissor for each batch and issues one indexed draw. Every call after init,
 * shutdown included, expects the same GL context to be current.
 */
#include "tarn_ui_opengl.hpp"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

namespace tarn_ui::opengl {

namespace {

// Maps pixel positions to clip space with y pointing down: for an 800 x 600 target, (0, 0) becomes
// (-1, 1), the top left, and (400, 300) becomes (0, 0), the centre.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
uniform vec2 target_size;
out vec2 frag_uv;
out vec4 frag_color;
void main() {
  frag_uv = uv;
  frag_color = color;
  gl_Position = vec4(position.x / target_size.x * 2.0 - 1.0, 1.0 - position.y / target_size.y * 2.0, 0.0, 1.0);
}
)";

// The alpha_only flag switches between two sampling modes. With it set, the texel's red channel
// becomes the alpha of white, so an R8 glyph page tints to the vertex colour. Otherwise the full
// RGBA texel multiplies the vertex colour.
constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 frag_uv;
in vec4 frag_color;
uniform sampler2D image;
uniform int alpha_only;
out vec4 out_color;
void main() {
  vec4 texel = texture(image, frag_uv);
  out_color = frag_color * (alpha_only != 0 ? vec4(1.0, 1.0, 1.0, texel.r) : texel);
}
)";

}  // namespace

// The GL entry points, loaded once through SDL (core functions included: no link against libGL).
struct GlRenderer::State {
  // One slot of the texture table. An id of 0 marks the slot as free, which is why find never
  // matches 0 and slot hands out the first such entry.
  struct Texture {
    std::uint32_t id = 0;
    // The GL texture object sampled for this id. It is deleted by this renderer only when owned is
    // set.
    GLuint name = 0;
    bool alpha_only = false;
    bool owned = false;  // created by updateAlphaTexture
    // Size of the last whole upload. It stays 0 for host textures and for a freshly made slot, so
    // the first updateAlphaTexture call always uploads the whole image.
    int width = 0;
    int height = 0;
  };

  // Each pointer is typed with decltype of the header's prototype, so load can cast SDL's untyped
  // address to exactly that signature.
  decltype(&glEnable) Enable = nullptr;
  decltype(&glDisable) Disable = nullptr;
  decltype(&glScissor) Scissor = nullptr;
  decltype(&glViewport) Viewport = nullptr;
  decltype(&glGenTextures) GenTextures = nullptr;
  decltype(&glDeleteTextures) DeleteTextures = nullptr;
  decltype(&glBindTexture) BindTexture = nullptr;
  decltype(&glTexImage2D) TexImage2D = nullptr;
  decltype(&glTexSubImage2D) TexSubImage2D = nullptr;
  decltype(&glTexParameteri) TexParameteri = nullptr;
  decltype(&glPixelStorei) PixelStorei = nullptr;
  decltype(&glDrawElements) DrawElements = nullptr;
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
  PFNGLBLENDFUNCSEPARATEPROC BlendFuncSeparate = nullptr;
  PFNGLBLENDEQUATIONPROC BlendEquation = nullptr;
  PFNGLCREATESHADERPROC CreateShader = nullptr;
  PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
  PFNGLCOMPILESHADERPROC CompileShader = nullptr;
  PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
  PFNGLDELETESHADERPROC DeleteShader = nullptr;
  PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
  PFNGLATTACHSHADERPROC AttachShader = nullptr;
  PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
  PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
  PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
  PFNGLUSEPROGRAMPROC UseProgram = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
  PFNGLUNIFORM1IPROC Uniform1i = nullptr;
  PFNGLUNIFORM2FPROC Uniform2f = nullptr;
  PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
  PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = nullptr;
  PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
  PFNGLGENBUFFERSPROC GenBuffers = nullptr;
  PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
  PFNGLBINDBUFFERPROC BindBuffer = nullptr;
  PFNGLBUFFERDATAPROC BufferData = nullptr;
  PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
  PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer = nullptr;
  PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray = nullptr;

  // Stays 0 until build creates it. A program that failed to link stays here too, so release still
  // deletes it.
  GLuint program = 0;
  // Uniform locations looked up after linking. They stay -1 until then.
  GLint target_size = -1;
  GLint alpha_only = -1;
  GLuint vertex_array = 0;
  GLuint vertex_buffer = 0;
  GLuint index_buffer = 0;
  // Current allocated sizes of the two GL buffers in bytes, which upload compares against each
  // frame.
  std::size_t vertex_bytes = 0;
  std::size_t index_bytes = 0;
  // A 1 x 1 texture bound for batches with texture id 0, so one shader serves untextured geometry
  // too.
  GLuint white = 0;
  std::array<Texture, kMaxTextures> textures{};

  // F is a function-pointer type. The result is false when SDL finds no such symbol, leaving the
  // pointer null.
  template <class F>
  bool load(F* out, const char* name) noexcept {
    *out = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return *out != nullptr;
  }

  // The && chain stops at the first missing function. Pointers after it stay null, which release
  // relies on by testing DeleteTextures.
  bool loadAll() noexcept {
    return load(&Enable, "glEnable") && load(&Disable, "glDisable") && load(&Scissor, "glScissor") &&
           load(&Viewport, "glViewport") && load(&GenTextures, "glGenTextures") &&
           load(&DeleteTextures, "glDeleteTextures") && load(&BindTexture, "glBindTexture") &&
           load(&TexImage2D, "glTexImage2D") && load(&TexSubImage2D, "glTexSubImage2D") &&
           load(&TexParameteri, "glTexParameteri") && load(&PixelStorei, "glPixelStorei") &&
           load(&DrawElements, "glDrawElements") && load(&ActiveTexture, "glActiveTexture") &&
           load(&BlendFuncSeparate, "glBlendFuncSeparate") && load(&BlendEquation, "glBlendEquation") &&
           load(&CreateShader, "glCreateShader") && load(&ShaderSource, "glShaderSource") &&
           load(&CompileShader, "glCompileShader") && load(&GetShaderiv, "glGetShaderiv") &&
           load(&DeleteShader, "glDeleteShader") && load(&CreateProgram, "glCreateProgram") &&
           load(&AttachShader, "glAttachShader") && load(&LinkProgram, "glLinkProgram") &&
           load(&GetProgramiv, "glGetProgramiv") && load(&DeleteProgram, "glDeleteProgram") &&
           load(&UseProgram, "glUseProgram") && load(&GetUniformLocation, "glGetUniformLocation") &&
           load(&Uniform1i, "glUniform1i") && load(&Uniform2f, "glUniform2f") &&
           load(&GenVertexArrays, "glGenVertexArrays") && load(&DeleteVertexArrays, "glDeleteVertexArrays") &&
           load(&BindVertexArray, "glBindVertexArray") && load(&GenBuffers, "glGenBuffers") &&
           load(&DeleteBuffers, "glDeleteBuffers") && load(&BindBuffer, "glBindBuffer") &&
           load(&BufferData, "glBufferData") && load(&BufferSubData, "glBufferSubData") &&
           load(&VertexAttribPointer, "glVertexAttribPointer") &&
           load(&EnableVertexAttribArray, "glEnableVertexAttribArray");
  }

  // Returns the shader name, or 0 after deleting the shader when compilation fails. GL never hands
  // out 0 as a shader name, so 0 is a safe failure value.
  GLuint compile(GLenum type, const char* source) noexcept {
    const GLuint shader = CreateShader(type);
    ShaderSource(shader, 1, &source, nullptr);
    CompileShader(shader);
    GLint compiled = GL_FALSE;
    GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    DeleteShader(shader);
    return 0;
  }

  // Returns false when either shader fails to compile or the program fails to link. GL objects
  // made so far stay in the fields for release to free.
  bool build() noexcept {
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    // A failed compile deletes only the shader that did compile, since compile already removed the
    // failed one.
    if (vs == 0 || fs == 0) {
      if (vs != 0) DeleteShader(vs);
      if (fs != 0) DeleteShader(fs);
      return false;
    }
    program = CreateProgram();
    AttachShader(program, vs);
    AttachShader(program, fs);
    LinkProgram(program);
    // Deleting after linking only marks the shaders for deletion. The linked program keeps working
    // without them.
    DeleteShader(vs);
    DeleteShader(fs);
    GLint linked = GL_FALSE;
    GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) return false;
    target_size = GetUniformLocation(program, "target_size");
    alpha_only = GetUniformLocation(program, "alpha_only");
    // glUniform writes to the program in use, so the sampler is pointed at unit 0 only after
    // UseProgram. render activates GL_TEXTURE0 to match.
    UseProgram(program);
    Uniform1i(GetUniformLocation(program, "image"), 0);

    GenVertexArrays(1, &vertex_array);
    GenBuffers(1, &vertex_buffer);
    GenBuffers(1, &index_buffer);
    BindVertexArray(vertex_array);
    BindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
    // The element buffer binding is stored in the vertex array, so render gets it back just by
    // binding the vertex array.
    BindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
    // The attribute pointers below record the GL_ARRAY_BUFFER bound at the time, so they must come
    // after the binding above.
    constexpr auto stride = GLsizei(sizeof(Vertex));
    VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, x)));
    VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, u)));
    // Four colour bytes, normalized, so a byte of 255 reaches the shader as 1.0.
    VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(offsetof(Vertex, r)));
    EnableVertexAttribArray(0);
    EnableVertexAttribArray(1);
    EnableVertexAttribArray(2);

    GenTextures(1, &white);
    BindTexture(GL_TEXTURE_2D, white);
    // Every byte 255: sampling it returns opaque white, leaving the vertex colour unchanged in the
    // shader's product.
    const std::uint32_t texel = 0xFFFFFFFFu;
    TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
  }

  // Runs before the State is destroyed, and needs the context current. Host-registered texture
  // names are left alone.
  void release() noexcept {
    // Without DeleteTextures, loadAll stopped early. In that case build never ran, so no GL object
    // exists.
    if (DeleteTextures == nullptr) return;  // nothing was loaded
    for (Texture& t : textures) {
      if (t.owned) DeleteTextures(1, &t.name);
      t = Texture{};
    }
    if (white != 0) DeleteTextures(1, &white);
    if (vertex_buffer != 0) DeleteBuffers(1, &vertex_buffer);
    if (index_buffer != 0) DeleteBuffers(1, &index_buffer);
    if (vertex_array != 0) DeleteVertexArrays(1, &vertex_array);
    if (program != 0) DeleteProgram(program);
    // Zeroed so that a second release finds nothing to delete.
    white = vertex_buffer = index_buffer = vertex_array = program = 0;
  }

  // Linear search over kMaxTextures slots. An id of 0 never matches.
  Texture* find(std::uint32_t id) noexcept {
    for (Texture& t : textures) {
      if (t.id == id && t.id != 0) return &t;
    }
    return nullptr;
  }

  // Returns the slot already holding id, else the first free one, else nullptr when all
  // kMaxTextures slots hold other ids.
  Texture* slot(std::uint32_t id) noexcept {
    if (Texture* t = find(id)) return t;
    for (Texture& t : textures) {
      if (t.id == 0) return &t;
    }
    return nullptr;
  }

  // Sets the blend equation each time because the host may have changed it between frames. Unknown
  // enum values fall back to straight alpha.
  void blend(BlendMode mode) noexcept {
    BlendEquation(GL_FUNC_ADD);
    switch (mode) {
      // Colour adds src * a; the destination alpha factor is one and the source alpha factor zero,
      // so the stored alpha stays as it was.
      case BlendMode::additive: BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE); break;
      // Source colour times destination colour, plus the destination weighted by 1 - a. Alpha is
      // kept as in additive.
      case BlendMode::multiply: BlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE); break;
      case BlendMode::premultiplied:
        BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case BlendMode::alpha:
      default: BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
    }
  }

  // Grows a buffer to hold `bytes` (doubling) and uploads them.
  void upload(GLenum target, std::size_t* capacity, const void* data, std::size_t bytes) noexcept {
    // Grows only, never shrinks. Starting from 0 with 10000 bytes, size goes 4096, 8192, 16384,
    // and later frames up to 16384 bytes reuse the buffer.
    if (bytes > *capacity) {
      std::size_t size = std::max<std::size_t>(*capacity, 4096);
      while (size < bytes) size *= 2;
      // A null data pointer only reserves storage. BufferSubData below then fills the part this
      // frame uses.
      BufferData(target, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
      *capacity = size;
    }
    // An empty frame uploads nothing but keeps the buffer and its capacity.
    if (bytes > 0) BufferSubData(target, 0, GLsizeiptr(bytes), data);
  }
};

// The source is left with a null state_, so only the new owner releases the GL objects.
GlRenderer::GlRenderer(GlRenderer&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), resource_(other.resource_) {}

// Any GL objects this renderer holds are released before it takes over the other's, so assignment
// leaks nothing.
GlRenderer& GlRenderer::operator=(GlRenderer&& other) noexcept {
  if (this != &other) {
    shutdown();
    state_ = std::exchange(other.state_, nullptr);
    resource_ = other.resource_;
  }
  return *this;
}

// Needs the context current when the renderer still owns state.
GlRenderer::~GlRenderer() { shutdown(); }

// Every failure path still returns a renderer, but with a null state_, so callers test ok()
// instead of catching.
GlRenderer GlRenderer::init(Allocator allocator) noexcept {
  GlRenderer r;
  r.resource_ = allocator.resource();
  void* block = nullptr;
  try {
    // The memory resource may throw. That is caught here to keep init noexcept, and the result is
    // then simply not ok().
    block = r.resource_->allocate(sizeof(State), alignof(State));
  } catch (...) {
    return r;
  }
  // Constructed in place in the block from the resource. shutdown pairs this with an explicit
  // destructor call and deallocate.
  r.state_ = new (block) State{};
  // Without a current context, GetProcAddress results are meaningless, so the check comes first.
  // shutdown frees whatever build created before it failed.
  if (SDL_GL_GetCurrentContext() == nullptr || !r.state_->loadAll() || !r.state_->build()) r.shutdown();
  return r;
}

// Safe to call twice or on a default renderer: state_ is null afterwards.
void GlRenderer::shutdown() noexcept {
  if (state_ == nullptr) return;
  state_->release();
  // The destructor runs before the memory goes back, with the same size and alignment it was
  // allocated with.
  state_->~State();
  resource_->deallocate(state_, sizeof(State), alignof(State));
  state_ = nullptr;
}

// A host texture is never deleted here, since owned stays false for it. Passing gl_texture 0
// resets the slot to free.
bool GlRenderer::registerTexture(std::uint32_t id, std::uint32_t gl_texture, bool alpha_only) noexcept {
  if (state_ == nullptr || id == 0) return false;
  State::Texture* t = state_->slot(id);
  if (t == nullptr) return false;
  // A slot the renderer created itself is freed before the host's name replaces it, so
  // re-registering an alpha page's id does not leak the page.
  if (t->owned) state_->DeleteTextures(1, &t->name);
  *t = gl_texture == 0 ? State::Texture{} : State::Texture{id, gl_texture, alpha_only, false, 0, 0};
  return true;
}

// Returns false on a null renderer, id 0, null pixels, a non-positive size, or a full table.
// Otherwise it binds the slot's texture and uploads into it.
bool GlRenderer::updateAlphaTexture(std::uint32_t id, int width, int height, const std::uint8_t* pixels,
                                    std::span<const PixelRect> changed) noexcept {
  if (state_ == nullptr || id == 0 || pixels == nullptr || width <= 0 || height <= 0) return false;
  State& s = *state_;
  State::Texture* t = s.slot(id);
  if (t == nullptr) return false;
  // A free slot, or one holding a host texture, gets a fresh texture of its own. The host's name
  // is dropped from the table but not deleted.
  if (t->id == 0 || !t->owned) {
    GLuint name = 0;
    s.GenTextures(1, &name);
    *t = State::Texture{id, name, true, true, 0, 0};
  }
  s.BindTexture(GL_TEXTURE_2D, t->name);
  // Rows of 8-bit texels are not padded to 4 bytes, so any width must unpack byte by byte.
  s.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The row length makes GL step a full image row between lines of a sub-rectangle, so
  // TexSubImage2D can read a rectangle straight out of the whole image.
  s.PixelStorei(GL_UNPACK_ROW_LENGTH, width);
  // A size change or an empty change list means a whole upload. This also runs on the first call
  // for a slot, whose stored size is 0.
  if (t->width != width || t->height != height || changed.empty()) {
    s.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    s.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    s.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    s.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    s.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    t->width = width;
    t->height = height;
  } else {
    for (const PixelRect& r : changed) {
      // Clamps each rectangle to the image. With width 64, the rectangle x -5, width 20 becomes
      // columns 0 up to 15. Negative widths and heights count as 0.
      const int x0 = std::clamp(r.x, 0, width);
      const int y0 = std::clamp(r.y, 0, height);
      const int x1 = std::clamp(r.x + std::max(r.width, 0), x0, width);
      const int y1 = std::clamp(r.y + std::max(r.height, 0), y0, height);
      // A rectangle left with no area after clamping is skipped rather than sent to GL.
      if (x1 == x0 || y1 == y0) continue;
      // The pointer starts at the rectangle's top-left byte. The row length set above carries GL
      // across to each following row.
      s.TexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RED, GL_UNSIGNED_BYTE,
                      pixels + std::ptrdiff_t(y0) * width + x0);
    }
  }
  // Restores the default row length so that uploads elsewhere, by the host or by this renderer,
  // read tightly packed rows again.
  s.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  return true;
}

// Does nothing on a null renderer or an empty target. Otherwise it draws every batch whose clip
// covers at least one whole pixel and whose texture is known.
void GlRenderer::render(const Tessellator& tessellator, int width, int height) noexcept {
  if (state_ == nullptr || width <= 0 || height <= 0) return;
  State& s = *state_;
  s.UseProgram(s.program);
  // Binding the vertex array also brings back the element buffer, which the index upload below
  // relies on.
  s.BindVertexArray(s.vertex_array);
  // The array-buffer binding is not part of the vertex array, so it is bound again here before the
  // upload.
  s.BindBuffer(GL_ARRAY_BUFFER, s.vertex_buffer);
  s.upload(GL_ARRAY_BUFFER, &s.vertex_bytes, tessellator.vertices().data(), tessellator.vertices().size_bytes());
  s.upload(GL_ELEMENT_ARRAY_BUFFER, &s.index_bytes, tessellator.indices().data(), tessellator.indices().size_bytes());
  s.Viewport(0, 0, width, height);
  // Gives the vertex shader the pixel size used to map positions to clip space.
  s.Uniform2f(s.target_size, float(width), float(height));
  s.ActiveTexture(GL_TEXTURE0);
  s.Enable(GL_BLEND);
  s.Enable(GL_SCISSOR_TEST);
  s.Disable(GL_DEPTH_TEST);
  s.Disable(GL_CULL_FACE);
  for (const DrawBatch& b : tessellator.batches()) {
    // Whole pixels inside the clip rectangle; a NaN-free rectangle from the tessellator.
    const double left = std::clamp(std::ceil(b.clip_rect.left), 0.0, double(width));
    const double top = std::clamp(std::ceil(b.clip_rect.top), 0.0, double(height));
    const double right = std::clamp(std::floor(b.clip_rect.right), 0.0, double(width));
    const double bottom = std::clamp(std::floor(b.clip_rect.bottom), 0.0, double(height));
    // Also skips a clip rectangle narrower than a pixel. For example, left 30 and right 30.5 round
    // to 30 and 30, leaving no whole pixel.
    if (!(right > left) || !(bottom > top)) continue;
    GLuint texture = s.white;
    bool alpha = false;
    if (b.texture_id != 0) {
      const State::Texture* t = s.find(b.texture_id);
      // A batch naming an id that is not in the table is dropped rather than drawn with the white
      // texture.
      if (t == nullptr) continue;
      texture = t->name;
      alpha = t->alpha_only;
    }
    s.BindTexture(GL_TEXTURE_2D, texture);
    s.Uniform1i(s.alpha_only, alpha ? 1 : 0);
    s.blend(b.blend_mode);
    // GL counts scissor rows from the bottom.
    s.Scissor(GLint(left), GLint(double(height) - bottom), GLsizei(right - left), GLsizei(bottom - top));
    // index_offset counts indices, so it is scaled by 4 bytes to give the byte offset into the
    // bound element buffer.
    s.DrawElements(GL_TRIANGLES, GLsizei(b.index_count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(std::size_t(b.index_offset) * sizeof(std::uint32_t)));
  }
}

}  // namespace tarn_ui::opengl
