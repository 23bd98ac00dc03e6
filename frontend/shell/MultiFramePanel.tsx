// The "MULTI-FRAME EDITING" section of the Selection tool over a timeline range:
// "Move multiple frames" turns the mode on for the timeline's selected range
// (or the current frame of the current layer); its commands move, transform
// and delete the chosen artwork in every key of the range, move one anchor of
// each chosen path, and centre, remember or forget the shared pivot. With
// cross-layer selection on, move, transform and delete act on its picks.
import { useState } from 'preact/hooks';
import { editCrossLayerArtwork } from '../selection/crossLayerSelection';
import {
  centreMultiFramePivot,
  clearMultiFrameSelection,
  deleteMultiFrame,
  forgetMultiFramePivot,
  moveMultiFrame,
  moveMultiFrameAnchorsOf,
  multiFramePivot,
  multiFrameScope,
  multiFrameSession,
  rememberMultiFramePivot,
  rotationScaleAbout,
  selectAllMultiFrame,
  setMultiFrameEditing,
  transformMultiFrame,
} from '../selection/multiFrameSession';
import { timelineView } from '../timeline/timelineState';
import { usePropertyPanel } from './PropertiesSidebar';
import { NumberField, run } from './SelectionPanels';
import { working, type ShellState } from './shellState';
import { heldPanel, heldReasonLine } from './commandReasons';

const SAMPLED_STAGE = { sessions: ['sampledStage'] } as const;

function MultiFramePanel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const session = multiFrameSession(store);
  const [move, setMove] = useState({ x: 0, y: 0 });
  const [turn, setTurn] = useState({ degrees: 0, percent: 100 });
  const [anchor, setAnchor] = useState({ number: 1, x: 0, y: 0 });
  const blocked = working(shell) || store.state.liveMotionView.value || shell.mode.session('sampledStage').value;
  const held = heldPanel(shell, blocked, SAMPLED_STAGE);
  const on = session.on.value;
  const crossLayer = shell.mode.session('crossLayerSelection').value;
  const scope = multiFrameScope(store);
  const pivot = on ? multiFramePivot(store) : null;
  const picks = session.picks.value;
  const act = (action: () => unknown) => run(store, action);
  return (
    <div class="multi-frame-panel" title={held ?? undefined}>
      {heldReasonLine(held) !== null && (
        <p class="hint panel-held-reason" role="note">
          {held}
        </p>
      )}
      <label class="field checkbox">
        <input type="checkbox" checked={on} disabled={blocked} onChange={(event) => setMultiFrameEditing(store, event.currentTarget.checked)} />
        <span>Move multiple frames</span>
      </label>
      {on && (
        <>
          <p class="hint">{`Frames ${scope.start + 1}–${scope.end + 1} on ${scope.layerIds.length} ${scope.layerIds.length === 1 ? 'layer' : 'layers'}; ${picks === null ? 'all artwork' : `${picks.length} chosen`}`}</p>
          <label class="field checkbox">
            <input type="checkbox" checked={session.pickAcross.value} onChange={(event) => void (session.pickAcross.value = event.currentTarget.checked)} />
            <span>Pick objects across frames</span>
          </label>
          <label class="field checkbox">
            <input type="checkbox" checked={session.showHandles.value} onChange={(event) => void (session.showHandles.value = event.currentTarget.checked)} />
            <span>Show multi-frame transform handles</span>
          </label>
          <button type="button" disabled={blocked} onClick={() => selectAllMultiFrame(store)}>Select all multi-frame objects</button>
          <button type="button" disabled={blocked} onClick={() => clearMultiFrameSelection(store)}>Clear multi-frame selection</button>
          <NumberField label="Move X" value={move.x} min={-100000} max={100000} disabled={blocked} onCommit={(x) => setMove({ ...move, x })} />
          <NumberField label="Move Y" value={move.y} min={-100000} max={100000} disabled={blocked} onCommit={(y) => setMove({ ...move, y })} />
          <button
            type="button"
            disabled={blocked}
            onClick={() => act(() => (crossLayer ? editCrossLayerArtwork(store, { kind: 'move', dx: move.x, dy: move.y }) : moveMultiFrame(store, move.x, move.y)))}
          >
            Move multi-frame artwork
          </button>
          <NumberField label="Rotation degrees" value={turn.degrees} disabled={blocked} onCommit={(degrees) => setTurn({ ...turn, degrees })} />
          <NumberField label="Scale %" value={turn.percent} min={1} disabled={blocked} onCommit={(percent) => setTurn({ ...turn, percent })} />
          <button
            type="button"
            disabled={blocked || pivot === null}
            onClick={() =>
              act(() =>
                crossLayer && pivot
                  ? editCrossLayerArtwork(store, { kind: 'transform', matrix: rotationScaleAbout(pivot, turn.degrees, turn.percent) })
                  : transformMultiFrame(store, turn.degrees, turn.percent),
              )
            }
          >
            Transform multi-frame artwork
          </button>
          <button type="button" disabled={blocked} onClick={() => act(() => (crossLayer ? editCrossLayerArtwork(store, { kind: 'delete' }) : deleteMultiFrame(store)))}>
            Delete multi-frame artwork
          </button>
          <NumberField label="Anchor number" value={anchor.number} min={1} step={1} disabled={blocked} onCommit={(number) => setAnchor({ ...anchor, number })} />
          <NumberField label="Anchor X offset" value={anchor.x} disabled={blocked} onCommit={(x) => setAnchor({ ...anchor, x })} />
          <NumberField label="Anchor Y offset" value={anchor.y} disabled={blocked} onCommit={(y) => setAnchor({ ...anchor, y })} />
          <button type="button" disabled={blocked} onClick={() => act(() => moveMultiFrameAnchorsOf(store, anchor.number, anchor.x, anchor.y))}>
            Move multi-frame anchors
          </button>
          <p class="hint">{pivot ? `Pivot ${Math.round(pivot.x * 100) / 100}, ${Math.round(pivot.y * 100) / 100}` : 'No artwork chosen'}</p>
          <button type="button" disabled={blocked} onClick={() => centreMultiFramePivot(store)}>Center multi-frame pivot</button>
          <button type="button" disabled={blocked || pivot === null} title={!blocked && pivot === null ? 'No artwork chosen' : undefined} onClick={() => act(() => rememberMultiFramePivot(store))}>Remember pivot</button>
          <button
            type="button"
            disabled={blocked || store.state.document.value.multiFramePivot === undefined}
            title={!blocked && store.state.document.value.multiFramePivot === undefined ? 'No pivot is saved.' : undefined}
            onClick={() => act(() => forgetMultiFramePivot(store))}>
            Forget saved pivot
          </button>
        </>
      )}
    </div>
  );
}

/** The section shows with the Selection tool while the timeline has a selected range or the mode is on. */
export function multiFramePanelShown(shell: ShellState): boolean {
  const store = shell.current.value;
  return shell.tools.tool.value === 'select' && (timelineView(store).selection.value !== null || multiFrameSession(store).on.value);
}

/** The multi-frame section. */
export function MultiFramePanelRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('multiFrame', { heading: 'MULTI-FRAME EDITING', blocked: null, render: () => <MultiFramePanel shell={shell} /> });
  return null;
}
