// In-place symbol editing on the main stage: the open document is parked,
// the symbol's scene takes its place in the tab and is edited with the whole
// editor, and "Save and return to scene" turns the scene back into the
// definition and applies it through the session's timeline road. While a
// scope is open the recovery cache holds the parked document with the
// scene's edits merged in, so a reload keeps them.
import { signal, type Signal } from '@preact/signals';
import { cos, radians, sin } from '../base/deterministicMath';
import { contentStamp } from '../base/plainData';
import { captureTabDocument, loadDocument, restoreTabState, type TabDocumentState } from '../document/editPipeline';
import { setCurrentFrame, setStatus } from '../document/editorView';
import type { Project, SymbolDefinition } from '../document/records';
import { applySymbolTimeline, mergeSymbolDrafts, type SymbolEditSession } from '../symbols/symbolSession';
import { definitionFromSymbolScene, ownedSceneDrafts, sceneChanged, symbolSceneFromDefinition, type StageMapping } from '../symbols/symbolScene';
import { shellStageView } from './DocumentSettingsPanel';
import { provideScopeRecovery, provideScopeSave, writeRecoveryCache } from './projectFiles';
import type { ShellState } from './shellState';
import { provideInPlaceEditing, symbolSessionHost } from './symbolSessions';
import { shellStageTools } from './stageTools';

export const NESTED_PLACEMENT_REFUSED = 'This nested placement cannot open in the shared editor.';

interface ParkedView {
  zoom: number;
  pan: { x: number; y: number };
  rotation: number;
}

export interface SymbolScope {
  /** The parked editor state of the document. */
  source: TabDocumentState;
  view: ParkedView;
  session: SymbolEditSession;
  extent: { width: number; height: number };
  entryZoom: number;
  /** The scene as built. */
  initial: Project;
  stage?: StageMapping;
  /** The scene document installed in the tab, and its revision, when the scope opened. */
  scene: { document: Project; revision: number };
}

const scopes = new WeakMap<ShellState, Signal<SymbolScope | null>>();

export function symbolScopeOf(shell: ShellState): Signal<SymbolScope | null> {
  let scope = scopes.get(shell);
  if (!scope) scopes.set(shell, (scope = signal(null)));
  return scope;
}

function parkedView(shell: ShellState): ParkedView {
  const view = shellStageView(shell);
  return { zoom: view.zoom.peek(), pan: { ...view.pan.peek() }, rotation: view.rotation.peek() };
}

function restoreView(shell: ShellState, parked: ParkedView): void {
  const view = shellStageView(shell);
  view.zoom.value = parked.zoom;
  view.pan.value = { ...parked.pan };
  view.rotation.value = parked.rotation;
}

const NEAR = 1e-9;

/**
 * The camera that shows the scene's origin where the instance's origin was:
 * zoom times the placement's scale, rotation plus its rotation, and the pan
 * that keeps the origin's screen point. Nothing when the placement stretches
 * or shears, which the stage view cannot show.
 */
function inPlaceCamera(view: ParkedView, document: Project, extent: { width: number; height: number }, stage: StageMapping): ParkedView | null {
  if (Math.abs(stage.aspect - 1) > NEAR || Math.abs(stage.shear) > NEAR) return null;
  const zoom = view.zoom * stage.scale;
  if (!Number.isFinite(zoom) || zoom <= 0) return null;
  const rotation = (((view.rotation + stage.rotation) % 360) + 360) % 360;
  // Screen offset of a point from the viewport centre's term: the view matrix's linear part applied to it.
  const linear = (zoomValue: number, degrees: number) => {
    const theta = radians(degrees);
    const c = Math.abs(degrees % 90) < NEAR ? Math.round(cos(theta)) : cos(theta);
    const s = Math.abs(degrees % 90) < NEAR ? Math.round(sin(theta)) : sin(theta);
    return (x: number, y: number) => ({ x: zoomValue * (c * x - s * y), y: zoomValue * (s * x + c * y) });
  };
  const before = linear(view.zoom, view.rotation);
  const after = linear(zoom, rotation);
  const origin = before(stage.matrix[4], stage.matrix[5]);
  const oldCentre = before(document.width / 2, document.height / 2);
  const newCentre = after(extent.width / 2, extent.height / 2);
  const pan = { x: view.pan.x + origin.x - oldCentre.x + newCentre.x, y: view.pan.y + origin.y - oldCentre.y + newCentre.y };
  if (![pan.x, pan.y].every(Number.isFinite)) return null;
  return { zoom, pan, rotation };
}

