// On-canvas text editing in the editor window: the window's text sessions,
// the Text tool on the stage, a Selection-tool double click on a selected
// text, the draft shown by the stage, and the editor laid over the stage
// while a session is open.
import { effect } from '@preact/signals';
import type { Shape } from '../document/records';
import { viewMatrixOf, type EditingStage } from '../stage/editingStage';
import { CanvasTextEditor, type CanvasTextEditorApi } from '../text/CanvasTextEditor';
import { TEXT_OPERATIONS, type TextFormatting } from '../text/textEditorModel';
import { fitTextBox } from '../text/textOperations';
import { measuringContext } from '../text/textEditorGeometry';
import { createTextSessions, type TextSessions } from '../text/textSession';
import { beginTextGesture, type TextTool } from '../tools/textTool';
import type { StageTools } from '../tools/stageTools';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import { shellStageView } from './DocumentSettingsPanel';
import { anyDialogOpen, stageGesture, working, type ShellState } from './shellState';
import { textSessionExclusion } from './editorMode';

export interface ShellTextEditing {
  sessions: TextSessions;
  /** The open editor's operations, while one is mounted: the text panel's link to it. */
  editor: { current: CanvasTextEditorApi | null };
  tool?: TextTool;
}

declare module './shellState' {
  interface WindowText {
    editing?: ShellTextEditing;
  }
}

const measure = (shape: Shape): Shape => fitTextBox(measuringContext(), shape);

/** Busy for text sessions: everything of the editor's busy test except the text session itself. */
function textBusy(shell: ShellState): boolean {
  return (
    working(shell) ||
    stageGesture(shell) ||
    shell.mode.excludes(textSessionExclusion).value ||
    anyDialogOpen(shell) ||
    shell.desktopScreen.value !== null
  );
}

export function shellTextEditing(shell: ShellState): ShellTextEditing {
  let found = shell.window.text.editing;
  if (found) return found;
  const link = shell.textPanel;
  const sessions = createTextSessions({
    store: () => shell.current.value,
    busy: () => textBusy(shell),
    fill: () => shell.tools.fill.value,
    stroke: () => shell.tools.stroke.value,
    autoRefresh: () => shell.current.value.services.autoRefreshRememberedEndpoints?.() ?? false,
    editing: (open) => {
      shell.mode.setGesture('textEdit', open);
      if (!open) link.report.value = null;
    },
    clearContentSelection: () => void (link.range.value = null),
    focusStage: () => (document.getElementById('drawing-stage') as HTMLCanvasElement | null)?.focus({ preventScroll: true }),
  });
  const editor = {
    get current(): CanvasTextEditorApi | null {
      return link.editor.value;
    },
    set current(api: CanvasTextEditorApi | null) {
      link.editor.value = api;
    },
  };
  found = { sessions, editor };
  shell.window.text.editing = found;
  return found;
}

/** Opens a text session from the stage: on an existing text or a new one at the point. */
function openFromStage(shell: ShellState, existing: Shape | undefined, point: { x: number; y: number }, wrapWidth?: number): void {
  shellTextEditing(shell).sessions.openTextSession(existing, point, wrapWidth, measure);
}

/** Installs the Text tool's press and creation drag on the window's stage tools. */
export function installTextTool(shell: ShellState, tools: StageTools): void {
  const text = shellTextEditing(shell);
  text.tool = beginTextGesture(tools.hooks, {
    store: () => shell.current.value,
    zoom: () => shellStageView(shell).zoom.value,
    defaultSize: () => text.sessions.defaults.value.size,
    documentPoint: (event) => tools.documentPoint(event),
    openTextSession: (existing, point, wrapWidth) => openFromStage(shell, existing, point, wrapWidth),
    // The drag's signal repaints the stage.
    changed: () => {},
  });
  tools.hooks.textDrag = text.tool.route;
}

/** The stage's part: the creation drag's box, the draft in place of its owner, and the Selection tool's double click on a text. */
export function installStageTextEditing(shell: ShellState, tools: StageTools, stage: EditingStage): () => void {
  const text = shellTextEditing(shell);
  const view = shellStageView(shell);
  const removeOverlay = text.tool ? stage.addOverlay(text.tool.overlay) : () => {};
  const stopDragRepaint = effect(() => {
    void text.tool?.drag.value;
    stage.requestRepaint();
  });
  const stopDraft = effect(() => {
    view.textDraft.value = text.sessions.draft.value;
  });
  const onDoubleClick = (event: MouseEvent) => {
    if (shell.tools.tool.value !== 'select' || tools.gestures.gesture || shell.mode.gesture('textEdit').value) return;
    const store = shell.current.value;
    const state = store.state;
    const selection = state.selection.value;
    if (selection.length !== 1) return;
    const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
    const key = layer?.keys.filter((candidate) => candidate.frame <= state.frame.value).at(-1) ?? layer?.keys[0];
    const shape = key?.shapes.find((candidate) => candidate.id === selection[0]);
    const scope = state.groupScope.value;
    if (!shape || shape.kind !== 'text' || !scope.every((group, index) => shape.groups?.[index] === group)) return;
    event.preventDefault();
    openFromStage(shell, shape, tools.documentPoint(event));
  };
  stage.canvas.addEventListener('dblclick', onDoubleClick);
  return () => {
    stage.canvas.removeEventListener('dblclick', onDoubleClick);
    removeOverlay();
    stopDragRepaint();
    stopDraft();
    view.textDraft.value = null;
  };
}

/** The on-canvas editor over the stage while a session of the current document is open. */
export function StageTextEditor({ shell, tools }: { shell: ShellState; tools: StageTools }) {
  const text = shellTextEditing(shell);
  const session = text.sessions.session.value;
  const store = shell.current.value;
  const view = shellStageView(shell);
  void view.zoom.value;
  void view.pan.value;
  void view.rotation.value;
  if (!session) return null;
  const size = tools.canvasSize();
  const project = store.state.document.value;
  const matrix = viewMatrixOf(view, size, project).matrix;
  return (
    <CanvasTextEditor
      key={`${session.serial}:${session.shape.id}`}
      shape={session.shape}
      view={matrix}
      width={size.width}
      height={size.height}
      initialPoint={session.point}
      creating={session.owner === undefined}
      operations={TEXT_OPERATIONS}
      controller={text.editor}
      preview={(shape) => text.sessions.preview(shape)}
      apply={(shape, check) => text.sessions.applyTextSession(shape, check)}
      formatting={(formatting) => {
        const current = shell.textPanel.report.value;
        shell.textPanel.report.value = { content: current?.content ?? '', start: current?.start ?? 0, end: current?.end ?? 0, formatting };
      }}
      selection={(start, end, content) => {
        shell.textPanel.report.value = { content, start, end, formatting: shell.textPanel.report.value?.formatting ?? ({} as TextFormatting) };
      }}
      cancel={() => text.sessions.cancelTextSession()}
      outside={(event) => tools.router.down(event as unknown as StagePointerEvent)}
    />
  );
}
