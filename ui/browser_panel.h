// Desktop: the sample browser's list box over the pattern grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/glyphs.h"
#include "ui/layout.h"
#include "ui/screen.h"

namespace quorvel {

// What a row or the title shows, cut to the box: a row keeps the start of a
// name and ends with CUT_MARK when more did not fit; the title keeps the end
// of the path (the folder one is in) and starts with the mark.
// A right-pointing double angle, in the encoding the screen reads.
constexpr const char* CUT_MARK = SCREEN_TEXT == TextEncoding::Utf8 ? "\xC2\xBB" : "\xAF";
// Room for a row of characters of up to four bytes each.
using PanelText = char[4 * BROWSER_ROW_CHARS + 1];
// A folder entry shows its last part with a "/" after it.
void browserRowText(std::string_view entry, PanelText& out);
void browserTitleText(std::string_view directory, PanelText& out);

// The first entry to show so that `cursor` stays in view, moving from `top`
// as little as it can.
int32_t browserTopFor(int32_t cursor, int32_t top, int32_t count);

// Draws the box on `target`: the folder as its title, the entries from `top`
// on, the cursor's row filled.
void drawBrowserPanel(Screen& screen, SDL_Surface* target, std::string_view directory,
                      const std::vector<std::string>& entries, int32_t cursor, int32_t top);

}  // namespace quorvel
