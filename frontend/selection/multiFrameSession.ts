// Multi-frame editing of a document tab: the mode, the picks across the
// frames of the timeline's selected range (null: everything in scope), the
// shared pivot, and the commands that move, transform or delete the chosen
// artwork or move one anchor of each chosen path in every key of the range,
// each one undo step. The pivot can be remembered in the document.
import { batch, signal, type Signal } from '@preact/signals';
import { cos, radians, sin } from '../base/deterministicMath';
import { sameJsonText } from '../document/documentValues';
import { applyEdit, capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setStatus, showNotice } from '../document/editorView';
import type { Matrix, Point, Project } from '../document/records';
import { selectedFrames } from '../timeline/timelineState';
import {
  deleteMultiFrameArtwork,
  moveMultiFrameAnchors,
  moveMultiFrameArtwork,
  multiFrameBounds,
  STALE,
  transformMultiFrameArtwork,
  type MultiFrameSelection,
} from './multiFrameEditing';

export const SAMPLED_READ_ONLY = 'Insert a preserved live tween key before editing sampled artwork.';
export const SELECTION_CANCELLED = 'Multi-frame context changed; selection cancelled.';
export const MOVEMENT_CANCELLED = 'Multi-frame context changed; movement cancelled.';
export const NOTHING_TO_EDIT = 'Selection unchanged.';

export const MULTI_FRAME_LABELS = {
  move: 'Move multi-frame artwork',
  transform: 'Transform multi-frame artwork',
  delete: 'Delete multi-frame artwork',
  anchors: 'Move multi-frame anchors',
  remember: 'Remember multi-frame pivot',
  forget: 'Forget multi-frame pivot',
  centre: 'Center multi-frame pivot',
  selectAll: 'Select all multi-frame objects',
  clear: 'Clear multi-frame selection',
} as const;

export interface MultiFrameSession {
  /** "Move multiple frames" is on. */
  on: Signal<boolean>;
  /** The chosen artwork as tokens; null for everything in scope. */
  picks: Signal<MultiFrameSelection>;
  /** "Pick objects across frames": presses of the Selection tool pick across the range. */
  pickAcross: Signal<boolean>;
  /** "Show multi-frame transform handles". */
  showHandles: Signal<boolean>;
  /** The shared pivot once set or centred; else the remembered one or the centre of the scope. */
  pivot: Signal<Point | null>;
}

declare module '../document/editorStore' {
  interface EditorSessions {
    multiFrame?: MultiFrameSession;
  }
}

export function multiFrameSession(store: EditorStore): MultiFrameSession {
  return (store.editor.sessions.multiFrame ??= { on: signal(false), picks: signal(null), pickAcross: signal(true), showHandles: signal(false), pivot: signal(null) });
}

/** The layers and frames in play: the timeline's selected range, or the current frame of the current layer. */
export function multiFrameScope(store: EditorStore): { layerIds: readonly string[]; start: number; end: number } {
  const { layerIds, start, end } = selectedFrames(store);
  return { layerIds, start, end };
}

/** Turns the mode on (everything in scope chosen, the pivot unset) or off. */
export function setMultiFrameEditing(store: EditorStore, on: boolean): void {
  const session = multiFrameSession(store);
  batch(() => {
    session.on.value = on;
    session.picks.value = null;
    session.pivot.value = null;
  });
}

/** The centre of the chosen artwork's bounds over the scope, or null when nothing is chosen. */
export function scopeCentre(store: EditorStore): Point | null {
  const { layerIds, start, end } = multiFrameScope(store);
  try {
    const box = multiFrameBounds(store.state.document.value, layerIds, start, end, multiFrameSession(store).picks.value);
    return box ? { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 } : null;
  } catch {
    return null;
  }
}

/** The shared pivot: set or centred in this session, else remembered in the document, else the scope's centre. */
export function multiFramePivot(store: EditorStore): Point | null {
  return multiFrameSession(store).pivot.value ?? store.state.document.value.multiFramePivot ?? scopeCentre(store);
}

/** "Center multi-frame pivot". */
export function centreMultiFramePivot(store: EditorStore): void {
  multiFrameSession(store).pivot.value = scopeCentre(store);
  setStatus(store, MULTI_FRAME_LABELS.centre);
}

export function selectAllMultiFrame(store: EditorStore): void {
  multiFrameSession(store).picks.value = null;
  setStatus(store, MULTI_FRAME_LABELS.selectAll);
}

