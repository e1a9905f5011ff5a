// Feature grid geometry and the match list builder.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "cpukernels/FeatureGrid.h"

namespace {

// Rect holds a cell's position and size, with member-wise equality so that whole cell lists can be
// compared with ==.
struct Rect {
  int x, y, w, h;
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// rectsOf copies each cell's x, y, width and height in the grid's own cell order, which the
// expected lists below build row by row with the columns inner.
std::vector<Rect> rectsOf(const FeatureGrid& g) {
  std::vector<Rect> r;
  for (const auto& c : g.cells) r.push_back({c.x, c.y, c.width, c.height});
  return r;
}

TEST(FeatureGrid, CellRectangles) {
  struct Case {
    int width, height, rows, cols;
    std::vector<int> xs, ws, ys, hs;  // per column, per row
  };
  // xs and ws are given per column and ys and hs per row, so every cell in a column shares one x
  // and width; for example, 10 wide in 3 columns gives edges 0, 3, 6 and widths 3, 3, 4, with the
  // last cell taking the remainder.
  const Case cases[] = {
      {10, 10, 3, 3, {0, 3, 6}, {3, 3, 4}, {0, 3, 6}, {3, 3, 4}},
      {8, 5, 1, 2, {0, 4}, {4, 4}, {0}, {5}},
      {7, 9, 4, 1, {0}, {7}, {0, 2, 4, 6}, {2, 2, 2, 3}},
      // The float formula can end the last cell short of the image: 117 / 7 columns
      // truncates to a last right edge of 116.
      {117, 3, 1, 7, {0, 16, 33, 50, 66, 83, 100}, {16, 17, 17, 16, 17, 17, 16}, {0}, {3}},
  };
  for (const Case& c : cases) {
    FeatureGrid grid;
    ASSERT_EQ(0, FeatureGridBuilder::build(&grid, c.width, c.height, c.rows, c.cols));
    EXPECT_EQ(c.rows, grid.rows);
    EXPECT_EQ(c.cols, grid.cols);
    std::vector<Rect> want;
    for (int i = 0; i < c.rows; ++i)
      for (int j = 0; j < c.cols; ++j) want.push_back({c.xs[j], c.ys[i], c.ws[j], c.hs[i]});
    EXPECT_TRUE(want == rectsOf(grid)) << c.width << "x" << c.height;
  }
}

// A 3 x 3 grid gives cell i a list of i + 1 points, then a 2 x 2 rebuild must keep the first four
// cells' point lists while recomputing their rectangles: 10 x 4 in 2 x 2 gives cells of 5 x 2.
TEST(FeatureGrid, RebuildKeepsTheRemainingCellsPoints) {
  FeatureGrid grid;
  ASSERT_EQ(0, FeatureGridBuilder::build(&grid, 9, 9, 3, 3));
  for (size_t i = 0; i < grid.cells.size(); ++i) grid.cells[i].points.resize(i + 1);
  ASSERT_EQ(0, FeatureGridBuilder::build(&grid, 10, 4, 2, 2));
  ASSERT_EQ(4u, grid.cells.size());
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(i + 1, grid.cells[i].points.size());
  EXPECT_TRUE((std::vector<Rect>{{0, 0, 5, 2}, {5, 0, 5, 2}, {0, 2, 5, 2}, {5, 2, 5, 2}}) ==
              rectsOf(grid));
}

TEST(FeatureGrid, EmptyAndInvalidGrids) {
  FeatureGrid grid;
  ASSERT_EQ(0, FeatureGridBuilder::build(&grid, 10, 10, 2, 2));
  // Zero rows is accepted: it clears the cells but still records rows 0 and cols 5.
  EXPECT_EQ(0, FeatureGridBuilder::build(&grid, 10, 10, 0, 5));
  EXPECT_TRUE(grid.cells.empty());
  EXPECT_EQ(0, grid.rows);
  EXPECT_EQ(5, grid.cols);
  EXPECT_EQ(-1, FeatureGridBuilder::build(nullptr, 10, 10, 2, 2));
  // A negative or oversized cell count changes nothing.
  ASSERT_EQ(0, FeatureGridBuilder::build(&grid, 10, 10, 2, 2));
  EXPECT_EQ(-1, FeatureGridBuilder::build(&grid, 10, 10, -1, 2));
  EXPECT_EQ(-1, FeatureGridBuilder::build(&grid, 10, 10, 65536, 65536));
  EXPECT_EQ(2, grid.rows);
  EXPECT_EQ(4u, grid.cells.size());
}

// The list holds rows times columns entries, so 2 x 3 gives 6, and a rebuild resets every kept
// entry to flag 255, score 1e10, zero points and mCount 0.
TEST(FeatureMatches, BuildSizesAndResets) {
  FeatureMatches list;
  ASSERT_EQ(0, FeatureMatchesBuilder::build(&list, 2, 3));
  ASSERT_EQ(6u, list.matches.size());
  list.matches[1].flag = 1;
  list.matches[1].score = 0.5f;
  list.matches[1].point0.x = 3.0f;
  list.matches[1].point1.y = 4.0f;
  list.matches[1].mCount = 2;
  ASSERT_EQ(0, FeatureMatchesBuilder::build(&list, 1, 2));
  ASSERT_EQ(2u, list.matches.size());
  for (const FeatureMatch& m : list.matches) {
    EXPECT_EQ(255, m.flag);
    EXPECT_EQ(1e10f, m.score);
    EXPECT_EQ(0.0f, m.point0.x);
    EXPECT_EQ(0.0f, m.point1.y);
    EXPECT_EQ(0, m.mCount);
  }
  // A zero count is accepted and empties the list.
  EXPECT_EQ(0, FeatureMatchesBuilder::build(&list, 4, 0));
  EXPECT_TRUE(list.matches.empty());
  ASSERT_EQ(0, FeatureMatchesBuilder::build(&list, 1, 1));
  // A null list, a negative count, or a product that overflows int (INT_MAX x 2) returns -1 and
  // leaves the one-entry list from the previous build unchanged.
  EXPECT_EQ(-1, FeatureMatchesBuilder::build(nullptr, 1, 1));
  EXPECT_EQ(-1, FeatureMatchesBuilder::build(&list, -2, 3));
  EXPECT_EQ(-1, FeatureMatchesBuilder::build(&list, INT_MAX, 2));
  EXPECT_EQ(1u, list.matches.size());
}

}  // namespace
