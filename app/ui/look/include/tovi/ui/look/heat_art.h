#pragma once
// The glowing "heat" of the brand art: thin strokes laid into a gray heat field, softened,
// brightened, roughened with a fixed grain and coloured through a warm ramp from the window's
// ground through deep red and coral to pale butter. Points have y downwards.
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tovi::ui::look {

struct HeatStroke {
  QPainterPath path;  // centre line, in canvas points
  double width = 1;
  double heat = 1;  // above 1 counts as 1; 0 or below draws nothing
  Qt::PenCapStyle cap = Qt::RoundCap;
};

enum class HeatGround { window, black };

struct HeatDevelopment {
  double blurPoints = 0;  // Gaussian standard deviation, in points
  double gain = 1;
  double grain = 0;                               // noise amplitude; 0 adds none
  std::optional<std::pair<double, double>> fade;  // fade to black between these heights (fractions)
  HeatGround ground = HeatGround::window;
};

namespace HeatPalette {
// The 256 colours a heat level maps to (0xRRGGBB), from the ground colour to butter.
const std::array<QRgb, 256>& strip(HeatGround ground);
}  // namespace HeatPalette

namespace HeatCanvas {
// The strokes rendered on a canvas of `size` points at `scale` pixels per point: an image of
// round(size × scale) pixels (device pixel ratio `scale`), null when either side rounds to 0.
// The same arguments always give the same picture.
QImage render(const std::vector<HeatStroke>& strokes, QSizeF size, double scale,
              const HeatDevelopment& development);
}  // namespace HeatCanvas

namespace EchoGeometry {
// The product mark as four centre-line strokes (bar, inner, middle, outer ring), one per heat.
std::vector<HeatStroke> mark(QPointF center, double unit, const std::vector<double>& heats,
                             double widthScale);
}  // namespace EchoGeometry

namespace WelcomeArt {
inline constexpr QSizeF size{600, 300};
inline const HeatDevelopment development{2.6, 1.3, 0.12, std::nullopt, HeatGround::window};
inline constexpr double duration = 0.3 + 15 * 0.045 + 0.95;
// The mark glowing up on a horizon and sending out widening arcs, at `t` seconds.
std::vector<HeatStroke> strokes(double t);
}  // namespace WelcomeArt

namespace ProgressMarkArt {
inline constexpr int partCount = 4;
inline const HeatDevelopment development{0.45, 1.2, 0, std::nullopt, HeatGround::window};
// The mark with its first `heated` parts lit on a `side`-point square.
std::vector<HeatStroke> strokes(int heated, double side);
// Rendered once per (heated, side, scale) for the process.
QImage image(int heated, double side, double scale);
}  // namespace ProgressMarkArt

namespace InstallerArt {
inline constexpr QSizeF size{660, 400};
inline const HeatDevelopment development{2.8, 1.35, 0.12, std::pair{0.72, 0.88},
                                         HeatGround::window};
std::vector<HeatStroke> strokes();
}  // namespace InstallerArt

}  // namespace tovi::ui::look
