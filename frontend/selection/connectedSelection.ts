// Selecting connected lines or paint with a double-click of the Selection
// tool: on the stroke of a line-like shape the geometry worker follows the
// stroke network from the point; on a merge layer's fill it gathers the paint
// pieces that touch. The answer must name the seed and only candidates, and
// is used only while the document, frame, tool and selection are unchanged.
// A drag begun while the search runs is left alone: the answer waits for its
// end and then selects the pieces that are still there. Commands asked for
// meanwhile wait for the answer (`afterConnectedSearch`).
import { effect } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus, showNotice } from '../document/editorView';
import type { Point, Shape } from '../document/records';
import { requestConnectedPaint, requestStrokeSelection } from '../geometry/geometryRequests';
import { hitTestShapePart } from '../geometry/hitTesting';
import { currentKeyShapes, currentLayer } from './selectionCommands';
import { editableInScope } from './selectionModel';

type ConnectedMode = { word: 'line'; plural: 'lines' } | { word: 'paint'; plural: 'paint pieces' };

declare module '../document/editorStore' {
  interface EditorWork {
    /** The tab's running connected-selection search and the word its messages use. */
    connectedSearch?: { controller: AbortController; word: string; waiting: (() => void)[] };
  }
}

/** A line-like shape: not a Brush stroke, text or symbol, with a stroke. */
function lineLike(shape: Shape): boolean {
  return shape.kind !== 'brush' && shape.kind !== 'text' && shape.kind !== 'symbol' && shape.strokeWidth > 0;
}

/** Escape: cancels a running search; answers whether there was one. */
export function cancelConnectedSelection(store: EditorStore): boolean {
  const search = store.editor.work.connectedSearch;
  if (!search) return false;
  search.controller.abort();
  setStatus(store, `Connected ${search.word} selection cancelled.`);
  endSearch(store, search);
  return true;
}

/** Whether a connected-selection search of the tab is under way (its answer not yet applied). */
export function connectedSearchRunning(store: EditorStore): boolean {
  return store.editor.work.connectedSearch !== undefined;
}

/** Runs the command once the running search has answered or stopped (at once when none runs), in the order asked. */
export function afterConnectedSearch(store: EditorStore, run: () => void): void {
  const search = store.editor.work.connectedSearch;
  if (search) search.waiting.push(run);
  else run();
}

/** The search is over: it is forgotten, then what waited for it runs. */
function endSearch(store: EditorStore, search: NonNullable<EditorStore['editor']['work']['connectedSearch']>): void {
  const work = store.editor.work;
  if (work.connectedSearch === search) delete work.connectedSearch;
  for (const run of search.waiting.splice(0)) run();
}

/** Runs `then` once the stage gesture running now has ended and recorded its change. */
function afterGesture(store: EditorStore, then: () => void): void {
  let done = false;
  let stop: (() => void) | undefined;
  stop = effect(() => {
    if (done || store.state.gesture.value) return;
    done = true;
    stop?.();
    // The gesture's change is recorded just after its flag drops.
    queueMicrotask(then);
  });
  if (done) stop();
}

/** The release of the double-click writes the same selection again: only a different list of ids counts as a change. */
function sameIds(now: readonly string[], then: readonly string[]): boolean {
  return now.length === then.length && now.every((id, index) => id === then[index]);
}

/**
 * The double-click selection of connected lines or paint pieces from the
 * seed shape at the point; answers false when the seed qualifies for
 * neither (the press then acts as a plain click), else the search's end.
 */
export function selectConnectedGesture(store: EditorStore, seedId: string, point: Point, zoom: number, tool: () => string): false | Promise<void> {
  const layer = currentLayer(store);
  if (!layer || !layer.visible || layer.locked) return false;
  const scope = store.state.groupScope.value;
  const shapes = currentKeyShapes(store);
  const seed = shapes.find((shape) => shape.id === seedId);
  if (!seed || !editableInScope(seed, scope)) return false;
  const candidates = shapes.filter((shape) => editableInScope(shape, scope));
  let mode: ConnectedMode;
  if (lineLike(seed) && hitTestShapePart(seed, point, 4 / zoom) === 'stroke') mode = { word: 'line', plural: 'lines' };
  else if (layer.drawingMode === 'merge' && hitTestShapePart(seed, point, 0) === 'fill') mode = { word: 'paint', plural: 'paint pieces' };
  else return false;
  const work = store.editor.work;
  const earlier = work.connectedSearch;
  earlier?.controller.abort();
  const controller = new AbortController();
  const running = { controller, word: mode.word, waiting: earlier?.waiting ?? [] };
  work.connectedSearch = running;
  const state = store.state;
  const source = { document: state.document.value, revision: state.revision.value, frame: state.frame.value, tool: tool(), selection: state.selection.value };
  setStatus(store, `Finding connected ${mode.plural}…`);
  const search =
    mode.word === 'line'
      ? requestStrokeSelection(candidates as Shape[], seedId, point, 4 / zoom, controller.signal)
      : requestConnectedPaint(candidates as Shape[], seedId, controller.signal);
  const sameSource = () =>
    state.document.value === source.document &&
    state.revision.value === source.revision &&
    state.frame.value === source.frame &&
    tool() === source.tool &&
    sameIds(state.selection.value, source.selection);
  /** After a drag begun during the search: the same frame, layer and tool, the seed still selected and every piece still there. */
  const stillApplies = (ids: readonly string[]) => {
    if (state.frame.value !== source.frame || tool() !== source.tool || currentLayer(store)?.id !== layer.id || !state.selection.value.includes(seedId)) return false;
    const present = new Set(currentKeyShapes(store).filter((shape) => editableInScope(shape, state.groupScope.value)).map((shape) => shape.id));
    return ids.every((id) => present.has(id));
  };
  const select = (ids: string[], applies: boolean) => {
    if (controller.signal.aborted) return;
    if (!applies) showNotice(store, new Error(`Connected ${mode.word} selection changed.`));
    else {
      setSelection(store, ids);
      setStatus(store, `Selected ${ids.length} connected ${mode.plural}`);
    }
    endSearch(store, running);
  };
  return search.then(
    (ids) => {
      if (controller.signal.aborted) return;
      const allowed = new Set(candidates.map((shape) => shape.id));
      if (!ids.includes(seedId) || new Set(ids).size !== ids.length || !ids.every((id) => allowed.has(id))) {
        showNotice(store, new Error(`Connected ${mode.word} ownership changed.`));
        endSearch(store, running);
        return;
      }
      // A drag begun while the search ran goes on; the answer is applied once it has ended.
      if (state.gesture.value) afterGesture(store, () => select(ids, stillApplies(ids)));
      else select(ids, sameSource());
    },
    (error: unknown) => {
      if (controller.signal.aborted) return;
      showNotice(store, error instanceof Error ? error : new Error(String(error)));
      endSearch(store, running);
    },
  );
}
