/*
 * Plans which parts of a frame to read again after some of its tiles changed, with every rectangle
 * given as a fraction (0 to 1) of the frame's width and height. make first gathers changed tiles
 * into clusters. It then grows each cluster over the previously recognized lines it comes near, so
 * that no line is cut. After that it joins parts whose padded read rectangles would meet, or whose
 * union wastes little area, and it returns no plan at all when reading would cover most of the
 * frame. merge then keeps the old lines outside every core and takes the new lines centred inside
 * one, while readRects lists the padded rectangles to read.
 */
#include "tovi/text/read_plan.h"

#include <algorithm>
#include <limits>

#include "rect_ops.h"

namespace tovi::text {

namespace {

// Changed tiles up to two tiles apart in both row and column (a 5 x 5 neighbourhood) fall into one
// cluster, so narrow unchanged gaps do not split a region.
constexpr int kClusterReach = 2;
constexpr int kGrowthPasses = 8;
constexpr double kHorizontalReach = 1.5;  // line heights
constexpr double kVerticalReach = 0.3;    // line heights
constexpr double kReadMargin = 32;        // pixels
// When the read rectangles together cover more than this share of the frame, make returns no plan.
constexpr double kWholeFrameAbove = 0.9;
// While more parts than this remain, the cheapest pair keeps joining whatever it costs.
constexpr std::size_t kMostRegions = 8;

// Joins intersecting rectangles until no two intersect.
std::vector<QRectF> merged(std::vector<QRectF> rects) {
  // After each join the scan restarts at 0, because the grown rectangle may now meet one that was
  // already passed. The union goes to the lower index and the higher one is erased, so the lower
  // index stays valid. Rectangles that only touch do not join, by the edge rule of
  // rects::intersects.
  std::size_t i = 0;
  while (i < rects.size()) {
    bool joined = false;
    for (std::size_t j = 0; j < rects.size(); ++j) {
      if (j == i || !rects::intersects(rects[i], rects[j])) continue;
      const std::size_t low = std::min(i, j);
      const std::size_t high = std::max(i, j);
      rects[low] = rects::unite(rects[i], rects[j]);
      rects.erase(rects.begin() + std::ptrdiff_t(high));
      joined = true;
      break;
    }
    i = joined ? 0 : i + 1;
  }
  return rects;
}

// Joins the pair whose union adds the least area.
std::vector<QRectF> joiningNearestPair(std::vector<QRectF> rects) {
  // Added area is the union's area minus both areas, so it is negative for overlapping pairs. For
  // example, 1 x 1 squares at x = 0 and x = 2 give 3 - 1 - 1 = 2. On a tie the first pair in index
  // order wins.
  if (rects.size() < 2) return rects;
  std::size_t bestI = 0;
  std::size_t bestJ = 1;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      const double added = rects::area(rects::unite(rects[i], rects[j])) - rects::area(rects[i]) -
                           rects::area(rects[j]);
      if (added < best) {
        best = added;
        bestI = i;
        bestJ = j;
      }
    }
  }
  rects[bestI] = rects::unite(rects[bestI], rects[bestJ]);
  rects.erase(rects.begin() + std::ptrdiff_t(bestJ));
  return rects;
}

// Changed tiles gathered into clusters (tiles within 2 of each other), as frame rectangles.
std::vector<QRectF> changedParts(const std::vector<bool>& changed, const TileSignature& s) {
  // Flood fill with an explicit stack. A tile is marked visited when it is pushed, so each tile is
  // pushed at most once. Each cluster is the bounding box of its tiles, and these boxes may
  // overlap, which is why the result goes through merged.
  const std::int64_t count = s.columns * s.rows;
  const double width = double(s.width);
  const double height = double(s.height);
  const std::int64_t side = TileSignature::tileSide;
  // The size is clamped at 0 so that a negative tile count cannot make a huge vector.
  std::vector<bool> visited(std::size_t(std::max<std::int64_t>(count, 0)), false);
  std::vector<QRectF> parts;
  std::vector<std::int64_t> stack;
  const auto isChanged = [&](std::int64_t i) {
    // Indices past the end of changed count as unchanged.
    return i < std::int64_t(changed.size()) && changed[std::size_t(i)];
  };
  for (std::int64_t start = 0; start < count; ++start) {
    if (!isChanged(start) || visited[std::size_t(start)]) continue;
    visited[std::size_t(start)] = true;
    stack.push_back(start);
    std::optional<QRectF> cluster;
    while (!stack.empty()) {
      const std::int64_t tile = stack.back();
      stack.pop_back();
      // Tiles are numbered row by row: tile = row * columns + column.
      const std::int64_t column = tile % s.columns;
      const std::int64_t row = tile / s.columns;
      // The last column and row are cut at the frame edge. With width 100 and a side of 32, column
      // 3 gives x = 96 / 100 = 0.96 and width min(100 - 96, 32) / 100 = 0.04.
      const QRectF rect(double(side * column) / width, double(side * row) / height,
                        double(std::min(s.width - side * column, side)) / width,
                        double(std::min(s.height - side * row, side)) / height);
      cluster = cluster ? rects::unite(*cluster, rect) : rect;
      for (std::int64_t r = row - kClusterReach; r <= row + kClusterReach; ++r) {
        for (std::int64_t c = column - kClusterReach; c <= column + kClusterReach; ++c) {
          if (r < 0 || r >= s.rows || c < 0 || c >= s.columns) continue;
          const std::int64_t next = r * s.columns + c;
          if (!isChanged(next) || visited[std::size_t(next)]) continue;
          visited[std::size_t(next)] = true;
          stack.push_back(next);
        }
      }
    }
    // cluster always holds a value here, since the start tile was pushed and popped.
    parts.push_back(*cluster);
  }
  return merged(std::move(parts));
}

}  // namespace

