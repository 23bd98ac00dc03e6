/*
 * Fits the real main window configuration into work areas of several sizes. Because the
 * configuration comes from build_context, changing its size or minimum there means changing the
 * expected numbers here.
 */
#include "shell/window_fit.h"

#include <gtest/gtest.h>

#include <optional>

#include "config/app_context.h"
#include "host_harness.h"

namespace tavrin::testing {
namespace {

using shell::FittedSize;
using shell::WorkArea;

// Expected values are width, height, minimum width, minimum height. A side shrinks only when the
// area is smaller: 1366 x 736 cuts 1440 x 960 to 1366 x 736 and leaves the 1000 x 720 minimum. At
// 800 x 600 the minimum shrinks too, so it never exceeds the size.
struct Case {
  const char* screen;
  std::optional<WorkArea> area;
  FittedSize expected;
};

TEST(WindowFit, TheMainWindowFitsTheWorkAreaAndKeepsItsMinimumWhereThereIsRoom) {
  auto assets = TestAssets::pages();
  const auto context = config::build_context(assets.table());
  const shell::WindowConfig& main = context.windows.at(0);
  const Case cases[] = {
      {"1920 x 1200: as configured", WorkArea{1920, 1200}, {1440, 960, 1000, 720}},
      {"exactly the configured size", WorkArea{1440, 960}, {1440, 960, 1000, 720}},
      {"1280 x 1024: narrower", WorkArea{1280, 1024}, {1280, 960, 1000, 720}},
      {"1366 x 768 less a 32-pixel panel", WorkArea{1366, 736}, {1366, 736, 1000, 720}},
      {"800 x 600: smaller than the minimum", WorkArea{800, 600}, {800, 600, 800, 600}},
      {"no monitor", std::nullopt, {1440, 960, 1000, 720}},
      {"an empty work area", WorkArea{0, 0}, {1440, 960, 1000, 720}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.screen);
    const FittedSize fitted = shell::fit_to_work_area(main, each.area);
    EXPECT_EQ(fitted.width, each.expected.width);
    EXPECT_EQ(fitted.height, each.expected.height);
    EXPECT_EQ(fitted.min_width, each.expected.min_width);
    EXPECT_EQ(fitted.min_height, each.expected.min_height);
  }
}

}  // namespace
}  // namespace tavrin::testing
