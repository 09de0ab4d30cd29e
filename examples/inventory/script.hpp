// script: the sessions the inventory plays without a display, as SDL_Events through the SDL input
// backend (tarn_examples::ScriptPlayer). Key frames are named after what they show.
//  - pointer: a slot's tip, a slot chosen, the Options tab, Fullscreen, Quality set to High, a
//    name typed into the field, an input method composing, Apply's dialog (a press outside it
//    does nothing) and Yes.
//  - keys: Tab into the grid, the arrows and Enter choose a slot (its tip shows), Ctrl+Tab to
//    Options, Tab to Apply, Enter opens the dialog, Tab stays inside, Escape closes it.
//  - gamepad: the d-pad and A choose a slot, the right shoulder shows Options, the d-pad and A
//    open the dialog and back closes it.
#pragma once

#include <script_player.hpp>

#include "host.hpp"

namespace inventory {

enum class Session { pointer, keys, gamepad };
inline constexpr Session kSessions[] = {Session::pointer, Session::keys, Session::gamepad};

// The session's steps, aimed at the screen's current layout (after the host's init).
tarn_examples::ScriptPlayer script(Session session, const InventoryScreen& screen) noexcept;

}  // namespace inventory
