// The renderer rule: which OpenGL renderers draw on the processor.
#include <gtest/gtest.h>

#include "tovi/ui/look/renderer_choice.h"

namespace {

TEST(RendererChoice, SoftwareRasterisersAreToldFromGraphicsProcessors) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Mesa Intel(R) Xe Graphics)", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tovi::ui::look::isSoftwareRasteriser(QString::fromLatin1(c.renderer)), c.software)
        << c.renderer;
}

}  // namespace
