/*
 * Fits sample entries and a folder path to the fixed width of the list box and paints that box.
 * drawBrowserPanel reuses one text buffer, which browserTitleText fills for the title and
 * browserRowText then refills for each visible row. browserTopFor works out the scroll position
 * that the drawing takes as top.
 */
#include "ui/browser_panel.h"

#include <algorithm>
#include <cstring>

#include "song/listing.h"

namespace quorvel {

namespace {

constexpr SDL_Color FOLDER_TEXT = {255, 230, 120, 0};
constexpr int TITLE_Y_INSET = 5;

// Room is counted in characters but copied in bytes, so a UTF-8 letter is not split. The folder's
// slash counts toward the room, and a cut row gives its last place to the mark, so a cut folder
// shows no slash.
void copyCut(std::string_view text, bool folder, PanelText& out) {
  const size_t room = BROWSER_ROW_CHARS;
  const size_t length = textChars(text) + (folder ? 1 : 0);
  size_t n = length > room ? fitChars(text, room - 1) : text.size();
  std::memcpy(out, text.data(), n);
  if (length > room) {
    std::strcpy(out + n, CUT_MARK);
    return;
  }
  if (folder) out[n++] = '/';
  out[n] = '\0';
}

}  // namespace

void browserRowText(std::string_view entry, PanelText& out) {
  copyCut(sampleEntryName(entry), isFolderEntry(entry), out);
}

void browserTitleText(std::string_view directory, PanelText& out) {
  const size_t room = BROWSER_ROW_CHARS;
  const size_t chars = textChars(directory);
  if (chars <= room) {
    copyCut(directory, false, out);
    return;
  }
  const size_t mark = std::strlen(CUT_MARK);
  // Keeps the last room - 1 characters: with room for 30, a path of 35 drops its first 6 and shows
  // the mark plus 29.
  const std::string_view end = directory.substr(fitChars(directory, chars - (room - 1)));
  std::memcpy(out, CUT_MARK, mark);
  std::memcpy(out + mark, end.data(), end.size());
  out[mark + end.size()] = '\0';
}

// With 10 rows, cursor 12 and top 0 give top 3. A list shorter than the box gives 0.
int32_t browserTopFor(int32_t cursor, int32_t top, int32_t count) {
  const int32_t lastTop = std::max(0, count - BROWSER_ROWS);
  if (cursor < top) top = cursor;
  if (cursor >= top + BROWSER_ROWS) top = cursor - BROWSER_ROWS + 1;
  return std::clamp(top, 0, lastTop);
}

void drawBrowserPanel(Screen& screen, SDL_Surface* target, std::string_view directory,
                      const std::vector<std::string>& entries, int32_t cursor, int32_t top) {
  const Rect box = drawnRect(ControlId::BrowserBox);
  screen.drawFramedBoxOn(Screen::makeRect(box.x, box.y, box.w, box.h), 16, 16, 16, 0, 255, 0,
                         target);
  PanelText text;
  browserTitleText(directory, text);
  const Rect firstRow = drawnRect(ControlId::BrowserRows);
  screen.textOn(text, firstRow.x + 2, box.y + TITLE_Y_INSET, target);
  screen.fillRectOn(box.x + 2, firstRow.y - 2, box.w - 4, 1, 0, 160, 0, target);
  const int32_t count = static_cast<int32_t>(entries.size());
  // top must not be negative, because it indexes the entries without a check.
  for (int row = 0; row < BROWSER_ROWS && top + row < count; ++row) {
    const int32_t i = top + row;
    const Rect r = drawnRect(ControlId::BrowserRows, 0, row);
    if (i == cursor) screen.fillRectOn(r.x, r.y, r.w, r.h, 40, 80, 170, target);
    const std::string& entry = entries[static_cast<size_t>(i)];
    browserRowText(entry, text);
    screen.textOn(text, r.x + 2, r.y + 1, target, isFolderEntry(entry) ? FOLDER_TEXT : textColour);
  }
}

}  // namespace quorvel
