/*
 * Remembers recognized lines by the tiles they lie on, keyed by tile index and tile hash, so text
 * on unchanged tiles need not be read again. remember records a frame's lines. known reports which
 * tiles of a frame of the same size are explained, meaning every cached line on the tile still has
 * all of its tiles unchanged, and returns those lines. Each line is counted once for every tile
 * that lists it and is erased when none do. generation_ stamps tiles on use, evict drops the
 * oldest beyond capacity_, and a change of frame size clears everything.
 */
#include "tovi/text/tile_text_cache.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "rect_ops.h"

namespace tovi::text {

bool TileTextCache::Knowledge::anyUnknown() const {
  return std::find(unknown.begin(), unknown.end(), true) != unknown.end();
}

std::vector<std::uint32_t> TileTextCache::tilesUnder(const QRectF& box, const TileSignature& s) {
  std::vector<std::uint32_t> out;
  // A box without area, or a signature without tiles, lies on no tile.
  if (!rects::hasArea(box) || s.columns <= 0 || s.rows <= 0) return out;
  const double side = TileSignature::tileSide;
  const auto column = [&](double x) {
    return std::clamp<std::int64_t>(std::int64_t(std::floor(x * double(s.width) / side)), 0,
                                    s.columns - 1);
  };
  const auto row = [&](double y) {
    return std::clamp<std::int64_t>(std::int64_t(std::floor(y * double(s.height) / side)), 0,
                                    s.rows - 1);
  };
  // The far edges are exclusive: a box ending on a tile's edge does not lie on the next tile.
  const double epsilon = 1e-9;
  // A far edge exactly on a tile boundary maps to the tile before it, because of the epsilon.
  const std::int64_t c0 = column(box.left()), c1 = column(box.right() - epsilon);
  const std::int64_t r0 = row(box.top()), r1 = row(box.bottom() - epsilon);
  for (std::int64_t r = r0; r <= r1; ++r)
    for (std::int64_t c = c0; c <= c1; ++c) out.push_back(std::uint32_t(r * s.columns + c));
  return out;
}

bool TileTextCache::isWhole(const Line& line, const TileSignature& s) const {
  return std::all_of(line.tiles.begin(), line.tiles.end(), [&](const Key& k) {
    // A line is whole only while every tile it was recorded on still has the same hash at the same
    // index.
    return k.index < s.hashes.size() && s.hashes[k.index] == k.hash;
  });
}

TileTextCache::Knowledge TileTextCache::known(const TileSignature& signature) {
  Knowledge k;
  k.unknown.assign(signature.hashes.size(), true);
  // On a size change or an empty cache, every tile is unknown and no lines are returned.
  if (signature.width != width_ || signature.height != height_ || tiles_.empty()) return k;
  ++generation_;
  // The map memoises wholeness, so each line is checked once per call.
  std::map<std::uint64_t, bool> whole;  // whether each line met so far is whole
  for (std::uint32_t i = 0; i < signature.hashes.size(); ++i) {
    const auto tile = tiles_.find(Key{i, signature.hashes[i]});
    if (tile == tiles_.end()) continue;
    // A cached tile that lists no lines stays explained, so blank tiles become known.
    bool explained = true;
    for (const std::uint64_t id : tile->second.lines) {
      auto [it, fresh] = whole.try_emplace(id, false);
      if (fresh) it->second = isWhole(lines_.at(id), signature);
      explained = explained && it->second;
    }
    if (!explained) continue;
    k.unknown[i] = false;
    // Tiles used now get the newest stamp, which protects them from eviction.
    tile->second.used = generation_;
  }
  // The lines on known tiles; a whole line that lies only on unknown tiles is read again.
  std::set<std::uint64_t> onKnown;  // ids, which follow reading order
  for (std::uint32_t i = 0; i < signature.hashes.size(); ++i) {
    if (k.unknown[i]) continue;
    // at cannot fail here, because a tile is known only if its key was found above.
    for (const std::uint64_t id : tiles_.at(Key{i, signature.hashes[i]}).lines) onKnown.insert(id);
  }
  for (const std::uint64_t id : onKnown) k.lines.push_back(lines_.at(id).line);
  return k;
}

void TileTextCache::remember(const TileSignature& signature,
                             const std::vector<RecognizedLine>& lines) {
  if (signature.width != width_ || signature.height != height_) {
    clear();
    width_ = signature.width;
    height_ = signature.height;
  }
  ++generation_;
  // Collects the ids of the new lines by tile index.
  std::vector<std::vector<std::uint64_t>> onTile(signature.hashes.size());
  for (const RecognizedLine& line : lines) {
    const std::vector<std::uint32_t> under = tilesUnder(line.box, signature);
    // Boxes without area have no tiles and are not stored.
    if (under.empty()) continue;
    const std::uint64_t id = nextLineID_++;
    Line stored{line, {}, 0};
    stored.tiles.reserve(under.size());
    for (const std::uint32_t i : under) {
      stored.tiles.push_back(Key{i, signature.hashes[i]});
      onTile[i].push_back(id);
    }
    lines_.emplace(id, std::move(stored));
  }
  for (std::uint32_t i = 0; i < signature.hashes.size(); ++i) {
    // operator[] creates an entry for every tile of the frame, including tiles without lines. Only
    // entries with the same index and hash are replaced, and their old lines are released first.
    Tile& tile = tiles_[Key{i, signature.hashes[i]}];
    for (const std::uint64_t id : tile.lines) release(id);
    tile.lines = std::move(onTile[i]);
    tile.used = generation_;
    for (const std::uint64_t id : tile.lines) ++lines_.at(id).references;
  }
  // Lines that lie on no tile of the frame (outside it) were never referenced.
  std::erase_if(lines_, [](const auto& entry) { return entry.second.references == 0; });
  // Runs last, so capacity_ applies after this frame's tiles have been added.
  evict();
}

void TileTextCache::release(std::uint64_t lineID) {
  const auto it = lines_.find(lineID);
  // Unknown ids are ignored.
  if (it == lines_.end()) return;
  if (--it->second.references == 0) lines_.erase(it);
}

void TileTextCache::evict() {
  if (tiles_.size() <= capacity_) return;
  std::vector<std::uint64_t> ages;
  ages.reserve(tiles_.size());
  for (const auto& [key, tile] : tiles_) ages.push_back(tile.used);
  // nth_element finds the stamp of the excess-th oldest tile. With 10 tiles and a capacity of 8
  // this is the second-smallest stamp, and tiles at or below it are erased in map order until the
  // count is back at capacity, so some tiles sharing that stamp may remain.
  const std::size_t excess = tiles_.size() - capacity_;
  std::nth_element(ages.begin(), ages.begin() + std::ptrdiff_t(excess - 1), ages.end());
  const std::uint64_t cutoff = ages[excess - 1];
  for (auto it = tiles_.begin(); it != tiles_.end() && tiles_.size() > capacity_;) {
    if (it->second.used <= cutoff) {
      for (const std::uint64_t id : it->second.lines) release(id);
      it = tiles_.erase(it);
    } else {
      ++it;
    }
  }
}

void TileTextCache::clear() {
  tiles_.clear();
  lines_.clear();
  // The size is reset to 0, so known reports every tile unknown until the next remember.
  // generation_ and nextLineID_ are not reset.
  width_ = height_ = 0;
}

}  // namespace tovi::text
