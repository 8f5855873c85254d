/*
 * Picks the Qt Quick scene-graph backend at start-up. If an environment variable already names a
 * backend, that choice is left alone. Otherwise the OpenGL renderer string is read on a worker
 * thread through a temporary offscreen context. When there is no OpenGL, or the string names a
 * known CPU rasteriser, the software renderer is selected. setGraphicsApi only affects windows
 * created later, so this must run before the first QQuickWindow.
 */
#include "tovi/ui/look/renderer_choice.h"

#include <QtCore/QStringList>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include "tovi/log/log.h"

namespace tovi::ui::look {
namespace {

const tovi::log::Category kLog{"AppLifecycle"};

QString openGLRenderer() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  // Failing to create the surface or context, or to make it current, returns an empty string,
  // which drawsInSoftware treats as having no OpenGL.
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  QString renderer = name ? QString::fromLatin1(name) : QString();
  context.doneCurrent();
  return renderer;
}

}  // namespace

// A case-insensitive substring match, so any renderer string containing "LLVMpipe" counts,
// whatever follows it.
bool isSoftwareRasteriser(const QString& renderer) {
  static const QStringList names = {QStringLiteral("llvmpipe"), QStringLiteral("softpipe"),
                                    QStringLiteral("swrast"),
                                    QStringLiteral("software rasterizer")};
  for (const QString& name : names)
    if (renderer.contains(name, Qt::CaseInsensitive)) return true;
  return false;
}

bool drawsInSoftware(const QString& renderer) {
  return renderer.isEmpty() || isSoftwareRasteriser(renderer);
}

bool backendNamedByEnvironment() {
  return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
         !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

// std::launch::async forces the probe onto its own thread, so its context and surface never touch
// the caller's thread.
std::future<QString> askOpenGLRenderer() { return std::async(std::launch::async, openGLRenderer); }

void useSceneGraphBackendFor(const QString& renderer) {
  if (!drawsInSoftware(renderer)) {
    kLog.notice("Drawing with OpenGL on " + renderer.toStdString());
    return;
  }
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  kLog.notice(renderer.isEmpty()
                  ? std::string("No OpenGL here: drawing with Qt Quick's software renderer")
                  : "OpenGL runs on the processor here (" + renderer.toStdString() +
                        "): drawing with Qt Quick's software renderer");
}

QString chooseSceneGraphBackend() {
  if (backendNamedByEnvironment()) {
    kLog.notice("Drawing with the scene-graph backend the environment names");
    // Returns an empty renderer here without probing, so the caller cannot tell this case from
    // having no OpenGL by the value alone.
    return {};
  }
  // Blocks until the probe thread finishes.
  const QString renderer = askOpenGLRenderer().get();
  useSceneGraphBackendFor(renderer);
  return renderer;
}

}  // namespace tovi::ui::look