/**
 * Opens the session's symbol as a scene in place of the document; answers
 * false (the session stays for the symbol workspace) when the symbol
 * cannot be shown there.
 */
export function enterSymbolScope(shell: ShellState, session: SymbolEditSession): boolean {
  const store = shell.current.value;
  const scope = symbolScopeOf(shell);
  if (scope.peek() !== null || store.state.busy.peek() !== '' || store.state.gesture.peek()) return false;
  if (session.stagePath && contentStamp(session.stagePath.groups ?? []) !== contentStamp(store.state.groupScope.peek())) return false;
  const document = store.state.document.peek();
  let scene;
  try {
    scene = symbolSceneFromDefinition(document, session.definition, session.context);
  } catch {
    return false;
  }
  if (!scene) return false;
  const view = parkedView(shell);
  const camera = scene.stage ? inPlaceCamera(view, document, scene.extent, scene.stage) : null;
  const source = captureTabDocument(store);
  shell.symbolSession.value = null;
  loadDocument(store, scene.project, null, null);
  const duration = scene.project.duration;
  const startFrame = session.context?.initialFrame ?? session.definition.buttonStates?.up ?? 0;
  setCurrentFrame(store, Math.min(Math.max(0, startFrame), duration - 1));
  scope.value = {
    source,
    view,
    session,
    extent: scene.extent,
    entryZoom: camera?.zoom ?? view.zoom,
    initial: scene.initial,
    ...(scene.stage ? { stage: scene.stage } : {}),
    scene: { document: store.state.document.peek(), revision: store.state.revision.peek() },
  };
  shell.work.symbolInPlace.value = true;
  if (camera) restoreView(shell, camera);
  else void shellStageTools(shell).fitStage();
  setStatus(store, `Editing ${session.definition.name}`);
  return true;
}

/** The definition and library drafts the scene stands for now. */
function sceneResult(scope: SymbolScope, current: Project): { definition: SymbolDefinition; nested: SymbolDefinition[]; bitmaps: Project['assets'] } {
  const definition = definitionFromSymbolScene(scope.session.definition, scope.initial, current);
  const drafts = ownedSceneDrafts(scope.initial, current);
  return { definition, nested: drafts.nested, bitmaps: drafts.bitmaps };
}

/**
 * "Save and return to scene" (save) or "Cancel symbol editing": the parked
 * document comes back; a save applies the scene's definition as one undo
 * step of the document. A failed save keeps the scope open with its
 * sentence, so no work is lost. Answers null or the sentence.
 */
export function closeSymbolScope(shell: ShellState, save: boolean): string | null {
  const scope = symbolScopeOf(shell);
  const open = scope.peek();
  if (!open) return null;
  const store = shell.current.value;
  if (store.state.busy.peek() !== '' || store.state.gesture.peek()) return null;
  const current = store.state.document.peek();
  const changed = save && sceneChanged(open.initial, current);
  let result: ReturnType<typeof sceneResult> | undefined;
  if (changed) {
    try {
      result = sceneResult(open, current);
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      setStatus(store, message);
      return message;
    }
  }
  const sceneState = captureTabDocument(store);
  const sceneView = parkedView(shell);
  restoreTabState(store, open.source);
  restoreView(shell, open.view);
  scope.value = null;
  shell.work.symbolInPlace.value = false;
  if (!result) {
    // The cache held the scene's edits merged in; it follows the parked document again.
    writeRecoveryCache(shell);
    setStatus(store, save ? 'Symbol unchanged' : 'Symbol editing cancelled');
    return null;
  }
  shell.symbolSession.value = open.session;
  const message = applySymbolTimeline(symbolSessionHost(shell), result.definition, { nested: result.nested, bitmaps: result.bitmaps });
  if (message === null) return null;
  // The apply failed: the scope and its scene come back as they were.
  shell.symbolSession.value = null;
  restoreTabState(store, sceneState);
  restoreView(shell, sceneView);
  scope.value = open;
  shell.work.symbolInPlace.value = true;
  setStatus(store, message);
  return message;
}

