// tarn_ui: retained-mode 2D interface building blocks for a game engine's host loop.
// Include this for everything, or the module headers one by one.
#pragma once

#include "tarn_ui_canvas.hpp"
#include "tarn_ui_control_dropdown.hpp"
#include "tarn_ui_control_radio.hpp"
#include "tarn_ui_control_tabs.hpp"
#include "tarn_ui_control_text_field.hpp"
#include "tarn_ui_control_toggle.hpp"
#include "tarn_ui_control_tooltip.hpp"
#include "tarn_ui_draw.hpp"
#include "tarn_ui_incremental.hpp"
#include "tarn_ui_interactable.hpp"
#include "tarn_ui_layout_stack.hpp"
#include "tarn_ui_navigation.hpp"
#include "tarn_ui_painter.hpp"
#include "tarn_ui_result.hpp"
#include "tarn_ui_scaling.hpp"
#include "tarn_ui_screen.hpp"
#include "tarn_ui_scroll.hpp"
#include "tarn_ui_tessellate.hpp"
#include "tarn_ui_text.hpp"
#include "tarn_ui_transform.hpp"
