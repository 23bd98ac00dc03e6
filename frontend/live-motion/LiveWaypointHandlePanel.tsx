// The waypoint handle panels: one view over the shared panel model for the
// root and group forms. The group form adds a note on the chosen group, names
// its owner select "Original group" and has a drag opt-in per coupling.
import { PAGE_PANEL_DEPENDENCIES } from './handlePanelDependencies';
import { capital, usePanelModel } from './usePanelModel';
import type { HandlePanelDependencies, LiveHandlePanelProps } from './liveHandlePanelModel';
import { createLiveWaypointHandlePanelModel, type LiveWaypointHandlePanelModel } from './liveWaypointHandlePanelModel';
import type { TangentMode } from './liveWaypoints';
import { WaypointNumberField, WaypointOwnerField, WaypointPanelActions, WaypointTargetFields } from './waypointPanelFields';

interface HandleForm {
  /** "live" or "live group". */
  live: string;
  artwork: string;
  artworkAria: string;
  couplingLabel: string;
  useDraft: string;
  /** The independent drag opt-in: its label and accessible name. */
  drag: string;
  dragAria: string;
  alignedAuthoring: string;
  /** The aligned coupling's own drag opt-in (group form). */
  alignedDrag?: { label: string; aria: string };
  help: string;
}

const FORMS: Record<TangentMode, HandleForm> = {
  waypointTangent: {
    live: 'live',
    artwork: 'Original artwork',
    artworkAria: 'Live waypoint handle root',
    couplingLabel: 'Coupling',
    useDraft: 'Use waypoint handle draft target',
    drag: 'Drag original waypoint handle on the stage',
    dragAria: 'Drag live waypoint handles',
    alignedAuthoring: 'Author aligned waypoint handles on release',
    help: 'Moves one explicit control of an existing waypoint in the shared path for every root in this tween. Align opposite handle also turns the waypoint’s other control to point the opposite way and keeps its length. Preview is unapplied. Dragging normally creates a draft; Use waypoint handle draft target copies its coordinates to the numeric fields. Commit records one edit. Author on release is a separate opt-in for each coupling.',
  },
  groupWaypointTangent: {
    live: 'live group',
    artwork: 'Original group',
    artworkAria: 'Live group waypoint handle group',
    couplingLabel: 'Handle coupling',
    useDraft: 'Use group waypoint handle draft target',
    drag: 'Drag original group waypoint handles',
    dragAria: 'Drag live group waypoint handles',
    alignedAuthoring: 'Author aligned group waypoint handles on release',
    alignedDrag: { label: 'Drag aligned original group waypoint handles', aria: 'Drag aligned live group waypoint handles' },
    help: 'Moves one explicit control of an existing waypoint in the shared path for every group and loose object in this tween, using the selected group’s original first member as the document reference. Align opposite handle also turns the waypoint’s other control to point the opposite way and keeps its length. Preview is unapplied. Dragging normally creates a draft; Use group waypoint handle draft target copies its coordinates to the numeric fields. Commit records one edit. Each coupling has its own drag and author-on-release opt-ins.',
  },
};

function WaypointHandlePanel(props: LiveHandlePanelProps & { mode: TangentMode; dependencies?: HandlePanelDependencies }) {
  const panel = usePanelModel((changed) => createLiveWaypointHandlePanelModel(props.mode, props, changed, props.dependencies ?? PAGE_PANEL_DEPENDENCIES));
  const form = FORMS[props.mode];
  const Live = capital(form.live);
  const subject = `${Live} waypoint handle`;
  const { state } = panel;
  const grouped = props.mode === 'groupWaypointTangent';
  const chosen = state.handle !== null && Number.isFinite(state.x);
  const aligned = state.coupling === 'aligned';
  const members = state.handle?.groupShapeIds as readonly string[] | undefined;
  return (
    <section class="live-handle-panel" aria-label={`${subject} positions`}>
      <h3>{`${form.live} waypoint handle`.toUpperCase()}</h3>
      {grouped && state.handle && members && <p class="hint">{`Group members: ${members.length}. Artwork items sharing this path: ${state.handle.shapeIds.length}.`}</p>}
      <WaypointOwnerField panel={panel} label={form.artwork} aria={form.artworkAria} grouped={grouped} />
      <WaypointNumberField panel={panel} subject={subject} />
      <label class="field">
        <span>Handle role</span>
        <select aria-label={`${subject} role`} value={state.role} disabled={state.dragging} onChange={(event) => panel.chooseRole(event.currentTarget.value)}>
          <option value="outgoing">Outgoing</option>
          <option value="incoming">Incoming</option>
        </select>
      </label>
      <label class="field">
        <span>{form.couplingLabel}</span>
        <select aria-label={`${subject} coupling`} value={state.coupling} onChange={(event) => panel.setCoupling(event.currentTarget.value)}>
          <option value="independent">Independent</option>
          <option value="aligned">Align opposite handle</option>
        </select>
      </label>
      <WaypointTargetFields panel={panel} subject={subject} />
      <label class="check">
        <input type="checkbox" aria-label={form.dragAria} checked={state.drag} disabled={grouped && aligned} onChange={(event) => panel.setDrag(event.currentTarget.checked)} />
        <span>{form.drag}</span>
      </label>
      <label class="check">
        <input type="checkbox" checked={state.authoring} disabled={aligned} onChange={(event) => panel.setAuthoring(event.currentTarget.checked)} />
        <span>{`Author ${form.live} waypoint handle on release`}</span>
      </label>
      {form.alignedDrag && (
        <label class="check">
          <input type="checkbox" aria-label={form.alignedDrag.aria} checked={state.alignedDrag} disabled={!aligned} onChange={(event) => panel.setAlignedDrag(event.currentTarget.checked)} />
          <span>{form.alignedDrag.label}</span>
        </label>
      )}
      <label class="check">
        <input
          type="checkbox"
          aria-label={`Author aligned ${form.live} waypoint handles on release`}
          checked={state.alignedAuthoring}
          disabled={!aligned}
          onChange={(event) => panel.setAlignedAuthoring(event.currentTarget.checked)}
        />
        <span>{form.alignedAuthoring}</span>
      </label>
      <WaypointPanelActions panel={panel} subject={subject} noun={`${form.live} waypoint handle`} chosen={chosen} useDraft={form.useDraft} help={form.help} />
    </section>
  );
}

type PanelProps = LiveHandlePanelProps & { dependencies?: HandlePanelDependencies };

export const LiveWaypointHandlePanel = (props: PanelProps) => <WaypointHandlePanel {...props} mode="waypointTangent" />;
export const LiveGroupWaypointHandlePanel = (props: PanelProps) => <WaypointHandlePanel {...props} mode="groupWaypointTangent" />;
