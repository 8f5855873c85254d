/*
 * Renders heat art. Strokes are painted as grey levels on black, blurred, optionally speckled with
 * a fixed grain, then mapped through a 256-entry colour strip that runs from a ground colour
 * through fixed stops. HeatCanvas::render runs that pipeline. EchoGeometry, WelcomeArt,
 * ProgressMarkArt and InstallerArt only build stroke lists from straight lines and rings, each
 * ring an upper half circle plus a partial lower arc. Render buffers are thread-local; grain
 * fields and progress images are cached per size behind mutexes, and ProgressMarkArt::image
 * memoises whole renders.
 */
#include "tovi/ui/look/heat_art.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <tuple>

namespace tovi::ui::look {
namespace {

struct Stop {
  double position;
  QRgb rgb;
};
// The stops begin at 0.18; makeStrip puts the ground colour at 0, so the lowest levels blend from
// the ground into the first stop.
constexpr Stop heatStops[] = {{0.18, 0x2A1715}, {0.34, 0x72413A}, {0.48, 0xC36557},
                              {0.60, 0xD5745D}, {0.74, 0xF4A263}, {0.88, 0xFAC371},
                              {1.00, 0xFCD27B}};

// std::lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundAway(double v) { return static_cast<int>(std::lround(v)); }

// Finds the first stop at or past t and blends each channel linearly from the stop before it.
// Example: t = 0.5 lies between 0.48 and 0.60, so f = 0.02 / 0.12 ≈ 0.17. Below the first stop or
// past the last, the end colour is used; the mask drops the alpha that qRgb adds.
QRgb colorAt(double t, const std::vector<Stop>& stops) {
  std::size_t i = 0;
  while (i < stops.size() && stops[i].position < t) ++i;
  if (i == 0) return stops.front().rgb;
  if (i == stops.size()) return stops.back().rgb;
  const Stop& a = stops[i - 1];
  const Stop& b = stops[i];
  const double f = (t - a.position) / (b.position - a.position);
  const auto channel = [f](int c0, int c1) { return roundAway(c0 + f * (c1 - c0)); };
  return qRgb(channel(qRed(a.rgb), qRed(b.rgb)), channel(qGreen(a.rgb), qGreen(b.rgb)),
              channel(qBlue(a.rgb), qBlue(b.rgb))) &
         0xFFFFFFu;
}

// Entry i is the colour at i / 255, so entry 0 is the ground and entry 255 is the last stop.
std::array<QRgb, 256> makeStrip(QRgb ground) {
  std::vector<Stop> stops{{0, ground}};
  stops.insert(stops.end(), std::begin(heatStops), std::end(heatStops));
  std::array<QRgb, 256> strip{};
  for (int i = 0; i < 256; ++i) strip[static_cast<std::size_t>(i)] = colorAt(i / 255.0, stops);
  return strip;
}

// A fixed noise pattern: a uniform value in [0, 1) for each pixel and channel.
float noise(std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
  // Mixes x, y and channel into one 32-bit value. Its top 24 bits divided by 2^24 give [0, 1), so
  // the grain is identical from frame to frame.
  std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ channel * 0xcb1ab31fu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return static_cast<float>(h >> 8) / 16777216.0f;
}

// One box blur of radius r along lines, edges repeated outward (a running sum).
template <typename At>
void boxPass(int count, int length, int r, std::vector<float>& line, At at) {
  // Each line is copied into `line` first, so values already written never feed later sums. `line`
  // must hold `length` floats, and `at` must return a reference.
  const float scale = 1.0f / static_cast<float>(2 * r + 1);
  for (int i = 0; i < count; ++i) {
    for (int p = 0; p < length; ++p) line[static_cast<std::size_t>(p)] = at(i, p);
    const auto value = [&](int p) {
      return line[static_cast<std::size_t>(std::clamp(p, 0, length - 1))];
    };
    float sum = 0;
    for (int k = -r; k <= r; ++k) sum += value(k);
    for (int p = 0; p < length; ++p) {
      at(i, p) = sum * scale;
      sum += value(p + r + 1) - value(p - r);
    }
  }
}

// A vertical box blur of radius r, whole rows at a time so memory is read in order.
void boxColumns(std::vector<float>& field, std::vector<float>& scratch, int w, int h, int r) {
  // Reads come from a copy of the field. acc holds one running window sum per column, and rows
  // past the edges repeat the first or last row.
  scratch = field;
  const float scale = 1.0f / static_cast<float>(2 * r + 1);
  std::vector<float> acc(static_cast<std::size_t>(w), 0.0f);
  const auto row = [&](int y) {
    return &scratch[static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * w];
  };
  for (int k = -r; k <= r; ++k) {
    const float* in = row(k);
    for (int x = 0; x < w; ++x) acc[static_cast<std::size_t>(x)] += in[x];
  }
  for (int y = 0; y < h; ++y) {
    float* out = &field[static_cast<std::size_t>(y) * w];
    const float* add = row(y + r + 1);
    const float* drop = row(y - r);
    for (int x = 0; x < w; ++x) {
      out[x] = acc[static_cast<std::size_t>(x)] * scale;
      acc[static_cast<std::size_t>(x)] += add[x] - drop[x];
    }
  }
}

// Gaussian blur of a float field, edges repeated outward: exact for small deviations, else
// three box blurs of matched widths (the same curve within a level or two of 255, at a cost
// that does not grow with the radius).
void blur(std::vector<float>& field, int w, int h, double sigma) {
  if (sigma <= 0) return;
  // Kept between renders of one thread: an animation renders the same size every frame.
  thread_local std::vector<float> line, scratch;
  line.resize(static_cast<std::size_t>(std::max(w, h)));
  const auto rows = [&](int y, int x) -> float& {
    return field[static_cast<std::size_t>(y) * w + x];
  };
  // Box path: odd widths `lower` and `upper` = lower + 2, with m passes at `lower`, chosen to
  // match the Gaussian's variance. Example sigma = 4: ideal = √65 ≈ 8.06, lower = 7, upper = 9, m
  // = round(-48 / -32) = 2. Two passes use radius 3 and one uses radius 4.
  if (sigma >= 2) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const int m = static_cast<int>(std::lround(
        (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4)));
    for (int pass = 0; pass < 3; ++pass) {
      const int r = ((pass < m ? lower : upper) - 1) / 2;
      boxPass(h, w, r, line, rows);
      boxColumns(field, scratch, w, h, r);
    }
    return;
  }
  // Exact path: a kernel of radius ceil(3 sigma), at least 1, normalised to sum 1 so flat areas
  // keep their level. Example: sigma 1 gives 7 taps.
  const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
  float sum = 0;
  for (int k = -radius; k <= radius; ++k) {
    const float v = static_cast<float>(std::exp(-(k * k) / (2 * sigma * sigma)));
    kernel[static_cast<std::size_t>(k + radius)] = v;
    sum += v;
  }
  for (float& v : kernel) v /= sum;
  // Each row is padded with its edge values repeated, so the inner loop reads without clamping.
  std::vector<float> padded(static_cast<std::size_t>(w + 2 * radius));
  for (int y = 0; y < h; ++y) {
    for (int p = -radius; p < w + radius; ++p)
      padded[static_cast<std::size_t>(p + radius)] = rows(y, std::clamp(p, 0, w - 1));
    for (int p = 0; p < w; ++p) {
      const float* in = &padded[static_cast<std::size_t>(p)];
      float acc = 0;
      for (std::size_t k = 0; k < kernel.size(); ++k) acc += in[k] * kernel[k];
      rows(y, p) = acc;
    }
  }
  // Columns, a row at a time.
  scratch = field;
  // The columns read from a copy of the row-blurred field, so each output row is built from
  // unchanged input.
  for (int y = 0; y < h; ++y) {
    float* out = &field[static_cast<std::size_t>(y) * w];
    std::fill(out, out + w, 0.0f);
    for (int k = -radius; k <= radius; ++k) {
      const float* in = &scratch[static_cast<std::size_t>(std::clamp(y + k, 0, h - 1)) * w];
      const float weight = kernel[static_cast<std::size_t>(k + radius)];
      for (int x = 0; x < w; ++x) out[x] += weight * in[x];
    }
  }
}

// The grain of a w x h canvas, made once per size: a times the mean of three fixed uniform
// values, centred on 0 (before the amplitude).
const std::vector<float>& grainField(int w, int h) {
  // Fields are kept per size for the life of the process. std::map nodes do not move, so a
  // returned reference stays valid after later inserts.
  static std::mutex mutex;
  static std::map<std::pair<int, int>, std::vector<float>> fields;
  std::lock_guard lock(mutex);
  // operator[] inserts an empty vector for a new size; an empty field means it is not built yet.
  // The mean of three uniforms minus 0.5 lies in (-0.5, 0.5) and clusters near 0.
  auto& field = fields[{w, h}];
  if (field.empty()) {
    field.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
        field[static_cast<std::size_t>(y) * w + x] =
            (noise(ux, uy, 0) + noise(ux, uy, 1) + noise(ux, uy, 2)) / 3 - 0.5f;
      }
  }
  return field;
}

