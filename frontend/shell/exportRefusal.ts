// Why an export cannot start now, in words the user reads: in the status
// line when a command refuses, and in the tooltip of a menu item or button
// that shows disabled for it. Kept apart from the export runners, which load
// on first use, so that menus can ask without loading them.
import type { EditorStore } from '../document/editorStore';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';

export const EXPORT_WAITS_FOR_WORK = 'Wait until the current operation finishes, then export.';
export const EXPORT_ALREADY_RUNNING = 'Another export is running. Wait for it to finish or cancel it.';
export const EXPORT_WAITS_FOR_KEY =
  'Exports wait while the current layer shows a frame between tween keys. Move the playhead to a key or outside the tween, then export.';
export const BROWSER_ONLY_EXPORT =
  'Available only in the browser build. In the desktop program, export a frame with "Single frame" and video with "FFmpeg input bundle" › "Encode desktop timeline…".';

export const BROWSER_ONLY_FRAME_PNG = 'Available only in the browser build. In the desktop program, use File › Export single frame….';

/** The reason an export of the store's document must not start now, or null when it may. */
export function exportRefusal(store: EditorStore, anotherRunning: boolean): string | null {
  const state = store.state;
  if (anotherRunning) return EXPORT_ALREADY_RUNNING;
  if (state.busy.value !== '') return EXPORT_WAITS_FOR_WORK;
  if (hasLiveMotionSpans(state.document.value) && state.liveMotionView.value) return EXPORT_WAITS_FOR_KEY;
  return null;
}
