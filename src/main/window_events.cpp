#include "main/window_events.h"

#include <chrono>
#include <thread>

#include "main/caller_checks.h"
#include "native_ffmpeg/ffmpeg_state.h"

namespace tavrin::app {
namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(25);

void wait_for_ffmpeg_idle(shell::Shell& shell, shell::StateRegistry& states) {
  auto& ffmpeg = states.get<ffmpeg::FFmpegState>();
  while (ffmpeg::is_ffmpeg_job_active(ffmpeg)) std::this_thread::sleep_for(kIdlePoll);
  shell.post_to_main([&shell] {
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
      int answer = ffmpeg::cancel_active_ffmpeg_job(ffmpeg);
      if (answer == 2) return;
      event.prevent_close();
      if (answer == 1) shell.spawn_task([&shell, &states] { wait_for_ffmpeg_idle(shell, states); });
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
