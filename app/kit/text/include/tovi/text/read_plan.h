#pragma once
// Where to read a frame again, given which tiles changed since the previous one.
#include <QtCore/QRectF>
#include <optional>
#include <vector>

#include "tovi/text/recognized_line.h"
#include "tovi/text/tile_signature.h"

namespace tovi::text {

struct ReadPlan {
  // Rectangles normalised to the frame, origin top left.
  struct Region {
    QRectF core;  // whose text is replaced: changed tiles grown over the previous lines they touch
    QRectF read;  // handed to the recognizer: `core` enlarged by 32 pixels a side, inside the frame
    friend bool operator==(const Region&, const Region&) = default;
  };

  std::vector<Region> regions;  // empty: nothing changed

  friend bool operator==(const ReadPlan&, const ReadPlan&) = default;

  // The regions to read again (changed parts far apart are read apart, near ones together), or
  // nothing when the whole frame must be read (their read area would exceed 0.9 of the frame).
  static std::optional<ReadPlan> make(const std::vector<bool>& changed,
                                      const TileSignature& signature,
                                      const std::vector<RecognizedLine>& previousLines);

  // The current frame's lines: the previous lines outside every core, then the lines just read
  // in the `read` rectangles whose centre lies in a core.
  std::vector<RecognizedLine> merge(const std::vector<RecognizedLine>& previous,
                                    const std::vector<RecognizedLine>& recognized) const;

  // The read rectangles, for the recognizer.
  std::vector<QRectF> readRects() const;
};

}  // namespace tovi::text