// 127 points from 180° to 360°. With y pointing down the sine is negative there, so the arc runs
// over the top from the left point (c.x - r) to the right one.
QPainterPath upperHalf(QPointF c, double r) {
  QPainterPath path;
  for (int k = 0; k <= 126; ++k) {
    const double a = (180.0 + k * 180.0 / 126) * std::numbers::pi / 180;
    const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    k == 0 ? path.moveTo(p) : path.lineTo(p);
  }
  return path;
}

// Starts a separate subpath at the left point and sweeps from 180° down to 38°, under the centre,
// stopping 38° short of the right point.
void addLowerArc(QPainterPath& path, QPointF c, double r) {
  for (int k = 0; k <= 100; ++k) {
    const double a = (180.0 - k * 142.0 / 100) * std::numbers::pi / 180;
    const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    k == 0 ? path.moveTo(p) : path.lineTo(p);
  }
}

QPainterPath line(QPointF a, QPointF b) {
  QPainterPath path(a);
  path.lineTo(b);
  return path;
}

}  // namespace

// Both strips are built once, on first call. Any ground other than black gets the window strip.
const std::array<QRgb, 256>& HeatPalette::strip(HeatGround ground) {
  static const std::array<QRgb, 256> window = makeStrip(0x0E0E0F), black = makeStrip(0x000000);
  return ground == HeatGround::black ? black : window;
}

