// Feature grid and match list builders.
#include "cpukernels/FeatureGrid.h"

#include <stdint.h>

#include <memory>
#include <new>

#include "cpukernels/CpuNumeric.h"

namespace {

// The element count of a rows x cols product, or -1 when it is negative or does not fit an
// int (the product is formed wide so it cannot overflow).
int64_t elementCount(int a, int b) {
  const int64_t n = static_cast<int64_t>(a) * b;
  return (n < 0 || n > INT32_MAX) ? -1 : n;
}

}  // namespace

int FeatureGridBuilder::build(FeatureGrid* grid, int width, int height, int rows, int cols) {
  if (grid == nullptr) return -1;
  const int64_t count = elementCount(rows, cols);
  if (count < 0) return -1;
  grid->rows = rows;
  grid->cols = cols;
  grid->cells.resize(static_cast<size_t>(count));
  if (rows < 1 || cols < 1) return 0;
  const float cellW = static_cast<float>(width) / static_cast<float>(cols);
  const float cellH = static_cast<float>(height) / static_cast<float>(rows);
  for (int i = 0; i < rows; ++i) {
    const int y = cpukernels::saturateToInt(cellH * static_cast<float>(i));
    const int bottom = cpukernels::saturateToInt(cellH * static_cast<float>(i + 1));
    for (int j = 0; j < cols; ++j) {
      FeatureGridPoint& cell = grid->cells[static_cast<size_t>(i) * cols + j];
      cell.x = cpukernels::saturateToInt(cellW * static_cast<float>(j));
      cell.width = cpukernels::saturateToInt(cellW * static_cast<float>(j + 1)) - cell.x;
      cell.y = y;
      cell.height = bottom - y;
    }
  }
  return 0;
}

int FeatureMatchesBuilder::build(FeatureMatches* matches, int countA, int countB) {
  if (matches == nullptr) return -1;
  const int64_t count = elementCount(countA, countB);
  if (count < 0) return -1;
  matches->matches.resize(static_cast<size_t>(count));
  for (FeatureMatch& m : matches->matches) {
    // Back to the constructed state, holder counts included.
    std::destroy_at(&m);
    ::new (static_cast<void*>(&m)) FeatureMatch();
  }
  return 0;
}
