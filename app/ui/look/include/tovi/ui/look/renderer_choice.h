#pragma once
// The scene-graph backend that fits the machine: where OpenGL is drawn by a software rasteriser
// (a machine or session without a GPU driver), Qt Quick's software adaptation, which repaints only
// what changed; elsewhere the default OpenGL one. Every screen draws with either.
#include <QtCore/QString>

#include <future>

namespace tovi::ui::look {

// Whether an OpenGL renderer name (GL_RENDERER) is a rasteriser running on the processor:
// Mesa's llvmpipe, softpipe and swrast, and the like.
bool isSoftwareRasteriser(const QString& renderer);

// Whether to draw with the software adaptation for an OpenGL renderer name: for a software
// rasteriser, and when no OpenGL context could be made at all (an empty name).
bool drawsInSoftware(const QString& renderer);

// Whether the environment names the backend (QT_QUICK_BACKEND, QSG_RHI_BACKEND); it is then kept.
bool backendNamedByEnvironment();

// The OpenGL renderer's name, asked of a throwaway context on a thread of its own (loading the
// driver takes a while); empty when no context can be made.
std::future<QString> askOpenGLRenderer();

// Sets the backend for `renderer` and logs the choice: the software adaptation for a software
// rasteriser or no OpenGL at all. Call before the first Qt Quick window exists.
void useSceneGraphBackendFor(const QString& renderer);

// Asks and sets in one (tools and benchmarks), unless the environment names the backend.
// Answers the OpenGL renderer's name (empty when none was asked or none could be made).
QString chooseSceneGraphBackend();

}  // namespace tovi::ui::look