QImage HeatCanvas::render(const std::vector<HeatStroke>& strokes, QSizeF size, double scale,
                          const HeatDevelopment& development) {
  // Pixel size is the size in points times scale, rounded. Example: 100x50 at scale 2 is 200x100.
  const int w = roundAway(size.width() * scale), h = roundAway(size.height() * scale);
  if (w <= 0 || h <= 0) return {};
  // The heat field: strokes in gray on black, later strokes over earlier ones. The buffers are
  // kept between renders of one thread.
  thread_local QImage field;
  // The thread-local canvas is reallocated only when the size changes, and cleared on every
  // render.
  if (field.size() != QSize(w, h)) field = QImage(w, h, QImage::Format_RGB32);
  field.fill(Qt::black);
  {
    QPainter painter(&field);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    for (const HeatStroke& stroke : strokes) {
      // Strokes with non-positive or NaN heat or width are skipped; heat above 1 is drawn as
      // white.
      if (!(stroke.heat > 0) || !(stroke.width > 0)) continue;
      const int gray = roundAway(std::min(stroke.heat, 1.0) * 255);
      painter.setPen(
          QPen(QColor(gray, gray, gray), stroke.width, Qt::SolidLine, stroke.cap, Qt::MiterJoin));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(stroke.path);
    }
    // fade holds fractions of the height. Strokes dim from nothing at fade->first to full black at
    // fade->second, and everything below is covered in black, all before the blur.
    if (const auto& fade = development.fade) {
      const double height = size.height();
      QLinearGradient gradient(0, height * fade->first, 0, height * fade->second);
      gradient.setColorAt(0, QColor(0, 0, 0, 0));
      gradient.setColorAt(1, QColor(0, 0, 0, 255));
      painter.fillRect(
          QRectF(0, height * fade->first, size.width(), height * (fade->second - fade->first)),
          gradient);
      painter.fillRect(QRectF(0, height * fade->second, size.width(),
                              std::max(0.0, height * (1 - fade->second))),
                       Qt::black);
    }
  }
  thread_local std::vector<float> v;
  v.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(field.constScanLine(y));
    // Strokes are pure grey, so the red channel alone carries the level.
    for (int x = 0; x < w; ++x) v[static_cast<std::size_t>(y) * w + x] = qRed(row[x]) / 255.0f;
  }
  // The blur's deviation is given in points and scaled to pixels.
  blur(v, w, h, scale * development.blurPoints);
  const auto& strip = HeatPalette::strip(development.ground);
  const float gain = static_cast<float>(development.gain),
              a = static_cast<float>(development.grain);
  const std::vector<float>* grain = a > 0 ? &grainField(w, h) : nullptr;
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * w + x;
      // Gain scales the blurred heat and grain adds its centred noise; the sum is rounded to a
      // strip index and clamped. Example: level 0.5 gives index 128.
      float level = gain * v[at];
      if (grain) level += a * (*grain)[at];
      const int index = std::clamp(static_cast<int>(level * 255 + 0.5f), 0, 255);
      row[x] = 0xFF000000u | strip[static_cast<std::size_t>(index)];
    }
  }
  // The device pixel ratio lets the image report its size in points.
  out.setDevicePixelRatio(scale);
  return out;
}

std::vector<HeatStroke> EchoGeometry::mark(QPointF c, double unit, const std::vector<double>& heats,
                                           double widthScale) {
  std::vector<QPainterPath> paths{line({c.x() - 84 * unit, c.y()}, {c.x() + 84 * unit, c.y()})};
  for (double r : {28.0, 56.0, 84.0}) {
    QPainterPath ring = upperHalf(c, r * unit);
    addLowerArc(ring, c, r * unit);
    paths.push_back(std::move(ring));
  }
  std::vector<HeatStroke> strokes;
  for (std::size_t i = 0; i < std::min(paths.size(), heats.size()); ++i)
    strokes.push_back({paths[i], 16 * unit * widthScale, heats[i], Qt::RoundCap});
  return strokes;
}

