// The keys under which the editing stage reuses its artwork raster.
import type { LayerMask, Project } from '../document/records';

export interface StageViewKeyInputs {
  /** Canvas size in device pixels. */
  width: number;
  height: number;
  matrix: readonly number[];
  frame: number;
  activeLayerId: string;
  selection: readonly string[];
  groupScope: readonly string[];
  grid: unknown;
  onion: unknown;
  playing: boolean;
  /** Extra view-affecting states handed over by tools and previews. */
  previews: unknown;
  masks: readonly LayerMask[] | undefined;
  /** The frame when a symbol has its own timeline, else null. */
  symbolFrame: number | null;
  devicePixelRatio: number;
  fitPreview: string | null;
  /** The key of the mask that clips the artwork from outside the document, else null. */
  enclosingMask: string | null;
  /** A gesture, drag, node edit, merge session, transform preview or masked live stroke is active. */
  unstable: boolean;
}

/** The view key: null while nothing may be reused. */
export function stageViewKey(inputs: StageViewKeyInputs): string | null {
  if (inputs.unstable) return null;
  const view = JSON.stringify([
    inputs.width, inputs.height, inputs.matrix, inputs.frame, inputs.activeLayerId, inputs.selection, inputs.groupScope,
    inputs.grid, inputs.onion, inputs.playing, inputs.previews ?? null,
  ]);
  return view + JSON.stringify(inputs.masks ?? []) + JSON.stringify(inputs.symbolFrame) + JSON.stringify(inputs.devicePixelRatio) + JSON.stringify(inputs.fitPreview) + JSON.stringify(inputs.enclosingMask);
}

/** The frame a view key must carry when a symbol has a timeline of its own, else null. */
export function symbolTimelineFrame(project: Project, frame: number): number | null {
  return (project.symbols ?? []).some((symbol) => symbol.timeline !== undefined) ? frame : null;
}

const sourceTokens = new WeakMap<Project, Map<number, object>>();

/** One token per document object and revision: the document changes only through the edit pipeline, which installs a new object or counts a revision. */
export function stageSourceKey(document: Project, revision: number): object {
  let byRevision = sourceTokens.get(document);
  if (!byRevision) {
    byRevision = new Map();
    sourceTokens.set(document, byRevision);
  }
  let token = byRevision.get(revision);
  if (!token) {
    token = {};
    byRevision.clear();
    byRevision.set(revision, token);
  }
  return token;
}

/**
 * The key of the document's artwork kept while a stroke is drawn inside an
 * enclosing mask: the transform of the context it is drawn into, the view
 * key (as if no gesture ran) and the image smoothing settings; null (no
 * reuse) when the view has no key.
 */
export function strokeSourceKey(transform: readonly number[], viewKey: string | null, smoothing: { enabled: boolean; quality: string }): string | null {
  return viewKey === null ? null : JSON.stringify([transform, viewKey, smoothing.enabled, smoothing.quality]);
}
