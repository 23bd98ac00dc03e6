// The status bar's live stage line: shown while the frame or the selected
// layer lies inside a live span.
import type { EditorStore } from '../document/editorStore';
import { frameInsideLiveSpan, LIVE_STAGE_READ_ONLY, liveStageState } from './liveStageView';

export function LiveStageStatus({ store }: { store: EditorStore }) {
  const state = store.state;
  const shown = frameInsideLiveSpan(state.document.value, state.frame.value) || state.liveMotionView.value;
  if (!shown) return null;
  const text = liveStageState(store).status.value || LIVE_STAGE_READ_ONLY;
  return (
    <span class="live-stage-status" aria-label="Live stage status" title={text}>
      {text}
    </span>
  );
}
