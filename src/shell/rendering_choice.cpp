/*
 * Picks GPU or CPU painting by precedence: a valid forced value, then the user's Skia variable,
 * then whether a render node exists. The other settings follow from that mode and the node, with
 * the Skia variable also deciding whether it must be set.
 */
#include "shell/rendering_choice.h"

namespace tavrin::shell {
namespace {

// WebKit reads its variable as on for any value but "0".
bool skia_cpu_on(const std::string& value) { return value != "0"; }

std::optional<RenderingMode> forced_mode(const std::optional<std::string>& forced, std::string& warning) {
  if (!forced || forced->empty()) return std::nullopt;
  if (*forced == "gpu") return RenderingMode::kGpu;
  if (*forced == "cpu") return RenderingMode::kCpu;
  warning = std::string(kRenderingVariable) + " must be \"gpu\" or \"cpu\", not \"" + *forced +
            "\"; the rendering is chosen automatically.";
  return std::nullopt;
}

}  // namespace

RenderingChoice choose_rendering(const RenderingInputs& inputs) {
  RenderingChoice choice;
  std::optional<RenderingMode> mode = forced_mode(inputs.forced, choice.warning);
  if (!mode && inputs.skia_cpu) mode = skia_cpu_on(*inputs.skia_cpu) ? RenderingMode::kCpu : RenderingMode::kGpu;
  if (!mode) mode = inputs.render_node ? RenderingMode::kGpu : RenderingMode::kCpu;
  choice.mode = *mode;
  choice.canvas_acceleration = *mode == RenderingMode::kGpu;
  // A value the user gave stays untouched, even when it contradicts the forced mode.
  choice.set_skia_cpu = *mode == RenderingMode::kCpu && !inputs.skia_cpu;
  choice.software_compositing = !inputs.render_node;
  // Without a node, a forced "gpu" gives true here and "cpu" gives false.
  choice.layer_compositing = inputs.render_node || *mode == RenderingMode::kGpu;
  choice.damage_compositing = !inputs.render_node;
  return choice;
}

}  // namespace tavrin::shell
