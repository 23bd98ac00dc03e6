// The editor's live route controls: the one open `LiveCurveSession` of a
// window, the "TWEEN CONTROLS" section that shows its panel, the stage
// hooks that route pointer events, Escape and painting to that panel, and
// the watchers that close the controls when the editor moves under them.
import { effect, signal, type Signal } from '@preact/signals';
import { useEffect, useRef } from 'preact/hooks';
import { clearNotice, showNotice } from '../document/editorView';
import { liveCurveModeAvailable } from '../live-motion/liveCurveModes';
import type { LiveCurveMode, LiveCurveSession, LiveHandleStageHooks, StageViewBase } from '../live-motion/liveHandleTypes';
import { liveCurveFamilies } from '../live-motion/liveCurveFamilies';
import { createLiveCurveControls, type LiveCurveControls } from '../live-motion/liveCurvePublication';
import { clockTopologyStamp } from '../live-motion/liveHandleCapture';
import { viewMatrixOf, type EditingStage } from '../stage/editingStage';
import { selectFrames } from '../timeline/timelineState';
import type { StageRoute } from '../tools/stagePointerRouter';
import { shellStageView } from './DocumentSettingsPanel';
import { restoreEditorFocus } from './dialogs';
import { activatePanel } from './panelLayout';
import { usePropertyPanel } from './PropertiesSidebar';
import { SampledPointSection } from './sampledPointControls';
import { SampledUnitSection } from './sampledPoseControls';
import { SelectionSetSection } from './sampledSelectionControls';
import { SampledRouteSection } from './sampledRouteControls';
import { SampledStageSection } from './sampledStageControls';
import { editorBusy, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';

interface ShellLiveControls {
  controls: LiveCurveControls;
  /** The handlers the open panel connected, or undefined. */
  handlers: Signal<LiveHandleStageHooks | undefined>;
  /** The mounted editing stage. */
  stage: Signal<EditingStage | null>;
  /** Where the focus goes back when the controls close. */
  origin: HTMLElement | null;
}

const installed = new WeakMap<ShellState, ShellLiveControls>();

export function shellLiveCurves(shell: ShellState): ShellLiveControls {
  let entry = installed.get(shell);
  if (entry) return entry;
  const controls = createLiveCurveControls({
    store: () => shell.current.value,
    busy: () => editorBusy(shell, { allowLiveControls: true }),
    commandMode: () => shell.dialog.value,
    tool: () => shell.tools.tool.value,
    chooseSelectTool: () => {
      if (!shellStageTools(shell).chooseTool('select')) shell.tools.tool.value = 'select';
    },
    closeMenu: () => void (shell.openMenu.value = null),
    clearFrameRange: () => selectFrames(shell.current.value, null),
    family: (mode) => liveCurveFamilies[mode],
    clockTopology: clockTopologyStamp,
    showError: (error) => showNotice(shell.current.value, error instanceof Error ? error : new Error(String(error))),
    clearError: () => clearNotice(shell.current.value),
  });
  entry = { controls, handlers: signal(undefined), stage: signal(null), origin: null };
  installed.set(shell, entry);
  return entry;
}

/** Whether the Control menu entry of the mode is disabled: the editor is busy, its family is absent or no live span fits it. */
export function liveCurveEntryDisabled(shell: ShellState, mode: LiveCurveMode): boolean {
  const state = shell.current.value.state;
  return editorBusy(shell) || liveCurveFamilies[mode] === undefined || !liveCurveModeAvailable(mode, state.document.value, state.frame.value);
}

/** Opens the controls of the mode from a command; the focus returns to `origin` when they close. */
export function publishLiveCurve(shell: ShellState, mode: LiveCurveMode = 'root', origin: HTMLElement | null = null): void {
  const live = shellLiveCurves(shell);
  live.controls.publishLiveCurve(mode);
  if (live.controls.session.peek() === null) return;
  live.origin = origin;
  const layout = shell.layout.value;
  shell.layout.value = { ...activatePanel(layout, 'live'), hidden: layout.hidden.filter((id) => id !== 'live'), sidebarVisible: true, sidebarCollapsed: false };
}

/**
 * Keeps the controls in step with the editor: the busy flag follows the open
 * session; frame moves, tool changes and sampled-stage switches advance the
 * counter; any change of document, frame, revision, tool, layer, selection
 * or command mode re-runs the session's check.
 */
export function installLiveCurveControls(shell: ShellState): () => void {
  const live = shellLiveCurves(shell);
  const { controls } = live;
  let previous: { frame: number; tool: string; sampled: boolean } | null = null;
  const stopFlag = effect(() => {
    const open = controls.session.value !== null;
    shell.work.liveSession.value = open;
    if (!open) live.handlers.value = undefined;
  });
  const stopWatch = effect(() => {
    const state = shell.current.value.state;
    const now = { frame: state.frame.value, tool: shell.tools.tool.value, sampled: shell.work.sampledMotion.value };
    void state.document.value;
    void state.revision.value;
    void state.activeLayerId.value;
    void state.selection.value;
    void shell.dialog.value;
    void controls.notice.value;
    const moved = previous !== null && (previous.frame !== now.frame || previous.tool !== now.tool || previous.sampled !== now.sampled);
    previous = now;
    if (moved && controls.session.peek() !== null) controls.advance();
    controls.revalidate();
  });
  let wasOpen = false;
  const stopFocus = effect(() => {
    const open = controls.session.value !== null;
    if (wasOpen && !open) restoreEditorFocus(shell, live.origin);
    wasOpen = open;
  });
  return () => {
    stopFlag();
    stopWatch();
    stopFocus();
  };
}

/** Escape cancels the panel's gesture; other keys outside inputs, selects and buttons do nothing while the controls are open. */
export function liveCurveKeyDown(shell: ShellState, event: KeyboardEvent): boolean {
  const live = installed.get(shell);
  if (!live || live.controls.session.peek() === null) return false;
  const target = event.target instanceof Element ? event.target : null;
  if (event.key === 'Escape') {
    event.preventDefault();
    live.handlers.peek()?.cancel();
    return true;
  }
  if (target?.closest('input, select, button, textarea')) return false;
  event.preventDefault();
  return true;
}

/** The view a panel reads: where the document origin lies in the canvas box, the zoom and the canvas size. */
export function stageViewOf(shell: ShellState, stage: EditingStage | null): StageViewBase {
  const view = shellStageView(shell);
  const width = stage?.canvas.clientWidth ?? 0;
  const height = stage?.canvas.clientHeight ?? 0;
  const project = shell.current.value.state.document.value;
  const { matrix } = viewMatrixOf(view, { width, height }, project);
  return { origin: { x: matrix[4], y: matrix[5] }, zoom: view.zoom.value, width, height };
}

/** Connects the mounted stage: the pointer router's "live curve" route and the painting hooks go to the open panel. */
export function installLiveCurveStage(shell: ShellState, stage: EditingStage): () => void {
  const live = shellLiveCurves(shell);
  live.stage.value = stage;
  const tools = shellStageTools(shell);
  // Every stage press goes to the open panel, taken or not: nothing falls through to the drawing tools.
  const route: StageRoute = {
    active: () => live.controls.session.peek() !== null,
    down: (event) => void live.handlers.peek()?.down(event),
    move: (event) => {
      live.handlers.peek()?.move(event);
      return true;
    },
    up: (event) => {
      live.handlers.peek()?.up(event);
      return true;
    },
    cancel: () => live.handlers.peek()?.cancel(),
  };
  tools.hooks.liveCurve = route;
  const stopPaint = effect(() => {
    const handlers = live.handlers.value;
    stage.view.liveControls.value =
      live.controls.session.value === null
        ? null
        : {
            scene: (context, scale) => handlers?.scene(context, scale) === true,
            handles: (context) => handlers?.handles(context),
          };
  });
  return () => {
    stopPaint();
    stage.view.liveControls.value = null;
    if (tools.hooks.liveCurve === route) tools.hooks.liveCurve = undefined;
    if (live.stage.peek() === stage) live.stage.value = null;
  };
}

function OpenPanel({ shell, session }: { shell: ShellState; session: LiveCurveSession }) {
  const live = shellLiveCurves(shell);
  const Panel = liveCurveFamilies[session.mode]?.panel;
  const stage = live.stage.value;
  const alive = useRef(true);
  useEffect(() => () => {
    alive.current = false;
    if (live.controls.session.peek()?.id !== session.id) live.handlers.value = undefined;
  }, []);
  if (!Panel) return null;
  return (
    <Panel
      snapshot={session.snapshot}
      at={session.at}
      validate={session.validate}
      publish={session.publish}
      canvas={stage?.canvas ?? null}
      view={() => stageViewOf(shell, live.stage.peek())}
      close={() => {
        if (live.controls.session.peek()?.id === session.id) live.controls.close();
      }}
      connect={(handlers) => {
        if (!alive.current && handlers !== undefined) return;
        live.handlers.value = handlers;
        live.stage.peek()?.requestRepaint();
      }}
      invalidate={() => live.stage.peek()?.requestRepaint()}
      independent={session.mode === 'independentGroup' ? true : undefined}
    />
  );
}

function LiveSection({ shell }: { shell: ShellState }) {
  const { controls } = shellLiveCurves(shell);
  const session = controls.session.value;
  const line = controls.noticeLine();
  return (
    <div class="live-curve-section">
      {line !== null && <p class="live-route-notice">{line}</p>}
      {session && <OpenPanel key={session.id} shell={shell} session={session} />}
      <SampledStageSection
        shell={shell}
        unitControls={
          <>
            <SampledUnitSection shell={shell} />
            <SampledPointSection shell={shell} />
            <SampledRouteSection shell={shell} />
          </>
        }
        setControls={<SelectionSetSection shell={shell} />}
      />
    </div>
  );
}

/** The "TWEEN CONTROLS" section while live route controls are open, their independent route notice shows or the sampled stage shows. */
export function LiveCurveSectionRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('live', { heading: 'TWEEN CONTROLS', blocked: false, render: () => <LiveSection shell={shell} /> });
  return null;
}

/** Whether the section has something to show. */
export function liveCurveSectionShown(shell: ShellState): boolean {
  const { controls } = shellLiveCurves(shell);
  return controls.session.value !== null || controls.noticeLine() !== null || shell.work.sampledMotion.value;
}
