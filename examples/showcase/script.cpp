#include "script.hpp"

namespace showcase {

using tarn_examples::centre;

void ScriptedSession::init(SettingsScreen& screen) noexcept {
  screen.ui().layout();
  *this = ScriptedSession{};
  tarn_examples::ScriptPlayer& s = script_;

  const SettingsElements& e = screen.elements();
  const Vec2 apply = centre(screen.rectOf(e.apply));
  const Vec2 reset = centre(screen.rectOf(e.reset));
  const Vec2 confirm_yes = centre(screen.rectOf(e.confirm_yes));
  const Vec2 subtitles = centre(screen.rectOf(e.subtitles));
  const Rect quality = screen.rectOf(e.quality);
  // The list opens under the button, an item every 28 units.
  const auto quality_item = [&](int i) {
    return Vec2{(quality.left + quality.right) / 2.0, quality.bottom + 14.0 + 28.0 * i};
  };
  const Vec2 locked = centre(screen.rectOf(e.locked));
  const Rect track = screen.rectOf(e.track);
  const Vec2 handle = centre(screen.rectOf(e.handle));
  const Rect list = screen.rectOf(e.list);
  const Vec2 list_grip{(list.left + list.right) / 2.0, list.bottom - 30.0};
  const Vec2 list_middle = centre(list);

  s.wait(2, "01-idle");
  s.moveTo(apply, 12);
  s.wait(4, "02-hover-apply");
  s.press();
  s.wait(4, "03-press-apply");
  s.release();
  s.wait(7, "04-toast-fading-in");
  s.wait(16, "05-toast-shown");
  s.moveTo(handle, 10);
  s.press();
  s.moveTo(Vec2{track.left + 0.85 * track.width(), handle.y}, 16, "06-slider-drag");
  s.release();
  s.moveTo(locked, 12);
  s.wait(4, "07-hover-locked");
  s.moveTo(list_grip, 10);
  s.press();
  // 400 pixels: not a whole number of rows, so a row straddles the box's top edge.
  s.moveTo(Vec2{list_grip.x, list_grip.y - 400.0}, 24, "08-list-drag");
  // Held still for more than ScrollBox::kMomentumHoldLimit: the release does not coast.
  s.wait(8);
  s.release();
  s.wait(4, "09-list-settled");
  s.wait(9, "10-toast-fading-out");
  s.wait(30);
  // A flick: 30 pixels a frame up to the release, which follows at once, so the list coasts
  // (0.6 s, slowing evenly) and comes to rest further down the content.
  s.moveTo(list_middle, 10);
  s.press();
  s.moveBy(Vec2{0, -120}, 4);
  s.release();
  s.wait(6, "11-list-coasting");
  s.wait(40, "12-list-coasted");
  // The thumb, wherever the flick left it: pressed at its centre and dragged up.
  s.moveTo(screen.elements().thumb, 10);
  s.press();
  s.moveBy(Vec2{0, -50}, 12, "13-thumb-drag");
  s.release();
  // A press on the track below the thumb moves the list one page down.
  s.moveTo(screen.elements().thumb, 6, nullptr, Vec2{0, 70});
  s.press();
  s.release();
  s.wait(4, "14-bar-paged");
  // Off the bar and idle: a second later the bar fades out, in half a second.
  s.moveTo(list_middle, 8);
  s.wait(100, "15-bar-faded");
  s.moveTo(reset, 10);
  s.press();
  s.wait(2);
  s.release();
  // Reset asks first: the dialog's own Reset confirms.
  s.wait(4);
  s.moveTo(confirm_yes, 10);
  s.press();
  s.release();
  s.wait(4, "16-after-reset");
  // The keyboard. The click left the focus on Reset, not shown; Tab moves it to the next widget in
  // tab order (Locked is disabled: the slider) and shows it. The arrows step the slider, Down goes
  // on into the list and then scrolls it, Shift+Tab goes back to Apply and Enter clicks it.
  s.key(SDLK_TAB);
  s.wait(4, "17-tab-to-slider");
  s.key(SDLK_RIGHT, 3);
  s.wait(4, "18-slider-keys");
  s.key(SDLK_DOWN);
  s.wait(4, "19-focus-list");
  s.key(SDLK_DOWN, 2);
  s.wait(4, "20-list-keys");
  s.key(SDLK_TAB, 3, KMOD_LSHIFT);
  s.wait(4, "21-focus-apply");
  s.key(SDLK_RETURN);
  s.wait(8, "22-enter-apply");
  // Tab to Reset and Enter: the dialog opens over the dimmed screen, focus on Cancel; Escape
  // closes it unchanged and gives the focus back to Reset.
  s.key(SDLK_TAB);
  s.key(SDLK_RETURN);
  s.wait(4, "23-confirm-open");
  s.key(SDLK_ESCAPE);
  s.wait(4, "24-confirm-escaped");
  // The controls beside the title: the pointer checks Subtitles, opens Quality and chooses Low,
  // then rests on Reset until its tip shows; Enter opens Quality again (focus is back on its
  // button), Down and Enter choose Medium.
  s.moveTo(subtitles, 10);
  s.press();
  s.release();
  s.wait(4, "25-subtitles-checked");
  s.moveTo(centre(quality), 10);
  s.press();
  s.release();
  s.wait(4, "26-quality-open");
  s.moveTo(quality_item(0), 8);
  s.press();
  s.release();
  s.wait(4, "27-quality-chosen");
  s.moveTo(reset, 10);
  s.wait(40, "28-reset-tip");
  s.key(SDLK_RETURN);
  s.key(SDLK_DOWN);
  s.key(SDLK_RETURN);
  s.wait(4, "29-quality-keys");
  // The player's name: Tab goes on from Quality to the field, which takes the typed text; Shift+Left
  // selects the last word; End and an input method's composition, underlined at the caret until it
  // commits; Enter submits.
  s.key(SDLK_TAB);
  s.type("Ada Love");
  s.wait(4, "30-name-typed");
  s.key(SDLK_LEFT, 4, KMOD_LSHIFT);
  s.wait(4, "31-name-selected");
  s.key(SDLK_END);
  s.compose("lace", 4);
  s.wait(4, "32-name-composing");
  s.type("lace");
  s.key(SDLK_RETURN);
  s.wait(4);
}

bool ScriptedSession::step(ShowcaseHost& host, const char** key_frame) noexcept {
  tarn_examples::ScriptFrame frame;
  const bool more = script_.next(host.screen().ui(), &frame);
  if (key_frame != nullptr) *key_frame = frame.key_frame;
  if (!more) return false;
  host.frame(frame.events(), kFrameSeconds, !key_frames_only_ || frame.key_frame != nullptr);
  return true;
}

}  // namespace showcase
