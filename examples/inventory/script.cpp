/*
 * Builds each session's steps as a ScriptPlayer: pointer moves to elements and clicks, typed and
 * composed text, keys with modifiers and controller taps, with named waits that mark key frames.
 * The element ids come from the screen passed in, so it must already be laid out, and the player
 * must then run against that same screen. The tests read shots by these frame names and expect the
 * results noted beside each step.
 */
#include "script.hpp"

namespace inventory {

tarn_examples::ScriptPlayer script(Session session, const InventoryScreen& ui) noexcept {
  // The pointer starts at (640, 700) before any move.
  tarn_examples::ScriptPlayer s{Vec2{640, 700}};
  const std::span<const ElementId> tabs = ui.tabs.tabs();
  switch (session) {
    case Session::pointer:
      s.wait(2, "p01-idle");
      s.moveTo(ui.slot_ids[9], 12);
      // The longest wait, after which the tests expect slot 9's tip shown and the slot in its
      // hover fill.
      s.wait(40, "p02-slot-tip");
      s.click();
      s.wait(3, "p03-slot-chosen");
      s.moveTo(tabs[1], 12);
      s.click();
      s.wait(3, "p04-options");
      s.moveTo(ui.fullscreen.element(), 10);
      s.click();
      s.wait(3, "p05-fullscreen-on");
      s.moveTo(ui.quality.button(), 10);
      s.click();
      s.wait(3, "p06-quality-open");
      // The third item of the quality list, the one frame p07 calls High.
      s.moveTo(ui.quality.items()[2], 8);
      s.click();
      s.wait(3, "p07-quality-high");
      s.moveTo(ui.name.element(), 10);
      s.click();
      s.type("Ayla");
      s.wait(3, "p08-name-typed");
      // The composition sits between the two typed parts: the tests expect "Ayla" at p09 and "Ayla
      // Stormborn" once " Stormborn" is typed.
      s.compose("Stormborn", 9);
      s.wait(3, "p09-name-composing");
      s.type(" Stormborn");
      s.moveTo(ui.apply, 10);
      s.click();
      s.wait(3, "p10-confirm-open");
      // A press on the first tab while the dialog is open; the tests expect the dialog still open
      // and the Options tab still shown.
      s.moveTo(tabs[0], 10);
      s.click();
      s.wait(3, "p11-outside-blocked");
      s.moveTo(ui.yes, 10);
      s.click();
      s.wait(3, "p12-applied");
      break;
    case Session::keys:
      s.wait(2, "k01-idle");
      // Three Tabs, after which the tests expect the first slot focused.
      s.key(SDLK_TAB, 3);
      s.wait(3, "k02-focus-first-slot");
      s.key(SDLK_RIGHT, 2);
      s.key(SDLK_DOWN);
      s.key(SDLK_RETURN);
      s.wait(3, "k03-slot-chosen");
      s.key(SDLK_TAB, 1, KMOD_LCTRL);
      s.wait(3, "k04-options");
      s.key(SDLK_TAB, 4);
      s.wait(3, "k05-focus-apply");
      s.key(SDLK_RETURN);
      // With the dialog open, one Tab is expected to move from No to Yes.
      s.key(SDLK_TAB);
      s.wait(3, "k06-confirm-focus-inside");
      s.key(SDLK_ESCAPE);
      s.wait(3, "k07-confirm-escaped");
      break;
    case Session::gamepad:
      s.wait(2, "g01-idle");
      s.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
      s.wait(3, "g02-focus");
      s.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
      s.tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
      s.tap(SDL_CONTROLLER_BUTTON_A);
      s.wait(3, "g03-slot-chosen");
      s.tap(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
      s.wait(3, "g04-options");
      // Four downs, after which the tests expect Apply focused.
      for (int i = 0; i < 4; ++i) s.tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
      s.wait(3, "g05-focus-apply");
      s.tap(SDL_CONTROLLER_BUTTON_A);
      s.wait(3, "g06-confirm-open");
      s.tap(SDL_CONTROLLER_BUTTON_B);
      s.wait(3, "g07-confirm-closed");
      break;
  }
  return s;
}

}  // namespace inventory