// t is the animation's time. The line grows outward from the centre with a cubic ease-out from t =
// 0.18 over 0.7. Sixteen rings start 0.045 apart, each growing over 0.95 from radius 35.28 to 64 +
// 22.8 i.
std::vector<HeatStroke> WelcomeArt::strokes(double t) {
  std::vector<HeatStroke> out;
  const QPointF centre(300, 244);
  const double p = (t - 0.18) / 0.7;
  const double reveal = 1 - std::pow(1 - std::clamp(p, 0.0, 1.0), 3);
  if (reveal > 0)
    out.push_back(
        {line({300 - 300 * reveal, 244}, {300 + 300 * reveal, 244}), 3.6, 0.6, Qt::FlatCap});
  for (int i = 0; i <= 15; ++i) {
    double f = (t - (0.3 + 0.045 * i)) / 0.95;
    if (f <= 0) continue;
    f = std::min(f, 1.0);
    const double g = std::exp(-4.5 * f);
    // The divisor is 1 - e^-4.5, so hh reaches exactly 1 at f = 1.
    const double hh = (1 - g) / 0.9888910034617577;
    const double radius = 35.28 + (64 + 22.8 * i - 35.28) * hh;
    // While a ring grows, its width is multiplied by boost and its heat divided by it, so a thick
    // young ring glows less per pixel. At f = 1, boost is 1.
    const double boost = f >= 1 ? 1 : 1 + 2.4 * g;
    const double width = (1.6 - 0.9 * i / 15) * 4.2 * boost;
    const double base = 1 - 0.8 * std::pow(i / 15.0, 0.8);
    // A ring starts at full heat and cools to base as it grows; base falls from 1 for the inner
    // ring to 0.2 for the outer one.
    const double hot = base + (1 - base) * (1 - hh);
    const double fadeIn = std::min(f / 0.08, 1.0);
    out.push_back({upperHalf(centre, radius), width, fadeIn * hot / boost, Qt::RoundCap});
  }
  // e falls from 1 at t = 0 to 0 at t = 0.45. The mark starts 2.2 times as wide with no heat, and
  // its heat is divided by its width factor.
  const double e = std::pow(1 - std::clamp(t / 0.45, 0.0, 1.0), 3);
  const double widthScale = 1 + 1.2 * e;
  const double heat = (1 - e) / widthScale;
  const auto mark = EchoGeometry::mark(centre, 0.42, {heat, heat, heat, heat}, widthScale);
  out.insert(out.end(), mark.begin(), mark.end());
  return out;
}

std::vector<HeatStroke> ProgressMarkArt::strokes(int heated, double side) {
  std::vector<double> heats;
  // Parts below `heated` get full heat and the rest 0.24; heated of 0 or less leaves every part
  // dim.
  for (int k = 0; k < partCount; ++k) heats.push_back(heated > k ? 1 : 0.24);
  // Centred in the side x side square; the line spans 168 units, about 0.68 of the side.
  return EchoGeometry::mark({side / 2, side / 2}, side * 0.74 / 184, heats, 1);
}

QImage ProgressMarkArt::image(int heated, double side, double scale) {
  static std::mutex mutex;
  static std::map<std::tuple<int, double, double>, QImage> images;
  // -0 and 0 are one key.
  const auto key = std::make_tuple(heated, side + 0.0, scale + 0.0);
  std::lock_guard lock(mutex);
  // Renders run under the lock, so concurrent callers wait. Null images are not stored, and stored
  // images are never evicted.
  if (const auto it = images.find(key); it != images.end()) return it->second;
  QImage image = HeatCanvas::render(strokes(heated, side), {side, side}, scale, development);
  if (!image.isNull()) images.emplace(key, image);
  return image;
}

std::vector<HeatStroke> InstallerArt::strokes() {
  // A 660-wide line at y = 177, then 16 rings around (172, 177) with radius 114 up to 456. Width
  // falls from 8.8 to 3.85 and heat from 1 to 0.22.
  std::vector<HeatStroke> out{{line({0, 177}, {660, 177}), 5, 0.62, Qt::FlatCap}};
  const QPointF centre(172, 177);
  for (int i = 0; i <= 15; ++i) {
    const double r = 114 + 22.8 * i;
    QPainterPath ring = upperHalf(centre, r);
    addLowerArc(ring, centre, r);
    out.push_back(
        {ring, (1.6 - 0.9 * i / 15) * 5.5, 1 - 0.78 * std::pow(i / 15.0, 0.8), Qt::RoundCap});
  }
  return out;
}

}  // namespace tovi::ui::look
