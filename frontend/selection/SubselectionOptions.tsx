// The Subselection's option strip under the tools panel: the count of picked
// anchors, the anchor commands with the segment position for inserting, the
// path commands with their tolerances, contour fitting, the "Apply" button
// that drops floating edits into merged paint, and "Simplify selected
// artwork".
import { signal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import type { Shape } from '../document/records';
import type { ToolId } from '../tools/toolTable';
import {
  anchorCommandState,
  approximateDissolveAllowed,
  continuableEndpoint,
  convertSelectedAnchors,
  dissolveHint,
  dissolveSelectedAnchor,
  insertAnchorAfterSelection,
  joinBezierEndpoints,
  setPathClosed,
  splitPathAtAnchor,
} from './anchorCommands';
import { anchorCountText } from './nodeSets';
import {
  applyFittedContours,
  cancelContourFit,
  contourFitAvailable,
  contourFitPreviewOf,
  convertibleToPath,
  convertStrokeToFill,
  convertToEditablePath,
  previewFittedContours,
  simplifyPaths,
  simplifySelectedArtwork,
  smoothPaths,
} from './pathCommands';
import { completePendingMerges } from './pendingMerges';
import { paintRegionOf, selectionExtras } from './selectionState';
import { activeLayer, currentShapes, focusedShape } from './subselectionTool';

/** The strip's options of a window. */
export interface SubselectionSettings {
  /** "Segment position %", 1..99. */
  segmentPosition: Signal<number>;
  /** "Tolerance" of Simplify path, 0.01..100. */
  tolerance: Signal<number>;
  /** "Fit tolerance", 0.001..2. */
  fitTolerance: Signal<number>;
  /** "Show fitted join issues". */
  showJoinIssues: Signal<boolean>;
  /** "Sample": the 1-based Brush pressure sample whose width is edited. */
  sample: Signal<number>;
}

export function createSubselectionSettings(): SubselectionSettings {
  return { segmentPosition: signal(50), tolerance: signal(1), fitTolerance: signal(0.1), showJoinIssues: signal(true), sample: signal(1) };
}

export interface SubselectionOptionsProps {
  tool: ToolId;
  store: EditorStore;
  settings: SubselectionSettings;
  /** Why work, a gesture or a dialog holds the editor, or null while nothing does. */
  held: string | null;
  /** Chooses the Subselection tool (after "Convert to editable path"). */
  chooseSubselection(): void;
  /** The Pen continues the path from its endpoint. */
  continuePath(shape: Shape, index: number): void;
}

function NumberField({ label, value, low, high, step }: { label: string; value: Signal<number>; low: number; high: number; step: number }) {
  return (
    <label>
      {label}
      <input
        type="number"
        min={low}
        max={high}
        step={step}
        value={value.value}
        onChange={(event) => {
          const input = event.currentTarget as HTMLInputElement;
          const entered = Number(input.value);
          if (input.value.trim() !== '' && Number.isFinite(entered)) value.value = Math.min(high, Math.max(low, entered));
          input.value = String(value.value);
        }}
      />
    </label>
  );
}

export function SubselectionOptions({ tool, store, settings, held, chooseSubselection, continuePath }: SubselectionOptionsProps) {
  const blocked = held !== null;
  if (tool !== 'subselect') return null;
  const state = anchorCommandState(store);
  const off = blocked || state.locked;
  const layer = activeLayer(store);
  const shape = focusedShape(store);
  const approximate = layer && shape ? approximateDissolveAllowed(shape, layer, store.state.frame.value) : false;
  const selected = new Set(store.state.selection.value);
  const chosen = currentShapes(store).filter((candidate) => selected.has(candidate.id));
  const preview = contourFitPreviewOf(store).value;
  const floating = selectionExtras(store).pendingCompletions.value.length > 0;
  const endpoint = continuableEndpoint(store);
  return (
    <div class="shape-tool-options subselection-options" role="group" aria-label="Subselection options" title={held ?? undefined}>
      <output aria-live="polite">{anchorCountText(state.count)}</output>
      {shape?.kind === 'brush' && shape.points.length > 0 && <NumberField label="Sample" value={settings.sample} low={1} high={shape.points.length} step={1} />}
      <NumberField label="Segment position %" value={settings.segmentPosition} low={1} high={99} step={1} />
      <button type="button" disabled={off || !state.insertable} onClick={() => insertAnchorAfterSelection(store, settings.segmentPosition.value)}>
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
      <button
        type="button"
        disabled={off || !endpoint}
        onClick={() => {
          if (endpoint) continuePath(endpoint.shape, endpoint.index);
        }}
      >
        Continue from endpoint
      </button>
      <button type="button" disabled={off || selected.size !== 2} onClick={() => joinBezierEndpoints(store)}>
        Join Bezier endpoints
      </button>
      <button type="button" disabled={off || !chosen.some(convertibleToPath)} onClick={() => convertToEditablePath(store, chooseSubselection)}>
        Convert to editable path
      </button>
      <button type="button" disabled={off || chosen.length === 0} onClick={() => smoothPaths(store, false)}>
        Smooth
      </button>
      <button type="button" disabled={off || chosen.length === 0} onClick={() => smoothPaths(store, true)}>
        Straighten
      </button>
      <NumberField label="Tolerance" value={settings.tolerance} low={0.01} high={100} step={0.01} />
      <button type="button" disabled={off || chosen.length === 0} onClick={() => simplifyPaths(store, settings.tolerance.value)}>
        Simplify path
      </button>
      <button
        type="button"
        disabled={off || layer?.drawingMode === 'merge' || !chosen.some((candidate) => candidate.strokeWidth > 0)}
        onClick={() => void convertStrokeToFill(store)}
      >
        Convert stroke to fill
      </button>
      <NumberField label="Fit tolerance" value={settings.fitTolerance} low={0.001} high={2} step={0.001} />
      <label>
        <input type="checkbox" checked={settings.showJoinIssues.value} onChange={(event) => (settings.showJoinIssues.value = (event.currentTarget as HTMLInputElement).checked)} />
        Show fitted join issues
      </label>
      {preview ? (
        <>
          <button type="button" disabled={off} onClick={() => applyFittedContours(store, tool, settings.fitTolerance.value)}>
            Apply fitted contours
          </button>
          <button type="button" onClick={() => cancelContourFit(store)}>
            Cancel contour fit
          </button>
        </>
      ) : (
        <button type="button" disabled={off || !contourFitAvailable(store, settings.fitTolerance.value)} onClick={() => void previewFittedContours(store, tool, settings.fitTolerance.value)}>
          Preview fitted contours
        </button>
      )}
      <button
        type="button"
        disabled={blocked || !floating}
        title="Resolve paint overlaps and stroke intersections while keeping the artwork selected"
        onClick={() => void completePendingMerges(store)}
      >
        Apply
      </button>
    </div>
  );
}

/** Whether "Simplify selected artwork" has something to work on: selected shapes or a paint region. */
export function simplifyHasSubject(store: EditorStore): boolean {
  return store.state.selection.value.length > 0 || paintRegionOf(store).value !== null;
}

/** The tools panel's "Simplify selected artwork" button; `held` is why it cannot run now, or null. */
export function SimplifyArtworkButton({ store, held }: { store: EditorStore; held: string | null }) {
  return (
    <button
      type="button"
      class="simplify-artwork"
      disabled={held !== null}
      title={held ?? 'Simplify selected artwork: remove vertices and fit curves'}
      aria-label="Simplify selected artwork"
      onClick={() => void simplifySelectedArtwork(store)}
    >
      Simplify
    </button>
  );
}
