// inventory: a game's inventory and options screen made with tarn_ui, drawn by its SDL2 backends.
//
//   inventory [--out DIR] [--font FILE] [--size WxH]
//
// Plays the pointer, keyboard and gamepad sessions on SDL's software renderer (no display
// needed), prints one line per hook call and writes the key frames as PNGs to DIR/WxH (default
// DIR ./inventory-out). The screen is laid out at 1280 x 720 and drawn, scaled to fit, at each
// size: 1280x720, 1920x1080 and a letterboxed 1280x800 unless --size names one.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host.hpp"
#include "script.hpp"

namespace {

using namespace inventory;

struct Size {
  int width;
  int height;
};

// Plays every session at one size, into out/WxH. False on failure.
bool playAt(Size size, const char* out, const char* font, int* written) {
  const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
  const std::filesystem::path dir = std::filesystem::path(out) / name;
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "inventory: cannot create %s: %s\n", dir.string().c_str(), error.message().c_str());
    return false;
  }
  for (const Session session : kSessions) {
    InventoryHost host;
    if (!host.init(size.width, size.height, font, stdout)) return false;
    std::printf("-- %s session at %s\n", session == Session::pointer ? "pointer" : session == Session::keys ? "keys" : "gamepad",
                name.c_str());
    tarn_examples::ScriptPlayer player = script(session, host.screen());
    tarn_examples::ScriptFrame frame;
    while (player.next(host.screen().screen, &frame)) {
      host.frame(frame.events(), tarn_examples::kFrameSeconds, frame.key_frame != nullptr);
      if (frame.key_frame == nullptr) continue;
      const std::string path = (dir / (std::string(frame.key_frame) + ".png")).string();
      const std::optional<Vec2> pointer = session == Session::pointer
                                              ? std::optional<Vec2>(player.devicePointer(host.screen().screen))
                                              : std::nullopt;
      if (!host.target().savePng(path.c_str(), pointer)) {
        std::fprintf(stderr, "inventory: cannot write %s\n", path.c_str());
        return false;
      }
      ++*written;
    }
    if (host.frames().paintFailures() != 0) {
      std::fprintf(stderr, "inventory: frames ran out of memory while painting\n");
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = "inventory-out";
  const char* font = kDefaultFont;
  std::vector<Size> sizes{{1280, 720}, {1920, 1080}, {1280, 800}};
  for (int i = 1; i < argc; ++i) {
    Size size{};
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--font") == 0 && i + 1 < argc) {
      font = argv[++i];
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
               std::sscanf(argv[++i], "%dx%d", &size.width, &size.height) == 2 && size.width > 0 &&
               size.height > 0 && size.width <= 8192 && size.height <= 8192) {
      sizes = {size};
    } else {
      std::fprintf(stderr, "usage: %s [--out DIR] [--font FILE] [--size WxH]\n", argv[0]);
      return 2;
    }
  }
  int written = 0;
  for (const Size size : sizes) {
    if (!playAt(size, out, font, &written)) return 1;
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(out, error);
  std::printf("%d key frames in %s\n", written, error ? out : absolute.string().c_str());
  return 0;
}
