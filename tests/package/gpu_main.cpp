// A host that only knows the installed package with its freetype and opengl components: a quad
// tessellated with FreeType's glyph source, its atlas packer asked for a place, and an OpenGL
// renderer that was never given a context (it draws nothing and says so).
#include <tarn_ui.hpp>
#include <tarn_ui_freetype.hpp>
#include <tarn_ui_opengl.hpp>
#include <tarn_ui_tessellate.hpp>

#include <cstdio>

int main() {
  using namespace tarn_ui;
  freetype::FreeTypeGlyphs glyphs = freetype::FreeTypeGlyphs::init(Allocator{}, 100);
  Tessellator tessellator = Tessellator::init(Allocator{}, glyphs.glyphSource());
  DrawQueue queue = DrawQueue::init(Allocator{});
  DrawCommand quad{};
  quad.size = Vec2{10, 10};
  quad.color = Color{1, 1, 1, 1};
  if (!queue.push(quad) || !tessellator.tessellate(queue.commands())) return 1;
  if (tessellator.vertices().size() != 4 || tessellator.batches().size() != 1) return 2;

  freetype::ShelfPacker packer(64, 128);
  freetype::ShelfPacker::Place place{};
  if (!packer.pack(8, 8, 1, &place)) return 3;

  opengl::GlRenderer renderer;
  if (renderer.ok()) return 4;
  renderer.render(tessellator, 64, 64);
  std::puts("consumer_gpu: tessellated, packed, and the renderer without a context drew nothing");
  return 0;
}
