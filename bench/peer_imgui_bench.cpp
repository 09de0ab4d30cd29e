// The peer: Dear ImGui 1.86 (Debian's libimgui-dev) drawing the frame our screen layer will draw,
// so the two can be read side by side. Nothing here is used by the library.
//
// One frame, timed from the pointer input to the draw data:
//   1. the pointer input for the frame (see kFrameInput below),
//   2. ImGui::NewFrame,
//   3. a full-screen window holding a child window with a scroll region, listing 1,000 widgets:
//      labels, buttons and sliders in turn, each under its own id,
//   4. ImGui::Render, and the draw data's vertex and index counts are read.
// The display is 1920 x 1080; the default font's atlas is built once before timing (one call of
// GetTexDataAsRGBA32); no backend is attached, so nothing is uploaded or drawn.
//
// Counters: allocs_per_frame counts calls of ImGui's allocator (SetAllocatorFunctions) in the timed
// frames, after warm-up frames; first_frame_allocs the same for the first frame; vertices is the
// draw data's TotalVtxCount, indices its TotalIdxCount, batches its draw commands; clicks_per_frame the clicks the
// buttons reported, proving that the pointer events landed.
//
// The Scrolling rows turn the mouse wheel one notch over the list every frame instead (down, then
// back up on the next frame), the pointer resting there: BM_ImguiFrameScrolling submits every
// widget, BM_ImguiFrameScrollingClipper only those ImGuiListClipper finds in view (the rows are
// given one height, text aligned to the frame padding, as the clipper requires).
//
// Without libimgui-dev at configure the benchmark still builds, and the peer's row reads as missing.
#include <benchmark/benchmark.h>

#ifdef TARN_UI_BENCH_HAVE_IMGUI

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWidgets = 1000;
constexpr float kDisplayWidth = 1920.0f;
constexpr float kDisplayHeight = 1080.0f;
// The widget the pointer clicks: the first button, visible at the top of the list.
constexpr int kTargetWidget = 1;

// Calls into ImGui's allocator; the allocator's user data points here.
struct AllocationCount {
  std::uint64_t allocations = 0;
};

void* countingAlloc(std::size_t size, void* user_data) {
  ++static_cast<AllocationCount*>(user_data)->allocations;
  return std::malloc(size);
}
void countingFree(void* ptr, void* /*user_data*/) { std::free(ptr); }
void* plainAlloc(std::size_t size, void* /*user_data*/) { return std::malloc(size); }
void plainFree(void* ptr, void* /*user_data*/) { std::free(ptr); }

// A context with its font atlas built, the list's labels formatted and its slider values; the
// allocator counts into `count` for the context's whole life.
class ImguiPeer {
 public:
  ImguiPeer() {
    ImGui::SetAllocatorFunctions(countingAlloc, countingFree, &count);
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(kDisplayWidth, kDisplayHeight);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    for (int i = 0; i < kWidgets; ++i) {
      static constexpr std::array<const char*, 3> kFormats = {"Label %d", "Button %d", "Slider %d"};
      std::snprintf(labels_[static_cast<std::size_t>(i)].data(), kLabelBytes, kFormats[static_cast<std::size_t>(i % 3)],
                    i);
      values_[static_cast<std::size_t>(i)] = static_cast<float>(i % 100) / 100.0f;
    }
  }
  ImguiPeer(const ImguiPeer&) = delete;
  ImguiPeer& operator=(const ImguiPeer&) = delete;
  ~ImguiPeer() {
    ImGui::DestroyContext(context_);
    ImGui::SetAllocatorFunctions(plainAlloc, plainFree, nullptr);
  }

