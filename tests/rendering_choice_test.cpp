/*
 * Runs choose_rendering over a table of inputs and compares each field of the answer with the row.
 * The rows fix an order of precedence: a forcing value of exactly "gpu" or "cpu" wins, then the
 * user's own WebKit variable, then the presence of a render node. A second test pins the full text
 * of the warning, which the table only checks for presence.
 */
#include "shell/rendering_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavrin::testing {
namespace {

using shell::choose_rendering;
using shell::RenderingInputs;
using shell::RenderingMode;

// Rows fill this by position, so swapping two of the neighbouring bools still compiles and
// silently changes what is expected. In the table, set_skia_cpu is true only for CPU mode with
// skia_cpu unset, canvas_acceleration goes with kGpu, and composited is false only for CPU mode
// without a render node.
struct Case {
  const char* name;
  std::optional<std::string> forced;
  std::optional<std::string> skia_cpu;
  bool render_node;
  RenderingMode mode;
  bool set_skia_cpu;
  bool canvas_acceleration;
  bool warns;
  bool composited;
};

constexpr auto kGpu = RenderingMode::kGpu;
constexpr auto kCpu = RenderingMode::kCpu;

TEST(RenderingChoice, FollowsTheRenderNodeOurVariableAndTheUsersWebKitVariable) {
  const Case cases[] = {
      {"render node: WebKit's GPU path", std::nullopt, std::nullopt, true, kGpu, false, true, false, true},
      {"no render node: CPU tiles and canvases, layers composited only where damaged", std::nullopt, std::nullopt, false, kCpu, true, false, false, false},
      {"forced gpu without a render node", "gpu", std::nullopt, false, kGpu, false, true, false, true},
      {"forced cpu with a render node", "cpu", std::nullopt, true, kCpu, true, false, false, true},
      {"empty forcing value counts as unset", "", std::nullopt, false, kCpu, true, false, false, false},
      {"unknown forcing value warns, then chooses", "fast", std::nullopt, true, kGpu, false, true, true, true},
      {"forcing values are exact", "CPU", std::nullopt, true, kGpu, false, true, true, true},
      {"user's CPU variable on a GPU machine is kept", std::nullopt, "1", true, kCpu, false, false, false, true},
      {"user's variable off without a render node is kept", std::nullopt, "0", false, kGpu, false, true, false, true},
      {"any value but 0 turns WebKit's variable on", std::nullopt, "yes", true, kCpu, false, false, false, true},
      {"forced cpu never overwrites the user's variable", "cpu", "0", true, kCpu, false, false, false, true},
      {"forced gpu leaves the user's variable set", "gpu", "1", false, kGpu, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderingInputs inputs;
    inputs.forced = c.forced;
    inputs.skia_cpu = c.skia_cpu;
    inputs.render_node = c.render_node;
    const auto choice = choose_rendering(inputs);
    EXPECT_EQ(choice.mode, c.mode);
    EXPECT_EQ(choice.set_skia_cpu, c.set_skia_cpu);
    EXPECT_EQ(choice.canvas_acceleration, c.canvas_acceleration);
    EXPECT_EQ(!choice.warning.empty(), c.warns);
    // Derived from the render node and not from the mode: the row that forces "gpu" without a node
    // expects kGpu and software compositing together.
    EXPECT_EQ(choice.software_compositing, !c.render_node);
    EXPECT_EQ(choice.layer_compositing, c.composited);
    // The software rasteriser composites only the damaged area, whatever the painting mode.
    EXPECT_EQ(choice.damage_compositing, !c.render_node);
  }
}

TEST(RenderingChoice, AnUnknownForcingValueIsNamedInTheWarning) {
  RenderingInputs inputs;
  inputs.forced = "vulkan";
  EXPECT_EQ(choose_rendering(inputs).warning,
            "TAVRIN_RENDERING must be \"gpu\" or \"cpu\", not \"vulkan\"; the rendering is chosen automatically.");
}

}  // namespace
}  // namespace tavrin::testing
