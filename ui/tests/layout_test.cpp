// The layout table: what a player clicks lines up with what is drawn.
#include <gtest/gtest.h>

#include <set>

#include "ui/layout.h"

namespace quorvel {
namespace {

// A drawn box is clickable over its own pixels plus the column to its right
// and the row below it. The controls named here have areas of their own, each
// explained where the table lists it.
TEST(Layout, ClickableAreasCoverTheirBoxesAndOnePixelPast) {
  const std::set<ControlId> ownAreas = {ControlId::StepTools,   ControlId::SaveConfiguration,
                                        ControlId::VolumeLevel, ControlId::LeftLevel,
                                        ControlId::RightLevel,  ControlId::LastLoaded};
  for (const Control& c : CONTROLS) {
    if (c.drawn.w == 0 || c.clickable.x1 < c.clickable.x0 || ownAreas.count(c.id)) continue;
    for (int row = 0; row < c.rows; ++row) {
      for (int column = 0; column < c.columns; ++column) {
        const Rect r = drawnRect(c.id, column, row);
        const Area a = clickArea(c.id, column, row);
        EXPECT_EQ(a.x0, r.x) << c.name << " " << column << "," << row;
        EXPECT_EQ(a.y0, r.y) << c.name << " " << column << "," << row;
        EXPECT_EQ(a.x1, r.x + r.w) << c.name << " " << column << "," << row;
        EXPECT_EQ(a.y1, r.y + r.h) << c.name << " " << column << "," << row;
      }
    }
  }
}

TEST(Layout, PlayheadMarksTheStepSounding) {
  EXPECT_EQ(playheadX(1), drawnRect(ControlId::BeatMarks, 0).x);
  EXPECT_EQ(playheadX(15), drawnRect(ControlId::BeatMarks, 14).x);
  EXPECT_EQ(playheadX(0), drawnRect(ControlId::BeatMarks, 15).x);
}

}  // namespace
}  // namespace quorvel
