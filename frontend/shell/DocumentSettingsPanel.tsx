// The document's settings in the editor: the "DOCUMENT SETTINGS" section of
// the properties sidebar (shown while no artwork is selected) and the canvas
// resize handles laid over the stage while the canvas is resized.
import { useEffect, useRef, useState } from 'preact/hooks';
import { CanvasResizeOverlay } from '../document/CanvasResizeOverlay';
import { DocumentSettingsFields } from '../document/DocumentSettingsFields';
import { activeCanvasResize, finishCanvasResize, proposeCanvasBounds } from '../document/documentSettings';
import type { Project } from '../document/records';
import { createStageView, viewMatrixOf, type StageView } from '../stage/editingStage';
import { nextUpdateTick, restoreEditorFocus } from './dialogs';
import { usePropertyPanel } from './PropertiesSidebar';
import { working, type ShellState } from './shellState';
import './documentSettings.css';
import { documentSettingsExclusion, liveEditingExclusion } from './editorMode';
import { heldPanel } from './commandReasons';

declare module './shellState' {
  interface WindowStage {
    /** The view (zoom, pan, rotation) of the editing stage. */
    view?: StageView;
  }
}

/** The view (zoom, pan, rotation) of the shell's editing stage. */
export function shellStageView(shell: ShellState): StageView {
  let view = shell.window.stage.view;
  if (!view) {
    view = createStageView();
    // The editing stage starts at 80 %; a new or opened document is then fitted.
    view.zoom.value = 0.8;
    shell.window.stage.view = view;
  }
  return view;
}

/** A symbol is edited in isolation: only the duration may change. */
export const symbolIsolation = (shell: ShellState): boolean => shell.mode.session('symbolInPlace').value;

/**
 * The settings are blocked: the sidebar is hidden, artwork is selected, a
 * symbol's timeline is open, an operation holds the editor, drawing work is
 * queued, a gesture, pen path, text or live-motion edit runs, or a dialog is open.
 * (Editing a symbol in isolation is answered separately: it leaves "Frames" usable.)
 */
export function documentSettingsBlocked(shell: ShellState): boolean {
  const state = shell.current.value.state;
  return (
    !shell.layout.value.sidebarVisible ||
    state.selection.value.length > 0 ||
    shell.mode.excludes(documentSettingsExclusion).value ||
    working(shell) ||
    state.gesture.value ||
    shell.dialog.value !== null ||
    shell.desktopScreen.value !== null ||
    shell.workspacesOpen.value ||
    shell.shortcutsOpen.value
  );
}

/** Stage units to CSS pixels of a stage element of the given size. */
function stageMatrix(view: StageView, size: { width: number; height: number }, document: Project) {
  return viewMatrixOf(view, size, document).matrix;
}

function movePan(view: StageView, delta: { x: number; y: number }): void {
  view.pan.value = { x: view.pan.value.x + delta.x, y: view.pan.value.y + delta.y };
}

function stageElement(): HTMLElement | null {
  return document.getElementById('drawing-stage');
}

/** Registers the "DOCUMENT SETTINGS" section; mounted only while no artwork is selected. */
export function DocumentSettingsRegistration({ shell }: { shell: ShellState }) {
  const state = shell.current.value.state;
  usePropertyPanel('document', {
    heading: 'DOCUMENT SETTINGS',
    blocked: heldPanel(shell, state.liveMotionView.value || shell.mode.excludes(liveEditingExclusion).value, liveEditingExclusion),
    render: () => <DocumentSettingsSection shell={shell} />,
  });
  return null;
}

function DocumentSettingsSection({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const view = shellStageView(shell);
  const linear = stageMatrix(view, { width: 0, height: 0 }, store.state.document.value);
  return (
    <DocumentSettingsFields
      store={store}
      blocked={documentSettingsBlocked(shell)}
      symbolIsolation={symbolIsolation(shell)}
      viewLinear={[linear[0], linear[1], linear[2], linear[3]]}
      onPan={(delta) => movePan(view, delta)}
      onFocusStage={() => stageElement()?.focus({ preventScroll: true })}
    />
  );
}

/** Where the stage element sits inside the layer's container, in CSS pixels. */
interface StageBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

function sameBox(a: StageBox | null, b: StageBox): boolean {
  return a !== null && a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;
}

/**
 * The resize handles over the stage element while the canvas is resized.
 * Escape cancels the resize; the focus then goes to "Resize canvas" or the stage.
 */
export function CanvasResizeLayer({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  void store.state.document.value;
  void store.state.revision.value;
  void store.state.canvasResize.value;
  const resize = activeCanvasResize(store, documentSettingsBlocked(shell) || symbolIsolation(shell));
  const view = shellStageView(shell);
  const layer = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState<StageBox | null>(null);
  const resizing = resize !== null;

  useEffect(() => {
    if (!resizing) return;
    const stage = stageElement();
    const container = layer.current?.parentElement;
    if (!stage || !container) return;
    const measure = () => {
      const outer = container.getBoundingClientRect();
      const inner = stage.getBoundingClientRect();
      const next = { left: inner.left - outer.left, top: inner.top - outer.top, width: stage.clientWidth, height: stage.clientHeight };
      setBox((previous) => (sameBox(previous, next) ? previous : next));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(stage);
    observer.observe(container);
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      finishCanvasResize(store, false);
      void nextUpdateTick().then(() => {
        const button = [...document.querySelectorAll<HTMLButtonElement>('#properties-sidebar .document-settings button')].find(
          (element) => element.textContent === 'Resize canvas',
        );
        restoreEditorFocus(shell, button ?? null);
      });
    };
    window.addEventListener('keydown', onKeyDown);
    return () => {
      observer.disconnect();
      window.removeEventListener('keydown', onKeyDown);
    };
  }, [resizing, store]);

  if (!resize || !box || box.width === 0 || box.height === 0) return <div ref={layer} hidden />;
  const matrix = stageMatrix(view, box, store.state.document.value);
  return (
    <div
      ref={layer}
      class="canvas-resize-layer"
      role="group"
      aria-label="Canvas resize handles"
      style={{ left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px` }}
    >
      <CanvasResizeOverlay
        bounds={resize.bounds}
        view={matrix}
        width={box.width}
        height={box.height}
        onPropose={(bounds) => proposeCanvasBounds(store, bounds)}
      />
    </div>
  );
}
