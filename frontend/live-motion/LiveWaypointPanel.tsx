// The waypoint position panels: one view over the shared panel model for the
// root, group and nested movie forms, whose labels put "group" or "nested
// movie" after "live".
import { PAGE_PANEL_DEPENDENCIES } from './handlePanelDependencies';
import { capital, usePanelModel } from './usePanelModel';
import type { HandlePanelDependencies, LiveHandlePanelProps } from './liveHandlePanelModel';
import { createLiveWaypointPanelModel, type LiveWaypointPanelModel } from './liveWaypointPanelModel';
import type { WaypointMode } from './liveWaypoints';
import { WaypointNumberField, WaypointOwnerField, WaypointPanelActions, WaypointTargetFields } from './waypointPanelFields';

interface WaypointForm {
  /** "live", "live group" or "live nested movie". */
  live: string;
  artwork: string;
  artworkAria: string;
  useDraft: string;
  help: string;
}

const FORMS: Record<WaypointMode, WaypointForm> = {
  waypoint: {
    live: 'live',
    artwork: 'Original artwork',
    artworkAria: 'Live waypoint root',
    useDraft: 'Use waypoint draft target',
    help: 'Edits one existing waypoint in the shared path for every root in this tween. Preview is unapplied. Dragging normally creates a draft; Use waypoint draft target copies its coordinates to the numeric fields. Commit records one edit. Author on release is a separate opt-in.',
  },
  groupWaypoint: {
    live: 'live group',
    artwork: 'Original group',
    artworkAria: 'Live group waypoint group',
    useDraft: 'Use group waypoint draft target',
    help: 'Edits shared path offsets for every group and loose object in this tween, using the selected group’s original first member as the document reference. Preview is unapplied. Dragging normally creates a draft; Use group waypoint draft target copies its coordinates to the numeric fields. Commit records one edit. Author on release saves each completed drag as one edit when enabled.',
  },
  treeWaypoint: {
    live: 'live nested movie',
    artwork: 'Original artwork',
    artworkAria: 'Live nested movie waypoint root',
    useDraft: 'Use nested waypoint draft target',
    help: 'Edits one existing waypoint in the shared path for every root in this tween. Preview is unapplied. Dragging creates a draft; Use nested waypoint draft target copies its coordinates to the numeric fields. Commit records one edit. Author on release is a separate opt-in.',
  },
};

function WaypointPanel(props: LiveHandlePanelProps & { mode: WaypointMode; dependencies?: HandlePanelDependencies }) {
  const panel = usePanelModel((changed) => createLiveWaypointPanelModel(props.mode, props, changed, props.dependencies ?? PAGE_PANEL_DEPENDENCIES));
  const form = FORMS[props.mode];
  const Live = capital(form.live);
  const { state } = panel;
  const chosen = state.index >= 0 && Number.isFinite(state.x);
  return (
    <section class="live-handle-panel" aria-label={`${Live} waypoint positions`}>
      <h3>{`${form.live} waypoint`.toUpperCase()}</h3>
      <WaypointOwnerField panel={panel} label={form.artwork} aria={form.artworkAria} grouped={props.mode === 'groupWaypoint'} />
      <WaypointNumberField panel={panel} subject={`${Live} waypoint`} />
      <WaypointTargetFields panel={panel} subject={`${Live} waypoint`} />
      <label class="check">
        <input type="checkbox" aria-label={`Drag ${form.live} waypoints`} checked={state.drag} onChange={(event) => panel.setDrag(event.currentTarget.checked)} />
        <span>Drag original waypoint on the stage</span>
      </label>
      <label class="check">
        <input type="checkbox" checked={state.authoring} onChange={(event) => panel.setAuthoring(event.currentTarget.checked)} />
        <span>{`Author ${form.live} waypoint on release`}</span>
      </label>
      <WaypointPanelActions panel={panel} subject={`${Live} waypoint`} noun={`${form.live} waypoint`} chosen={chosen} useDraft={form.useDraft} help={form.help} />
    </section>
  );
}

type PanelProps = LiveHandlePanelProps & { dependencies?: HandlePanelDependencies };

export const LiveWaypointPanel = (props: PanelProps) => <WaypointPanel {...props} mode="waypoint" />;
export const LiveGroupWaypointPanel = (props: PanelProps) => <WaypointPanel {...props} mode="groupWaypoint" />;
export const NestedMovieWaypointPanel = (props: PanelProps) => <WaypointPanel {...props} mode="treeWaypoint" />;