/**
 * The recovery cache's entry while a scope is open: the parked document
 * with the scene's definition and drafts merged in, or the parked document
 * alone while the scene cannot be turned back into a definition; nothing
 * when neither holds unsaved changes.
 */
export function scopeRecoveryEntry(shell: ShellState): { project: Project; folder: string | null; manifest: string | null } | null {
  const open = symbolScopeOf(shell).peek();
  if (!open) return null;
  const current = shell.current.value.state.document.peek();
  const parked = open.source;
  const entry = (project: Project) => ({ project, folder: parked.folder, manifest: parked.manifest });
  if (sceneChanged(open.initial, current)) {
    try {
      const { definition, nested, bitmaps } = sceneResult(open, current);
      return entry(mergeSymbolDrafts(parked.document, [definition, ...nested], bitmaps));
    } catch {
      // The scene holds an edit that does not make a definition yet: keep the parked document.
    }
  }
  return parked.dirty ? entry(parked.document) : null;
}

/** Lets the session roads open symbols in place on the main stage. */
export function installSymbolScopes(shell: ShellState): void {
  provideInPlaceEditing(shell, {
    enterInPlace: (session) => enterSymbolScope(shell, session),
    // Instances inside the scene do not open as child scopes on the main stage; the status says so.
    openNestedInScope: () => NESTED_PLACEMENT_REFUSED,
  });
  provideScopeRecovery(shell, scopeRecoveryEntry);
  provideScopeSave(shell, (each) => void closeSymbolScope(each, true));
}

/** The main stage toolbar's controls while a scope is open: breadcrumbs, save, cancel and the button state frames. */
export function SymbolScopeBar({ shell }: { shell: ShellState }) {
  const scope = symbolScopeOf(shell).value;
  if (!scope) return null;
  const store = shell.current.value;
  const parkedName = scope.source.document.name;
  const definition = scope.session.definition;
  const duration = store.state.document.value.duration;
  const states = definition.buttonStates;
  return (
    <div class="symbol-scope-bar" role="group" aria-label="Symbol scope">
      <nav class="symbol-breadcrumbs" aria-label="Symbol edit breadcrumbs">
        <button type="button" title="Save symbol changes and return to the scene" onClick={() => closeSymbolScope(shell, true)}>
          {parkedName}
        </button>
        <span aria-hidden="true">/</span>
        <span class="symbol-breadcrumb-current">{definition.name}</span>
      </nav>
      <button type="button" class="symbol-scope-save" onClick={() => closeSymbolScope(shell, true)}>Save and return to scene</button>
      <button type="button" class="symbol-scope-cancel" onClick={() => closeSymbolScope(shell, false)}>Cancel symbol editing</button>
      {states && (
        <div class="symbol-button-states" role="group" aria-label="Button states">
          {(['up', 'over', 'down', 'hit'] as const).map((state) => (
            <button
              key={state}
              type="button"
              title={`Frame ${states[state] + 1}`}
              disabled={states[state] >= duration}
              onClick={() => setCurrentFrame(store, states[state])}
            >
              {state === 'up' ? 'Up' : state === 'over' ? 'Over' : state === 'down' ? 'Down' : 'Hit'}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
