/*
 * Checks how tablet events become the calls that hand pen input to a web page. pen_hook_sample
 * takes one event and the page zoom and gives a JSON array of phase, x, y, pressure and an
 * optional eraser mark, or no value. pen_hook_call wraps such an array in a line of script. The
 * two are tested apart, so the script test starts from parsed JSON and not from an event.
 */
#include "shell/pen_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace tavrin::testing {
namespace {

using shell::Json;
using shell::pen_hook_call;
using shell::pen_hook_sample;
using shell::TabletEvent;
using Kind = TabletEvent::Kind;

// Mind the two neighbouring bools, since a swapped pair still compiles. tip_down is true in the
// drag rows alone; presses and releases carry the tip as button 1.
TabletEvent tablet(Kind kind, unsigned button, bool tip_down, bool eraser, double x, double y, std::optional<double> pressure) {
  TabletEvent event;
  event.kind = kind;
  event.button = button;
  event.tip_down = tip_down;
  event.eraser = eraser;
  event.x = x;
  event.y = y;
  event.pressure = pressure;
  return event;
}

TEST(PenSamples, TurnTipContactsIntoHookSamplesInCssPixels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    TabletEvent event;
    double zoom;
    const char* sample;  // nullptr: nothing is sent
  };
  // Positions are divided by the zoom: 300 and 100 at zoom 2 give 150 and 50. Pressure is held
  // between 0 and 1, so 1.2 becomes 1.0. A missing or NaN pressure turns into null and the sample
  // still goes out, while a NaN position drops it.
  const Case cases[] = {
      {"tip press", tablet(Kind::kPress, 1, false, false, 120, 80.5, 0.25), 1, R"(["down",120.0,80.5,0.25])"},
      {"tip drag", tablet(Kind::kMotion, 0, true, false, 121, 81, 0.5), 1, R"(["move",121.0,81.0,0.5])"},
      {"tip release", tablet(Kind::kRelease, 1, false, false, 121, 81, 0.0), 1, R"(["up",121.0,81.0,0.0])"},
      {"eraser press", tablet(Kind::kPress, 1, false, true, 10, 20, 0.75), 1, R"(["down",10.0,20.0,0.75,"eraser"])"},
      {"eraser without pressure axis", tablet(Kind::kRelease, 1, false, true, 10, 20, std::nullopt), 1,
       R"(["up",10.0,20.0,null,"eraser"])"},
      {"pen without pressure axis", tablet(Kind::kMotion, 0, true, false, 10, 20, std::nullopt), 1,
       R"(["move",10.0,20.0,null])"},
      {"page zoomed to 200 %", tablet(Kind::kMotion, 0, true, false, 300, 100, 0.5), 2, R"(["move",150.0,50.0,0.5])"},
      {"invalid zoom counts as 1", tablet(Kind::kMotion, 0, true, false, 30, 10, 0.5), 0, R"(["move",30.0,10.0,0.5])"},
      {"pressure above the range", tablet(Kind::kMotion, 0, true, false, 1, 1, 1.2), 1, R"(["move",1.0,1.0,1.0])"},
      {"pressure below the range", tablet(Kind::kMotion, 0, true, false, 1, 1, -0.1), 1, R"(["move",1.0,1.0,0.0])"},
      {"pressure not a number", tablet(Kind::kMotion, 0, true, false, 1, 1, nan), 1, R"(["move",1.0,1.0,null])"},
      {"hovering", tablet(Kind::kMotion, 0, false, false, 1, 1, 0.0), 1, nullptr},
      {"barrel button press", tablet(Kind::kPress, 3, false, false, 1, 1, 0.0), 1, nullptr},
      {"barrel button release", tablet(Kind::kRelease, 2, false, false, 1, 1, 0.0), 1, nullptr},
      {"position not a number", tablet(Kind::kPress, 1, false, false, nan, 1, 0.5), 1, nullptr},
  };
  for (const auto& c : cases) {
    const auto sample = pen_hook_sample(c.event, c.zoom);
    if (c.sample == nullptr) {
      EXPECT_FALSE(sample.has_value()) << c.name;
    } else {
      // An assertion, because the next line dereferences the optional.
      ASSERT_TRUE(sample.has_value()) << c.name;
      EXPECT_EQ(*sample, Json::parse(c.sample)) << c.name;
    }
  }
}

TEST(PenSamples, PageCallPushesOnlyWhereTheHookExists) {
  // The && guard makes the script a no-op on a page that has not defined the hook.
  EXPECT_EQ(pen_hook_call(Json::parse(R"(["down",1.5,2,0.5])")),
            "window.__tavrinLinuxPen&&window.__tavrinLinuxPen([\"down\",1.5,2,0.5]);");
}

}  // namespace
}  // namespace tavrin::testing