export function clearMultiFrameSelection(store: EditorStore): void {
  multiFrameSession(store).picks.value = [];
  setStatus(store, MULTI_FRAME_LABELS.clear);
}

/** A layer in scope whose live tween samples artwork between its keys inside the range. */
function sampledInScope(project: Project, layerIds: readonly string[], start: number, end: number): boolean {
  return project.layers.some((layer) => layerIds.includes(layer.id) && (layer.liveMotionSpans ?? []).some((span) => span.start < end && start <= span.end && Math.max(start, span.start + 1) <= Math.min(end, span.end)));
}

type Compute = (project: Project, layerIds: readonly string[], start: number, end: number, picks: MultiFrameSelection) => Project;

/** One multi-frame edit: computed on the document as captured, refused on sampled artwork, recorded as one step. */
function runEdit(store: EditorStore, label: string, compute: Compute): boolean {
  const session = multiFrameSession(store);
  const { layerIds, start, end } = multiFrameScope(store);
  const project = store.state.document.value;
  try {
    if (sampledInScope(project, layerIds, start, end)) throw new Error(SAMPLED_READ_ONLY);
    const source = capturePreparedSource(store);
    const candidate = compute(project, layerIds, start, end, session.picks.peek());
    if (sameJsonText(candidate, project)) {
      setStatus(store, NOTHING_TO_EDIT);
      return false;
    }
    commitPreparedEdit(store, source, candidate, label, STALE);
    return true;
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(String(error)));
    return false;
  }
}

/** "Move multi-frame artwork" by the X and Y offsets. */
export function moveMultiFrame(store: EditorStore, dx: number, dy: number): boolean {
  return runEdit(store, MULTI_FRAME_LABELS.move, (project, layers, start, end, picks) => moveMultiFrameArtwork(project, layers, start, end, dx, dy, picks));
}

/** The matrix of a rotation in degrees and a scale in percent about a point. */
export function rotationScaleAbout(pivot: Point, degrees: number, percent: number): Matrix {
  const angle = radians(degrees);
  const s = percent / 100;
  const a = s * cos(angle);
  const b = s * sin(angle);
  return [a, b, -b, a, pivot.x - a * pivot.x + b * pivot.y, pivot.y - b * pivot.x - a * pivot.y];
}

/** "Transform multi-frame artwork": rotation degrees and scale percent about the shared pivot. */
export function transformMultiFrame(store: EditorStore, degrees: number, percent: number): boolean {
  const pivot = multiFramePivot(store);
  if (!pivot) {
    setStatus(store, NOTHING_TO_EDIT);
    return false;
  }
  return transformMultiFrameMatrix(store, rotationScaleAbout(pivot, degrees, percent));
}

/** A transform of the chosen artwork by a document matrix (the handles' drags). */
export function transformMultiFrameMatrix(store: EditorStore, matrix: Matrix): boolean {
  return runEdit(store, MULTI_FRAME_LABELS.transform, (project, layers, start, end, picks) => transformMultiFrameArtwork(project, layers, start, end, matrix, picks));
}

/** "Delete multi-frame artwork": the chosen artwork leaves every key; nothing stays chosen. */
export function deleteMultiFrame(store: EditorStore): boolean {
  const deleted = runEdit(store, MULTI_FRAME_LABELS.delete, (project, layers, start, end, picks) => deleteMultiFrameArtwork(project, layers, start, end, picks));
  if (deleted) multiFrameSession(store).picks.value = [];
  return deleted;
}

/** "Move multi-frame anchors": anchor number `anchor` of each chosen path by the offsets. */
export function moveMultiFrameAnchorsOf(store: EditorStore, anchor: number, dx: number, dy: number): boolean {
  return runEdit(store, MULTI_FRAME_LABELS.anchors, (project, layers, start, end, picks) => moveMultiFrameAnchors(project, layers, start, end, anchor, dx, dy, picks));
}

/** "Remember pivot": the shared pivot is stored with the document. */
export function rememberMultiFramePivot(store: EditorStore): boolean {
  const pivot = multiFramePivot(store);
  if (!pivot) return false;
  return applyEdit(store, MULTI_FRAME_LABELS.remember, (document) => void (document.multiFramePivot = { x: pivot.x, y: pivot.y })) !== undefined;
}

/** "Forget saved pivot". */
export function forgetMultiFramePivot(store: EditorStore): boolean {
  if (store.state.document.value.multiFramePivot === undefined) return false;
  return applyEdit(store, MULTI_FRAME_LABELS.forget, (document) => void delete document.multiFramePivot) !== undefined;
}
