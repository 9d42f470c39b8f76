// The screens and the overlays over them, one unit each. Every unit answers
// the same few questions: whether it is open, what B, X and a click do while
// it takes them, what it draws, and (where it has any) what held buttons and
// keys do. press_order.h declares which unit takes which press first.
//
// A unit is a set of free functions over the App rather than an object with
// virtual calls: the order table holds plain function pointers, so it can be
// a constexpr table checked at compile time like the layout's, and a pass
// takes nothing from the heap to route a press.
#pragma once

#include "app/app.h"
#include "app/filename_keyboard.h"
#include "app/grid_screen.h"
#include "app/help_screen.h"
#include "app/menu_panel.h"
#include "app/open_lines.h"

namespace quorvel {

// Whatever is asked: the last unit of each order takes the press.
inline bool always(const App&) { return true; }

}  // namespace quorvel
