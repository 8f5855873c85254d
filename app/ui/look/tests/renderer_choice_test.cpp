// The renderer rule: which OpenGL renderers draw on the processor, and what the choice sets.
#include <gtest/gtest.h>

#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include <cstdlib>
#include <optional>
#include <string>

#include "tovi/log/log.h"
#include "tovi/ui/look/renderer_choice.h"

namespace {

using tovi::ui::look::drawsInSoftware;
using tovi::ui::look::isSoftwareRasteriser;

// Only named software rasterisers count as rasterisers. An empty renderer string, standing for no
// OpenGL context, is not a rasteriser but must still draw in software. Hardware and virtual GPU
// names, including ones that mention LLVM or Mesa, draw with OpenGL.
TEST(RendererChoice, SoftwareRasterisersAndNoOpenGLDrawInSoftware) {
  const struct {
    const char* renderer;
    bool rasteriser;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true, true},
      {"softpipe", true, true},
      {"Mesa DRI swrast", true, true},
      {"Software Rasterizer", true, true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false, false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false, false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false, false},
      {"virgl (Mesa Intel(R) Xe Graphics)", false, false},
      // No OpenGL context could be made: nothing but the software adaptation can draw.
      {"", false, true},
  };
  // The renderer string is widened from Latin-1 so both functions get exactly the bytes in the
  // table.
  for (const auto& c : cases) {
    const QString renderer = QString::fromLatin1(c.renderer);
    EXPECT_EQ(isSoftwareRasteriser(renderer), c.rasteriser) << c.renderer;
    EXPECT_EQ(drawsInSoftware(renderer), c.software) << c.renderer;
  }
}

// The choice is process-wide, so each case runs in a process of its own.
TEST(RendererChoiceDeathTest, TheChoiceSetsQtQuicksBackendAndSaysWhy) {
  // Each case gives a renderer, whether the choice must land on the software backend, and a
  // fragment the log must contain explaining why.
  const struct {
    const char* renderer;
    bool software;
    const char* logged;
  } cases[] = {
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false, "Drawing with OpenGL on NVIDIA"},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true, "OpenGL runs on the processor here (llvmpipe"},
      {"", true, "No OpenGL here"},
  };
  // The threadsafe style re-runs the test binary for each death test, so each case starts without
  // the backend an earlier case set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& c : cases) {
    // The child exits 0 only when both the backend and the logged reason match, so the parent
    // checks only the exit code. OpenGL is requested first so the choice starts from that graphics
    // API.
    EXPECT_EXIT(
        {
          QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
          tovi::log::Capture log;
          tovi::ui::look::useSceneGraphBackendFor(QString::fromLatin1(c.renderer));
          const bool software = QQuickWindow::sceneGraphBackend() == QStringLiteral("software");
          std::exit(software == c.software && log.contains(c.logged) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.renderer;
  }
}

// Only a non-empty value in either variable names a backend; unset and empty variables both leave
// the choice to the code.
TEST(RendererChoice, ABackendTheEnvironmentNamesIsKept) {
  // The value is copied into a std::string because the pointer getenv returns can be invalidated
  // by the setenv calls below.
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  // An empty optional unsets the variable rather than setting it to an empty string, keeping the
  // two cases apart.
  const auto restore = [](const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  };
  const auto quick = saved("QT_QUICK_BACKEND"), rhi = saved("QSG_RHI_BACKEND");
  const struct {
    const char* quick;
    const char* rhi;
    bool named;
  } cases[] = {
      {nullptr, nullptr, false}, {"", "", false},           {"software", nullptr, true},
      {"rhi", nullptr, true},    {nullptr, "opengl", true},
  };
  for (const auto& c : cases) {
    restore("QT_QUICK_BACKEND", c.quick ? std::optional<std::string>(c.quick) : std::nullopt);
    restore("QSG_RHI_BACKEND", c.rhi ? std::optional<std::string>(c.rhi) : std::nullopt);
    EXPECT_EQ(tovi::ui::look::backendNamedByEnvironment(), c.named)
        << (c.quick ? c.quick : "-") << " " << (c.rhi ? c.rhi : "-");
  }
  // The original values are put back so later tests in this process see the environment as it was.
  restore("QT_QUICK_BACKEND", quick);
  restore("QSG_RHI_BACKEND", rhi);
}

}  // namespace