  // Dear ImGui 1.86 samples the pointer once per frame (MousePos, MouseDown): it has no event
  // queue (AddMousePosEvent and AddMouseButtonEvent came with 1.87), so a press and a release fed
  // in the same frame would cancel out unseen. The nearest it can take of "a move, a press and a
  // release over a button" is one move every frame, over the button, with the button pressed on
  // even frames and released on odd ones: a click completes every second frame.
  // With `wheel`, the pointer rests over the list and the wheel turns one notch instead; with
  // `clipper`, only the rows in view are submitted.
  void frame(std::uint64_t index, bool wheel = false, bool clipper = false) {
    ImGuiIO& io = ImGui::GetIO();
    if (wheel) {
      io.MousePos = ImVec2(kDisplayWidth / 2.0f, kDisplayHeight / 2.0f);
      io.MouseDown[0] = false;
      io.MouseWheel = (index & 1U) == 0 ? -1.0f : 1.0f;
    } else {
      const float wiggle = (index & 1U) != 0 ? 1.0f : 0.0f;
      io.MousePos = ImVec2(target_.x + wiggle, target_.y);
      io.MouseDown[0] = (index & 1U) == 0;
    }

    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(kDisplayWidth, kDisplayHeight));
    ImGui::Begin("Settings", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::BeginChild("list", ImVec2(0.0f, 0.0f), true);
    if (clipper) {
      ImGuiListClipper rows;
      rows.Begin(kWidgets);
      while (rows.Step()) {
        for (int i = rows.DisplayStart; i < rows.DisplayEnd; ++i) widget(i, true);
      }
    } else {
      for (int i = 0; i < kWidgets; ++i) widget(i);
    }
    ImGui::EndChild();
    ImGui::End();
    ImGui::Render();
    const ImDrawData* data = ImGui::GetDrawData();
    vertices = data->TotalVtxCount;
    indices = data->TotalIdxCount;
    batches = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) batches += data->CmdLists[i]->CmdBuffer.Size;
  }

  AllocationCount count;
  int vertices = 0;
  int indices = 0;
  int batches = 0;
  std::uint64_t clicks = 0;

 private:
  static constexpr std::size_t kLabelBytes = 16;

  void widget(int i, bool uniform = false) {
    const auto slot = static_cast<std::size_t>(i);
    const char* label = labels_[slot].data();
    ImGui::PushID(i);
    switch (i % 3) {
      case 0:
        if (uniform) ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label);
        break;
      case 1:
        if (ImGui::Button(label)) ++clicks;
        break;
      default: ImGui::SliderFloat(label, &values_[slot], 0.0f, 1.0f); break;
    }
    if (i == kTargetWidget) {
      const ImVec2 min = ImGui::GetItemRectMin();
      const ImVec2 max = ImGui::GetItemRectMax();
      target_ = ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    }
    ImGui::PopID();
  }

  ImGuiContext* context_ = nullptr;
  std::array<std::array<char, kLabelBytes>, kWidgets> labels_{};
  std::array<float, kWidgets> values_{};
  // Where the pointer goes: the target button's centre, as laid out by the frame before.
  ImVec2 target_{-1.0f, -1.0f};
};

void BM_ImguiFrame(benchmark::State& state) {
  ImguiPeer peer;
  std::uint64_t index = 0;
  const std::uint64_t before_first = peer.count.allocations;
  peer.frame(index++);
  const std::uint64_t first_frame = peer.count.allocations - before_first;
  // Warm-up: the first frames size ImGui's buffers (and find the target button); the steady state
  // is what a game pays every frame.
  for (int i = 0; i < 10; ++i) peer.frame(index++);
  const std::uint64_t before = peer.count.allocations;
  const std::uint64_t clicks_before = peer.clicks;
  for (auto _ : state) {
    peer.frame(index++);
    benchmark::DoNotOptimize(peer.vertices);
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] = static_cast<double>(peer.count.allocations - before) / frames;
  state.counters["first_frame_allocs"] = static_cast<double>(first_frame);
  state.counters["vertices"] = static_cast<double>(peer.vertices);
  state.counters["indices"] = static_cast<double>(peer.indices);
  state.counters["batches"] = static_cast<double>(peer.batches);
  state.counters["clicks_per_frame"] = static_cast<double>(peer.clicks - clicks_before) / frames;
  state.SetLabel("Dear ImGui " IMGUI_VERSION);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void runScrolling(benchmark::State& state, bool clipper) {
  ImguiPeer peer;
  std::uint64_t index = 0;
  for (int i = 0; i < 11; ++i) peer.frame(index++, true, clipper);
  const std::uint64_t before = peer.count.allocations;
  for (auto _ : state) {
    peer.frame(index++, true, clipper);
    benchmark::DoNotOptimize(peer.vertices);
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] = static_cast<double>(peer.count.allocations - before) / frames;
  state.counters["vertices"] = static_cast<double>(peer.vertices);
  state.counters["batches"] = static_cast<double>(peer.batches);
  state.SetLabel("Dear ImGui " IMGUI_VERSION);
}

void BM_ImguiFrameScrolling(benchmark::State& state) { runScrolling(state, false); }
void BM_ImguiFrameScrollingClipper(benchmark::State& state) { runScrolling(state, true); }

}  // namespace

BENCHMARK(BM_ImguiFrame);
BENCHMARK(BM_ImguiFrameScrolling);
BENCHMARK(BM_ImguiFrameScrollingClipper);

#else

namespace {

// Stands in the peer's place so the comparison shows the peer as missing rather than dropping it.
void BM_ImguiFrameMissing(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.SetLabel("missing: libimgui-dev was not found at configure (bash scripts/install-deps.sh)");
}

}  // namespace

BENCHMARK(BM_ImguiFrameMissing)->Iterations(1);

#endif
