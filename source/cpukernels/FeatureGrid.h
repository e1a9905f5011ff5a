// Feature grids and matches: a regular grid of image cells, each able to hold a list of
// feature points, and a list of point-to-point matches, with builders that size and
// initialise them. Plain data holders.
#pragma once

#include <stdint.h>

#include <vector>

#include "frameworks/core/SmartPointer.h"

template <typename T>
class Point : public Object {
 public:
  Point() = default;
  Point(T px, T py) : x(px), y(py) {}

  T x = 0;
  T y = 0;
};

// One feature point of a cell. Nothing in the library fills it yet.
class FeaturePoint : public Object {
 public:
  FeaturePoint() = default;
  ~FeaturePoint() override = default;

  int32_t x = 0;
  int32_t y = 0;
  int32_t response = 0;
  uint8_t level = 0;
};

// One grid cell: its rectangle in pixels and its points.
class FeatureGridPoint : public Object {
 public:
  FeatureGridPoint() = default;
  ~FeatureGridPoint() override = default;

  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<FeaturePoint> points;
};

// Cells stored row by row: cell (i, j) at index i * cols + j.
class FeatureGrid : public Object {
 public:
  FeatureGrid() = default;
  ~FeatureGrid() override = default;

  int rows = 0;
  int cols = 0;
  std::vector<FeatureGridPoint> cells;
};

class FeatureMatch : public Object {
 public:
  FeatureMatch() = default;
  ~FeatureMatch() override = default;

  uint8_t flag = 255;  // 255: not matched
  Point<float> point0;
  Point<float> point1;
  float score = 1e10f;
};

class FeatureMatches : public Object {
 public:
  FeatureMatches() = default;
  ~FeatureMatches() override = default;

  std::vector<FeatureMatch> matches;
};

class FeatureGridBuilder : public Object {
 public:
  // Sizes the grid to rows x cols cells (cells that remain keep their points) and gives
  // cell (i, j) the rectangle x = trunc(cellW * j), width = trunc(cellW * (j + 1)) - x,
  // likewise y and height, with cellW = width / cols and cellH = height / rows in float.
  // The rounding can end the last column or row a pixel short of the image.
  // Returns -1 for a null grid or a negative or oversized cell count (nothing changed),
  // else 0.
  static int build(FeatureGrid* grid, int width, int height, int rows, int cols);
};

class FeatureMatchesBuilder : public Object {
 public:
  // Sizes the list to countA x countB matches and resets every one to its constructed
  // state. Returns -1 for a null list or a negative or oversized count (nothing changed),
  // else 0.
  static int build(FeatureMatches* matches, int countA, int countB);
};
