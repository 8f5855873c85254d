#pragma once
// The overlay's backdrop made soft: a still picture of the screen, blurred once on the CPU when
// the overlay opens, so glass reads the same on every scene-graph backend (OpenGL or software)
// and costs nothing per frame.
#include <QtGui/QImage>

namespace tovi::ui::look {

struct BackdropBlur {
  // The softness of the glass behind a surface: the blur's standard deviation in pixels of the
  // full-size picture.
  static constexpr double standardDeviation = 24.0;

  // `image` blurred with a near-Gaussian kernel of standard deviation `sigma` pixels (three box
  // passes each way, at a reduced scale for wide blurs), the edge pixels repeated outward so the
  // border takes in no black. The result has the size of `image` and is opaque (RGB32); a null
  // image gives a null image, and a sigma of zero or less a plain copy.
  static QImage blurred(const QImage& image, double sigma = standardDeviation);
};

}  // namespace tovi::ui::look
