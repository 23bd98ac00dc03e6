// How the web view paints, decided once at start from the environment and the
// machine. With a DRM render node WebKit keeps its own GPU path. Without one,
// WebKit's GL is a software rasteriser: painting page tiles and 2D canvases
// with Skia's CPU raster is several times faster, and the layers are
// composited only where the page changed (composited over the whole window,
// every frame would cost as much however small the change; uncomposited,
// every changed pixel would go through a freshly allocated shared buffer in
// the web process and be blended once more in the program). TAVRIN_RENDERING
// ("gpu" or "cpu") forces either; a WebKit variable the user set is never
// changed.
#pragma once

#include <optional>
#include <string>

namespace tavrin::shell {

inline constexpr const char* kRenderingVariable = "TAVRIN_RENDERING";
inline constexpr const char* kSkiaCpuVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
inline constexpr const char* kRenderDeviceVariable = "WEBKIT_WEB_RENDER_DEVICE_FILE";
inline constexpr const char* kDamageCompositingFeature = "UseDamagingInformationForCompositing";

enum class RenderingMode { kGpu, kCpu };

struct RenderingInputs {
  // TAVRIN_RENDERING as set (nullopt when unset).
  std::optional<std::string> forced;
  // WEBKIT_SKIA_ENABLE_CPU_RENDERING as the user set it (nullopt when unset).
  std::optional<std::string> skia_cpu;
  // A usable render node: the device WEBKIT_WEB_RENDER_DEVICE_FILE names, or
  // any /dev/dri/renderD* when that is unset.
  bool render_node = false;
};

struct RenderingChoice {
  RenderingMode mode = RenderingMode::kGpu;
  // Set WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 before the first web process starts.
  bool set_skia_cpu = false;
  // webkit_settings_set_enable_2d_canvas_acceleration.
  bool canvas_acceleration = true;
  // Without a render node WebKit composites layers with a software GL
  // rasteriser, where filters over large areas (backdrop blurs) cost a large
  // part of a second per frame: the page is told so and leaves them out.
  bool software_compositing = false;
  // Whether WebKit composites the page's layers with GL whatever else holds
  // (webkit_settings_set_hardware_acceleration_policy ALWAYS). Off on the CPU
  // path without a render node, where the layers are composited only when
  // WebKit composites just the damaged area (below); without that the page
  // is painted into one buffer (policy NEVER), since the software rasteriser
  // would blend every layer over the whole window on each frame.
  bool layer_compositing = true;
  // Turn on WebKit's feature kDamageCompositingFeature, so the compositor
  // redraws only the area that changed, and composite the layers where this
  // WebKit has it. On whenever the GL is the software rasteriser.
  bool damage_compositing = false;
  // A sentence for standard error when TAVRIN_RENDERING holds something else
  // than "gpu" or "cpu"; empty otherwise.
  std::string warning;
};

RenderingChoice choose_rendering(const RenderingInputs& inputs);

}  // namespace tavrin::shell