std::optional<ReadPlan> ReadPlan::make(const std::vector<bool>& changed,
                                       const TileSignature& signature,
                                       const std::vector<RecognizedLine>& previousLines) {
  std::vector<QRectF> parts = changedParts(changed, signature);
  // When nothing changed, the result is a plan with no regions, which differs from the nullopt
  // returned when reading would cover too much.
  if (parts.empty()) return ReadPlan{};

  // Sizes are clamped to at least 1 so the divisions below cannot divide by zero.
  const double width = double(std::max<std::int64_t>(signature.width, 1));
  const double height = double(std::max<std::int64_t>(signature.height, 1));
  // A grown part can now reach lines it did not reach before, so growth repeats for up to
  // kGrowthPasses rounds and stops early after a round that grows nothing.
  for (int pass = 0; pass < kGrowthPasses; ++pass) {
    bool grew = false;
    for (QRectF& part : parts) {
      for (const RecognizedLine& line : previousLines) {
        // Lines already inside the part are skipped; otherwise they would set grew on every pass.
        if (rects::containsRect(part, line.box)) continue;
        const double lineHeight = line.box.height();
        const QRectF reach = rects::enlarged(
            line.box, kHorizontalReach * lineHeight * double(signature.height) / width,
            kVerticalReach * lineHeight);
        if (rects::intersects(reach, part)) {
          // The part takes the line's own box, not the enlarged reach.
          part = rects::unite(part, line.box);
          grew = true;
        }
      }
    }
    parts = merged(std::move(parts));
    if (!grew) break;
  }
  // The core is padded by kReadMargin pixels on each side and clipped to the frame. On a frame
  // 1920 wide that is 32 / 1920, about 0.017 of the width.
  const auto readRect = [&](const QRectF& core) {
    return rects::intersection(rects::enlarged(core, kReadMargin / width, kReadMargin / height),
                               QRectF(0, 0, 1, 1));
  };
  // Parts far apart are read apart. Parts join when their read rectangles would meet (so that
  // no line is read twice), and the pair whose union adds the least area joins while that adds
  // no more than the two cover already, or while more than a few parts remain.
  for (;;) {
    // The first phase joins any pair whose read rectangles meet and restarts. It ends only when no
    // two read rectangles intersect, so the areas summed below do not overlap.
    bool met = false;
    for (std::size_t i = 0; i < parts.size() && !met; ++i) {
      for (std::size_t j = i + 1; j < parts.size() && !met; ++j) {
        if (!rects::intersects(readRect(parts[i]), readRect(parts[j]))) continue;
        parts[i] = rects::unite(parts[i], parts[j]);
        parts.erase(parts.begin() + std::ptrdiff_t(j));
        met = true;
      }
    }
    if (met) {
      parts = merged(std::move(parts));
      continue;
    }
    if (parts.size() < 2) break;
    std::size_t bestI = 0, bestJ = 1;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      for (std::size_t j = i + 1; j < parts.size(); ++j) {
        const double added = rects::area(rects::unite(parts[i], parts[j])) - rects::area(parts[i]) -
                             rects::area(parts[j]);
        if (added < best) {
          best = added;
          bestI = i;
          bestJ = j;
        }
      }
    }
    const double covered = rects::area(parts[bestI]) + rects::area(parts[bestJ]);
    // For example, two parts of area 0.01 whose union adds 0.03 stay apart when at most
    // kMostRegions parts remain, because 0.03 is more than 0.02. Each join lowers the count, so
    // the loop ends.
    if (parts.size() <= kMostRegions && best > covered) break;
    parts = merged(joiningNearestPair(std::move(parts)));
  }

  ReadPlan plan;
  // core is the area whose lines the plan replaces; read is the padded rectangle handed to
  // recognition.
  for (const QRectF& core : parts) plan.regions.push_back(Region{core, readRect(core)});
  double total = 0;
  for (const Region& region : plan.regions) total += rects::area(region.read);
  if (total > kWholeFrameAbove) return std::nullopt;
  return plan;
}

// An old line is dropped when it overlaps any core, even partly. A new line is kept only when its
// centre lies in a core, so lines found only in the padding are dropped and the old ones remain.
// The surviving old lines come first, followed by the new ones.
std::vector<RecognizedLine> ReadPlan::merge(const std::vector<RecognizedLine>& previous,
                                            const std::vector<RecognizedLine>& recognized) const {
  std::vector<RecognizedLine> out;
  for (const RecognizedLine& line : previous) {
    const bool replaced = std::any_of(regions.begin(), regions.end(), [&](const Region& r) {
      return rects::intersects(line.box, r.core);
    });
    if (!replaced) out.push_back(line);
  }
  for (const RecognizedLine& line : recognized) {
    const QPointF centre = line.box.center();
    const bool inCore = std::any_of(regions.begin(), regions.end(), [&](const Region& r) {
      return rects::containsPoint(r.core, centre);
    });
    if (inCore) out.push_back(line);
  }
  return out;
}

// Returns the read rectangles in region order.
std::vector<QRectF> ReadPlan::readRects() const {
  std::vector<QRectF> out;
  out.reserve(regions.size());
  for (const Region& region : regions) out.push_back(region.read);
  return out;
}

}  // namespace tovi::text
