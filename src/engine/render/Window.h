// The window, the GL context and the frame's end (engine side; game code never includes this).
// The window paces itself with vsync; the app's loop adds the frame-rate cap. The command
// line reaches RequestScreenshot through EngineHooks::requestScreenshot.
#pragma once
#include <cstddef>
#include <string>

#include "platform/Application.h"

/// True while a window or offscreen GL context exists and has not been closed.
bool WindowIsOpen();
/// Writes a PNG of the first frame drawn at game time >= atGameSeconds. May be called several
/// times; headless runs log an error instead.
void RequestScreenshot(const std::string& path, double atGameSeconds);
/// Screenshot requests not yet written.
size_t PendingScreenshots();
/// Screenshots written since start-up.
size_t ScreenshotsWritten();
/// True when a GL context exists (window or offscreen).
bool RenderAvailable();
/// Why no GL context could be made (empty when there is one or the run is headless).
const std::string& RenderUnavailableReason();
/// The pixels of the frame drawn last: RGBA rows from the top. False without GL.
bool CaptureFrame(ImageData& out);
/// Writes an image as PNG; false with error set when the file cannot be written.
bool WritePng(const std::string& path, const ImageData& image, std::string& error);

/// Draws the current scene and UI into the back buffer now, without screenshots or a swap
/// (benchmarks); false without GL.
bool RenderFrameOnly();
/// Waits until the GPU (or the software rasterizer) has finished every queued draw.
void FinishGpuWork();
/// Turns the issuing of draws and clears off or on (everything else still runs), to measure the
/// CPU cost of submission apart from the rasterizer's (benchmarks).
void SetDrawsEnabled(bool on);
/// Times the shadow and colour passes of every frame with the GL work finished around each
/// (RenderStats::shadowPassMs, colourPassMs). It stalls the pipeline: benchmarks only.
void SetPassTiming(bool on);

/// Figures of the last frame drawn.
struct RenderStats {
    int cameras = 0;        ///< cameras drawn
    int drawCalls = 0;      ///< GL draw calls, every pass
    int instances = 0;      ///< mesh instances drawn (all cameras, no shadows)
    int triangles = 0;      ///< triangles submitted, every pass
    int shadowCasters = 0;  ///< instances drawn into shadow maps
    int shadowMaps = 0;     ///< shadow maps drawn (none when no light casts or no caster can reach the view)
    int culled = 0;         ///< renderers rejected by frustum or layer
    double submitMs = 0;    ///< CPU time of building and issuing the frame's draws
    double shadowPassMs = 0;  ///< wall time of the shadow passes, GL work finished (pass timing on)
    double colourPassMs = 0;  ///< wall time of the cameras' colour passes, GL work finished (pass timing on)
};
/// Figures of the frame drawn last.
const RenderStats& LastRenderStats();
