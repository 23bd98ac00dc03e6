// The parts the waypoint position and waypoint handle panels share: the
// owner select, the waypoint number with its count, the typed document
// target with the remembered-children opt-in, and the actions with the help
// and status lines. Accessible names start with the panel's subject ("Live
// waypoint", "Live group waypoint handle", …); button labels use its
// lower-case noun ("live waypoint", "live group waypoint handle", …).
import { numberText, readNumber } from '../base/numberText';
import type { HandlePanelModel } from './liveHandlePanelModel';
import type { LiveWaypointChoice } from './liveWaypoints';

type WaypointPanelModel = HandlePanelModel<LiveWaypointChoice>;

/** The select of the span owners, each named layer / span / group (with `grouped`) or item. */
export function WaypointOwnerField(props: { panel: WaypointPanelModel; label: string; aria: string; grouped: boolean }) {
  const { panel } = props;
  const { state } = panel;
  return (
    <label class="field">
      <span>{props.label}</span>
      <select aria-label={props.aria} value={state.index >= 0 ? String(state.index) : ''} disabled={state.dragging} onChange={(event) => panel.choose(event.currentTarget.value)}>
        {state.choices.map((entry, index) => (
          <option key={index} value={String(index)}>
            {[entry.layerId, entry.spanId, props.grouped ? entry.groupId : entry.shapeId].join(' / ')}
          </option>
        ))}
      </select>
    </label>
  );
}

/** The 1-based waypoint number of the chosen owner's path and how many waypoints it has. */
export function WaypointNumberField(props: { panel: WaypointPanelModel; subject: string }) {
  const { panel } = props;
  const { state } = panel;
  const count = state.choices[state.index]?.waypointCount ?? 0;
  return (
    <>
      <label class="field">
        <span>Waypoint number</span>
        <input
          type="number"
          min={1}
          step={1}
          max={count}
          aria-label={`${props.subject} number`}
          value={String(state.number)}
          disabled={state.dragging || state.index < 0}
          onChange={(event) => panel.chooseNumber(readNumber(event.currentTarget.value))}
        />
      </label>
      <small class="hint">{`${count} waypoints in this path.`}</small>
    </>
  );
}

/** The typed document X and Y of the target and whether remembered child timelines are evaluated. */
export function WaypointTargetFields(props: { panel: WaypointPanelModel; subject: string }) {
  const { panel, subject } = props;
  const { state } = panel;
  return (
    <>
      <label class="field">
        <span>Document X</span>
        <input type="number" step="any" aria-label={`${subject} document X`} value={numberText(state.x)} onChange={(event) => panel.setTarget('x', readNumber(event.currentTarget.value))} />
      </label>
      <label class="field">
        <span>Document Y</span>
        <input type="number" step="any" aria-label={`${subject} document Y`} value={numberText(state.y)} onChange={(event) => panel.setTarget('y', readNumber(event.currentTarget.value))} />
      </label>
      <label class="check">
        <input type="checkbox" aria-label={`${subject} remembered children`} checked={state.remembered} onChange={(event) => panel.setRemembered(event.currentTarget.checked)} />
        <span>Evaluate remembered child timelines</span>
      </label>
    </>
  );
}

/** Preview, use the draft target, Commit, Discard and Close, then the panel's help and its status line. */
export function WaypointPanelActions(props: { panel: WaypointPanelModel; subject: string; noun: string; chosen: boolean; useDraft: string; help: string }) {
  const { panel, noun } = props;
  const { state } = panel;
  return (
    <>
      <div class="button-row">
        <button type="button" disabled={!props.chosen || state.dragging} onClick={() => panel.preview()}>
          {`Preview ${noun}`}
        </button>
        <button type="button" disabled={!state.draft || state.dragging} onClick={() => panel.useDraftTarget()}>
          {props.useDraft}
        </button>
        <button type="button" disabled={!props.chosen || state.dragging} onClick={() => panel.commit()}>
          {`Commit ${noun}`}
        </button>
        <button type="button" onClick={() => panel.discard()}>
          {`Discard ${noun} preview`}
        </button>
        <button type="button" onClick={() => panel.close()}>
          {`Close ${noun} positions`}
        </button>
      </div>
      <p class="hint">{props.help}</p>
      <p class="hint" role="status" aria-label={`${props.subject} status`}>
        {state.status}
      </p>
    </>
  );
}
