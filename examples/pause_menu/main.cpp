// pause_menu: a game's pause menu made with tarn_ui, drawn by its SDL2 backends.
//
//   pause_menu [--renderer sdl|gl] [--out DIR] [--font FILE] [--size WxH]
//
// Plays the scripted pointer session on SDL's software renderer (no display needed), or with
// `--renderer gl` on OpenGL 3.3 through SDL's offscreen driver (FreeType text), then the
// scripted game-controller session (key frames g01-...), prints one line per hook call and writes
// the key frames as PNGs to DIR (default ./pause-menu-out). The menu is laid out at 1920 x 1080 and
// drawn, scaled to fit, into a WxH target (default 1920x1080).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "host.hpp"
#include "script.hpp"

namespace {

using namespace pause_menu;

struct Options {
  const char* out = "pause-menu-out";
  const char* font = kDefaultFont;
  int width = int(kDesign.width());
  int height = int(kDesign.height());
  RendererKind renderer = RendererKind::sdl;
};

// Plays one session in a fresh host and saves its key frames into `out`. False on failure.
bool play(ScriptedSession& session, const Options& options, int* written) {
  MenuHost host;
  if (!host.init(options.width, options.height, options.font, stdout, options.renderer)) return false;
  if (session.usesPointer()) {
    session.init(host.screen());
  } else {
    session.initGamepad();
  }
  const char* key_frame = nullptr;
  while (session.step(host, &key_frame)) {
    if (key_frame == nullptr) continue;
    const std::string path = (std::filesystem::path(options.out) / (std::string(key_frame) + ".png")).string();
    const std::optional<Vec2> pointer =
        session.usesPointer() ? std::optional<Vec2>(session.devicePointer()) : std::nullopt;
    if (!host.target().savePng(path.c_str(), pointer)) {
      std::fprintf(stderr, "pause_menu: cannot write %s\n", path.c_str());
      return false;
    }
    if (options.renderer == RendererKind::gl) {
      std::printf("frame %3llu: %s (%zu draw calls)\n", static_cast<unsigned long long>(host.frames().frameCount()),
                  path.c_str(), host.batchCount());
    } else {
      std::printf("frame %3llu: %s\n", static_cast<unsigned long long>(host.frames().frameCount()), path.c_str());
    }
    ++*written;
  }
  if (host.frames().paintFailures() != 0) {
    std::fprintf(stderr, "pause_menu: %llu frames ran out of memory while painting\n",
                 static_cast<unsigned long long>(host.frames().paintFailures()));
    return false;
  }
  return true;
}

int run(const Options& options) {
  const char* out = options.out;
  std::error_code error;
  std::filesystem::create_directories(out, error);
  if (error) {
    std::fprintf(stderr, "pause_menu: cannot create %s: %s\n", out, error.message().c_str());
    return 1;
  }
  int written = 0;
  ScriptedSession pointer;
  std::printf("-- pointer session\n");
  if (!play(pointer, options, &written)) return 1;
  ScriptedSession gamepad;
  gamepad.initGamepad();
  std::printf("-- gamepad session\n");
  if (!play(gamepad, options, &written)) return 1;
  const std::filesystem::path absolute = std::filesystem::absolute(out, error);
  std::printf("%d key frames in %s\n", written, error ? out : absolute.string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      options.out = argv[++i];
    } else if (std::strcmp(argv[i], "--renderer") == 0 && i + 1 < argc &&
               (std::strcmp(argv[i + 1], "sdl") == 0 || std::strcmp(argv[i + 1], "gl") == 0)) {
      options.renderer = std::strcmp(argv[++i], "gl") == 0 ? RendererKind::gl : RendererKind::sdl;
    } else if (std::strcmp(argv[i], "--font") == 0 && i + 1 < argc) {
      options.font = argv[++i];
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
               std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) == 2 && options.width > 0 &&
               options.height > 0 && options.width <= 8192 && options.height <= 8192) {
      continue;
    } else {
      std::fprintf(stderr, "usage: %s [--renderer sdl|gl] [--out DIR] [--font FILE] [--size WxH]\n", argv[0]);
      return 2;
    }
  }
  return run(options);
}
