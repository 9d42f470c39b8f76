// The configuration panel's rules (menu_panel.cpp).
#pragma once

#include <cstdint>

namespace quorvel {

struct App;

// A click or B on the panel's rows and boxes.
void menuClick(App& app);
bool menuShown(const App& app);
bool menuB(App& app);
// The volume keys on the selected row of the panel.
void menuVolumeKey(App& app, int32_t delta);

}  // namespace quorvel
