// Prints the centre of every clickable control, one instance a line:
// "NAME COLUMN ROW X Y". The end-to-end script clicks these points, so it
// follows the layout table instead of keeping coordinates of its own.
#include <cstdio>

#include "ui/layout.h"

int main() {
  using namespace quorvel;
  for (const Control& c : CONTROLS) {
    if (c.clickable.x1 < c.clickable.x0) continue;  // shows only
    for (int row = 0; row < c.rows; ++row) {
      for (int column = 0; column < c.columns; ++column) {
        const Area a = clickArea(c.id, column, row);
        std::printf("%s %d %d %d %d\n", c.name, column, row, a.centreX(), a.centreY());
      }
    }
  }
  return 0;
}
