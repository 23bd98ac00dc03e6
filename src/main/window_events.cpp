#include "main/window_events.h"

#include <chrono>

#include "main/caller_checks.h"
#include "native_ffmpeg/ffmpeg_state.h"

namespace tavrin::app {
namespace {

constexpr auto kIdleCheck = std::chrono::milliseconds(25);

// On the main loop: looks again every 25 ms until the cancelled encode has
// ended, then asks the main window to close once more.
void close_when_ffmpeg_idle(shell::Shell& shell, shell::StateRegistry& states) {
  shell.post_delayed(kIdleCheck, [&shell, &states] {
    if (ffmpeg::is_ffmpeg_job_active(states.get<ffmpeg::FFmpegState>())) {
      close_when_ffmpeg_idle(shell, states);
      return;
    }
    try {
      if (shell.has_window("main")) shell.request_close("main");
    } catch (const shell::CommandFailure&) {
    }
  });
}

void close_secondary_windows(shell::Shell& shell) {
  for (const auto& label : shell.window_labels()) {
    if (label == "documentation" || is_script_panel_label(label)) {
      try {
        shell.request_close(label);
      } catch (const shell::CommandFailure&) {
      }
    }
  }
}

}  // namespace

void on_main_window_event(shell::Shell& shell, shell::StateRegistry& states, shell::WindowEvent& event) {
  if (event.label() != "main") return;
  auto& ffmpeg = states.get<ffmpeg::FFmpegState>();
  switch (event.kind()) {
    case shell::WindowEventKind::CloseRequested: {
      if (states.get<MainWindowCloseGuard>().unsaved) {
        try {
          shell.emit_to("main", kMainCloseRequestedEvent, nullptr);
          event.prevent_close();
          // The page now decides; a user who keeps the window (Cancel) must
          // be able to export again, so an earlier held close no longer counts.
          ffmpeg::clear_ffmpeg_closing(ffmpeg);
          return;
        } catch (const shell::CommandFailure&) {
          // A page that cannot be asked cannot answer either; the close goes on.
        }
      }
      int answer = ffmpeg::cancel_active_ffmpeg_job(ffmpeg);
      if (answer == 2) return;
      event.prevent_close();
      if (answer == 1) close_when_ffmpeg_idle(shell, states);
      return;
    }
    case shell::WindowEventKind::Destroyed:
      ffmpeg::take_active_ffmpeg_job(ffmpeg);
      close_secondary_windows(shell);
      return;
    case shell::WindowEventKind::Other:
      return;
  }
}

}  // namespace tavrin::app
