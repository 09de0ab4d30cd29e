// showcase: a settings screen made with tarn_ui and drawn by its SDL2 backends.
//
//   showcase [--renderer sdl|gl] [--out DIR] [--font FILE] [--scale S] [--size WxH]
//                                        plays the built-in session on SDL's software renderer
//                                        (no display needed), or with `--renderer gl` on OpenGL
//                                        3.3 through SDL's offscreen driver (FreeType text, the
//                                        draw calls of each key frame printed), and writes the
//                                        key frames as PNGs
//                                        to DIR (default ./showcase-out). With --scale the
//                                        800 x 600 screen is drawn at S output pixels per pixel
//                                        (output 800S x 600S unless --size gives it); with --size
//                                        alone it is fitted into W x H, centred.
//   showcase --window [--font FILE]      the same screen in a window, driven by the mouse
#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host.hpp"
#include "script.hpp"

namespace {

using namespace showcase;

// Defaults are a headless run on the software renderer into ./showcase-out with the default font.
// A scale or width of 0 means the option was not given.
struct Options {
  bool window = false;
  const char* out = "showcase-out";
  const char* font = kDefaultFont;
  double scale = 0.0;  // 0: not given
  int width = 0;       // 0: not given
  int height = 0;
  bool gl = false;
};

// Returns 2, which main passes on as the exit status for any bad argument.
int usage(const char* program) {
  std::fprintf(
      stderr,
      "usage: %s [--renderer sdl|gl] [--out DIR] [--font FILE] [--scale S] [--size WxH] | --window [--font FILE]\n",
      program);
  return 2;
}

int runHeadless(const Options& options) {
  std::error_code error;
  std::filesystem::create_directories(options.out, error);
  if (error) {
    std::fprintf(stderr, "showcase: cannot create %s: %s\n", options.out, error.message().c_str());
    return 1;
  }
  // Either option alone turns on device scaling. With --scale 1.5 alone, the output is lround(800
  // x 1.5) = 1200 by 900. With --size 1000x700 alone, the output is 1000 x 700 and scaleTo
  // receives scale 0, so it fits and centres. Height tests width too, because --size always sets
  // both.
  const bool scaled = options.scale > 0.0 || options.width > 0;
  const double scale = options.scale > 0.0 ? options.scale : 1.0;
  const int width = options.width > 0 ? options.width : int(std::lround(kCanvasWidth * scale));
  const int height = options.width > 0 ? options.height : int(std::lround(kCanvasHeight * scale));
  HeadlessTarget software;
  GlTarget gl;
  // Both targets are constructed, but only the chosen one is initialised. Key frames are saved
  // through this reference.
  const tarn_examples::PixelTarget& target = options.gl ? static_cast<const tarn_examples::PixelTarget&>(gl) : software;
  if (options.gl ? !gl.init(width, height, options.font, stderr) : !software.init(width, height)) {
    std::fprintf(stderr, "showcase: cannot create the %s target: %s\n", options.gl ? "OpenGL" : "software",
                 SDL_GetError());
    return 1;
  }
  ShowcaseHost host;
  // Input starts at density 1 with the output's own size; scaleTo later overwrites that size when
  // the run is scaled.
  const auto input = sdl2::SdlInput::initWithDensity(1.0, 1.0, width, height);
  if (options.gl ? !host.initGl(&gl, input, stdout) : !host.init(software.renderer(), input, options.font, stdout)) {
    return 1;
  }
  if (scaled) host.scaleTo(Vec2{double(width), double(height)}, options.scale);
  ScriptedSession session;
  // Must follow host init, because the session reads element positions from the screen's layout.
  session.init(host.screen());

  int written = 0;
  const char* key_frame = nullptr;
  while (session.step(host, &key_frame)) {
    // Frames without a name are only stepped; nothing is written for them.
    if (key_frame == nullptr) continue;
    const std::string path = (std::filesystem::path(options.out) / (std::string(key_frame) + ".png")).string();
    // Passes the pointer in output pixels, which differ from canvas pixels when the run is scaled.
    if (!target.savePng(path.c_str(), session.devicePointer(host))) {
      std::fprintf(stderr, "showcase: cannot write %s\n", path.c_str());
      return 1;
    }
    if (options.gl) {
      std::printf("[frame %4llu] screenshot    %s (%zu draw calls)\n",
                  static_cast<unsigned long long>(host.screen().frame()), path.c_str(), gl.batchCount());
    } else {
      std::printf("[frame %4llu] screenshot    %s\n", static_cast<unsigned long long>(host.screen().frame()),
                  path.c_str());
    }
    ++written;
  }
  // Frames painted incompletely fail the run only after every key frame has been written.
  if (host.droppedPaints() != 0) {
    std::fprintf(stderr, "showcase: %llu frames painted incompletely (out of memory)\n",
                 static_cast<unsigned long long>(host.droppedPaints()));
    return 1;
  }
  host.shutdown();
  // If the absolute path cannot be resolved, the message falls back to the path as given.
  const std::filesystem::path absolute = std::filesystem::absolute(options.out, error);
  std::printf("%d screenshots in %s\n", written, error ? options.out : absolute.string().c_str());
  return 0;
}

int runWindow(const Options& options) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "showcase: SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("tarn_ui showcase", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(kCanvasWidth),
                       int(kCanvasHeight), SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
  // Tries an accelerated renderer with vsync first, then SDL's software renderer. Only when both
  // fail does the window close again.
  const Uint32 accelerated = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
  SDL_Renderer* renderer = window == nullptr ? nullptr : SDL_CreateRenderer(window, -1, accelerated);
  if (window != nullptr && renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) {
    std::fprintf(stderr, "showcase: cannot open a window: %s\n", SDL_GetError());
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) == 0) std::printf("renderer: %s\n", info.name);
  int status = 0;
  {
    ShowcaseHost host;
    if (host.init(renderer, sdl2::SdlInput::init(window, renderer), options.font, stdout)) {
      // Rereads the output size in pixels, which may differ from the window size on high-DPI
      // screens, and stretches the canvas viewport over it. It runs once at start and again on
      // each size change.
      const auto fitViewport = [&] {
        host.input().updateDensity(window, renderer);
        host.screen().ui().canvas().viewport =
            Rect::fromSize(0, 0, host.input().output_width, host.input().output_height);
      };
      fitViewport();
      std::array<SDL_Event, 64> events{};
      Uint64 last = SDL_GetPerformanceCounter();
      bool running = true;
      while (running) {
        std::size_t count = 0;
        SDL_Event e;
        // Events beyond the array's room stay in SDL's queue for the next frame: none is lost.
        while (count < events.size() && SDL_PollEvent(&e) != 0) {
          if (e.type == SDL_QUIT) running = false;
          // Escape closes the dialog when one is open, and quits otherwise.
          if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE && host.screen().ui().overlayCount() == 0) {
            running = false;
          }
          if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) fitViewport();
          events[count++] = e;
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        // The step is capped at 0.1 s. After a 2 s stall, for example, the screen advances 0.1 s,
        // not 2 s.
        const double dt = double(now - last) / double(SDL_GetPerformanceFrequency());
        last = now;
        host.frame(std::span<const SDL_Event>{events.data(), count}, dt < 0.1 ? dt : 0.1);
      }
    } else {
      status = 1;
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // An option that needs a value matches only when one follows it. Otherwise it falls through to
  // usage.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--window") == 0) {
      options.window = true;
    } else if (std::strcmp(arg, "--renderer") == 0 && i + 1 < argc) {
      const char* name = argv[++i];
      if (std::strcmp(name, "gl") != 0 && std::strcmp(name, "sdl") != 0) return usage(argv[0]);
      options.gl = std::strcmp(name, "gl") == 0;
    } else if (std::strcmp(arg, "--out") == 0 && i + 1 < argc) {
      options.out = argv[++i];
    } else if (std::strcmp(arg, "--font") == 0 && i + 1 < argc) {
      options.font = argv[++i];
    } else if (std::strcmp(arg, "--scale") == 0 && i + 1 < argc) {
      options.scale = std::strtod(argv[++i], nullptr);
      // The negated test also rejects NaN. Text that is not a number parses as 0 and is rejected
      // too.
      if (!(options.scale > 0.0 && options.scale <= 16.0)) return usage(argv[0]);
    } else if (std::strcmp(arg, "--size") == 0 && i + 1 < argc) {
      // Both numbers must parse from the form WxH, and each must lie between 1 and 16384.
      if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
          options.height <= 0 || options.width > 16384 || options.height > 16384) {
        return usage(argv[0]);
      }
    } else {
      return usage(argv[0]);
    }
  }
  // The window mode uses only the font; the renderer, out, scale and size options are left unread
  // there.
  return options.window ? runWindow(options) : runHeadless(options);
}
