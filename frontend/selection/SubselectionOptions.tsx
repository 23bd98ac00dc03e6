// The Subselection's option strip under the tools panel: the count of picked
// anchors, the segment position for inserting after the picked anchor, and
// the anchor commands.
import type { Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import type { ToolId } from '../tools/toolTable';
import {
  anchorCommandState,
  approximateDissolveAllowed,
  convertSelectedAnchors,
  dissolveHint,
  dissolveSelectedAnchor,
  insertAnchorAfterSelection,
  joinBezierEndpoints,
  setPathClosed,
  splitPathAtAnchor,
} from './anchorCommands';
import { anchorCountText } from './nodeSets';
import { activeLayer, focusedShape } from './subselectionTool';

export interface SubselectionOptionsProps {
  tool: ToolId;
  store: EditorStore;
  /** "Segment position %", 1..99. */
  segmentPosition: Signal<number>;
  /** Work, a gesture or a dialog holds the editor. */
  blocked: boolean;
}

export function SubselectionOptions({ tool, store, segmentPosition, blocked }: SubselectionOptionsProps) {
  if (tool !== 'subselect') return null;
  void store.state.document.value;
  void store.state.nodeSelection.value;
  void store.state.selection.value;
  const state = anchorCommandState(store);
  const off = blocked || state.locked;
  const layer = activeLayer(store);
  const shape = focusedShape(store);
  const approximate = layer && shape ? approximateDissolveAllowed(shape, layer, store.state.frame.value) : false;
  return (
    <div class="shape-tool-options subselection-options" role="group" aria-label="Subselection options">
      <output aria-live="polite">{anchorCountText(state.count)}</output>
      <label>
        Segment position %
        <input
          type="number"
          min={1}
          max={99}
          value={segmentPosition.value}
          onChange={(event) => {
            const value = Number((event.currentTarget as HTMLInputElement).value);
            if (Number.isFinite(value)) segmentPosition.value = Math.min(99, Math.max(1, value));
            (event.currentTarget as HTMLInputElement).value = String(segmentPosition.value);
          }}
        />
      </label>
      <button type="button" disabled={off || !state.insertable} onClick={() => insertAnchorAfterSelection(store, segmentPosition.value)}>
        Insert anchor after selection
      </button>
      <button type="button" disabled={off || !state.convertible} onClick={() => convertSelectedAnchors(store, 'smooth')}>
        Smooth selected anchors
      </button>
      <button type="button" disabled={off || !state.convertible} onClick={() => convertSelectedAnchors(store, 'corner')}>
        Corner selected anchors
      </button>
      <button type="button" disabled={off || !state.dissolvable} title={dissolveHint(store)} onClick={() => dissolveSelectedAnchor(store)}>
        {approximate ? 'Dissolve anchor' : 'Dissolve redundant anchor'}
      </button>
      <button type="button" disabled={off || !state.splittable} onClick={() => splitPathAtAnchor(store)}>
        Split path at anchor
      </button>
      <label>
        <input type="checkbox" disabled={off || !state.bezier} checked={state.closed} onChange={(event) => setPathClosed(store, (event.currentTarget as HTMLInputElement).checked)} />
        Closed
      </label>
      <button type="button" disabled={off || !state.bezier} onClick={() => setPathClosed(store, !state.closed)}>
        {state.closed ? 'Open Bezier path' : 'Close Bezier path'}
      </button>
      <button type="button" disabled={off || store.state.selection.value.length !== 2} onClick={() => joinBezierEndpoints(store)}>
        Join Bezier endpoints
      </button>
    </div>
  );
}
