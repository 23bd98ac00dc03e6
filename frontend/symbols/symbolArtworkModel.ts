// The symbol artwork editor's own state: a copy of one list of symbol
// artwork, the selected shape, a local undo history of 30 steps and 16 MiB,
// a clipboard, and the commands that move whole units (a top-level group or
// one ungrouped shape). Every change is checked by the parent's validate
// callback; a refusal restores the artwork and selection.
import { computed, signal, type ReadonlySignal } from '@preact/signals';
import { atan2, cos, hypot, radians, sin } from '../base/deterministicMath';
import { cloneJson, contentStamp } from '../base/plainData';
import { utf8Bytes } from '../document/documentValues';
import { newId } from '../document/project';
import type { PlaybackMode, Point, Shape, SymbolDefinition, TextSettings } from '../document/records';
import { DEFAULT_HISTORY_BYTES, History, LOCAL_HISTORY_STEPS } from '../document/undoHistory';
import { placeSymbolInstance } from '../selection/artworkPlacement';
import { stageBounds } from '../geometry/shapeBounds';
import { bakeShapeMatrix, multiplyMatrix } from '../geometry/shapeMatrix';
import type { Matrix } from '../document/records';
import { requestSymbolSimplify } from '../geometry/geometryRequests';
import { mergeFillsAfterLineDelete } from '../geometry/recolourSeams';
import { readSymbolArtworkAt, type SymbolSimplifyAnswer } from '../geometry/symbolSimplification';
import type { SimplifyContext, FrameSimplifyContext } from './simplificationSources';

export const CHOOSE_ARTWORK = 'Choose symbol artwork first.';
export const CHOOSE_CURRENT_ARTWORK = 'Choose current symbol artwork first.';
export const GROUP_TWO_UNITS = 'Choose at least two complete units to group.';
export const GROUP_DEPTH = 'Group nesting exceeds 32.';
export const GROUP_COLLISION = 'New group identity collision.';
export const COPY_BEFORE_PASTE = 'Copy symbol artwork before pasting.';
export const CLIPBOARD_IDENTITY = 'Invalid clipboard artwork identity.';
export const CLIPBOARD_POSITION = 'Invalid clipboard position.';
export const CLIPBOARD_GROUPS = 'Invalid clipboard group ancestry.';
export const COPIED_COLLISION = 'Copied identity collision.';
export const MISSING_DEFINITION = 'Missing symbol definition.';
export const CHOOSE_GROUPED = 'Choose grouped symbol artwork first.';
export const ISOLATION_PARENT_CHANGED = 'Artwork changed during group isolation. Cancel and reopen the group.';
export const ISOLATED_REENTRY = 'Isolated group publication cannot reenter.';
export const ISOLATED_SOURCE_CHANGED = 'Original isolated parent source changed. Cancel and reopen the group.';
export const ISOLATED_GROUP_GONE = 'The original isolated group no longer exists.';
export const PENCIL_SAMPLES = 'A symbol stroke requires 2-100000 finite samples.';
export const LINE_WIDTH = 'Line width must be greater than zero and at most 1000.';
export const PUBLICATION_REENTRY = 'Symbol artwork publication cannot reenter.';
export const APPLY_INPUTS_CHANGED = 'Original symbol artwork or inputs changed during Apply.';
export const APPLY_SNAPSHOT_CHANGED = 'Original symbol Apply snapshot changed.';
export const BLANK_KEY = 'This keyframe is blank. Add artwork to begin.';
export const ISOLATED_GROUP_NAME = 'Isolated group';
export const CHOOSE_HIERARCHY_UNITS = 'Choose current complete hierarchy units first.';
export const CHOOSE_UNITS_FOR_PLACEMENT = 'Choose current complete hierarchy units before placement.';
export const HIERARCHY_PENDING = 'Finish pending artwork work before using hierarchy artwork commands.';
export const HIERARCHY_MOVE_PENDING = 'Finish pending artwork work before moving hierarchy units.';
export const TRANSFORM_VALUES = 'Enter finite transform values and nonzero scales.';
export const TRANSFORM_PIVOT = 'Enter finite transform pivot coordinates.';
export const DESTINATION_GROUP_CHANGED = 'Destination group changed. Select an existing group.';
export const EDITING_ROOT = 'Current editing root';
export const SIMPLIFYING = 'Simplifying selected symbol artwork…';
export const SIMPLIFY_CHANGED = 'Symbol source or selection changed. Simplification cancelled.';
export const SIMPLIFY_CANCELLED = 'Simplification cancelled.';
export const NOTHING_REMOVED = 'No removable vertices in this selection.';
export const SIMPLIFY_UNAVAILABLE = 'Available for existing static Library symbols';
export const TEXT_EDIT_OPEN = 'Finish or cancel the current text edit before changing frames.';
export const ARTWORK_EDIT_OPEN = 'Finish or cancel the current artwork edit before changing frames.';
export const EDITOR_CLOSING = 'The previous frame editor is closing. Try the frame command again.';
export const SYMBOL_TEXT_CHANGED = 'The original text source or editing context changed. Copy unfinished text before cancelling and reopening.';
export const SYMBOL_TEXT_GONE = 'Original text object disappeared.';
export const PEN_PATH_OPEN = 'Finish or cancel the Pen path before editing other artwork.';

const GROUP_LIMIT = 32;
const GROUP_ID = /^[A-Za-z0-9_-]{1,100}$/;

/** What the parent lends the artwork editor. */
export interface ArtworkEditorHost {
  validate(artwork: readonly Shape[]): void;
  /** Applies the artwork (a copy) under the guard; null or the message. */
  apply(artwork: Shape[], guard: () => void): string | null;
  cancel(): void;
  navigate?(instanceId: string): string | null;
  /** The workspace's own undo or redo, used when the local list is empty. */
  historyCommand?(redo: boolean): void;
  /**
   * The simplification context of the session's kind, built over the
   * editor's artwork as the reader answers it; absent when simplification
   * is not offered.
   */
  simplify?(readArtwork: () => Shape[]): SimplifyContext | FrameSimplifyContext;
}

/** Sends a simplification request to the geometry worker. */
export type SimplifyRequester = (request: unknown, signal?: AbortSignal) => Promise<SymbolSimplifyAnswer>;

interface ArtworkStep {
  artwork: Shape[];
  selected: string;
  hierarchy?: string[][];
  bytes: number;
}

function stepOf(artwork: readonly Shape[], selected: string, hierarchy?: readonly string[][]): ArtworkStep {
  const copy = cloneJson(artwork as Shape[]);
  const step: ArtworkStep = { artwork: copy, selected, bytes: 0 };
  if (hierarchy) step.hierarchy = cloneJson(hierarchy as string[][]);
  step.bytes = utf8Bytes(JSON.stringify({ artwork: copy, selected, hierarchy: step.hierarchy }));
  return step;
}

/** An open text edit of the artwork editor: the working shape and the artwork it opened on. */
export interface SymbolTextEdit {
  /** The edited text's id; absent for a new text. */
  owner?: string;
  shape: Shape;
  point?: Point;
  source: readonly Shape[];
  serial: number;
}

/** A new, empty text at the point with the given settings and colours (one pixel wide until measured). */
export function newSymbolText(point: Point, settings: TextSettings, fill: string, stroke: string, wrapWidth = 0): Shape {
  const text: TextSettings = { ...settings, content: '', wrapWidth, scaleX: 1, scaleY: 1 };
  delete text.runs;
  return { id: newId(), kind: 'text', x: point.x, y: point.y, width: 1, height: 1.2 * settings.size, rotation: 0, fill, stroke, strokeWidth: 0, points: [], text };
}

/** The artwork after a finished text edit: the owner replaced (removed when emptied), or a new text with content added on top. */
export function artworkAfterText(artwork: readonly Shape[], owner: string | undefined, shape: Shape): Shape[] {
  const next = cloneJson(artwork as Shape[]);
  const empty = (shape.text?.content ?? '') === '';
  if (owner === undefined) {
    if (!empty) next.push(cloneJson(shape));
    return next;
  }
  const index = next.findIndex((candidate) => candidate.id === owner);
  if (index < 0) throw new Error(SYMBOL_TEXT_GONE);
  if (empty) next.splice(index, 1);
  else next[index] = cloneJson(shape);
  return next;
}

/** The ids of the units of the chosen shapes: all shapes of the same top-level group, or one ungrouped shape. */
export function symbolArtworkUnits(artwork: readonly Shape[], chosen: readonly string[]): string[][] {
  if (chosen.length === 0) throw new Error(CHOOSE_ARTWORK);
  const units: string[][] = [];
  const seen = new Set<string>();
  for (const id of chosen) {
    const shape = artwork.find((candidate) => candidate.id === id);
    if (!shape) throw new Error(CHOOSE_CURRENT_ARTWORK);
    const top = shape.groups?.[0];
    const key = top === undefined ? `shape:${id}` : `group:${top}`;
    if (seen.has(key)) continue;
    seen.add(key);
    units.push(top === undefined ? [id] : artwork.filter((candidate) => candidate.groups?.[0] === top).map((candidate) => candidate.id));
  }
  return units;
}

/** Groups two or more units under a new top-level group. */
export function groupUnits(artwork: readonly Shape[], units: readonly string[][], groupId = newId(), depth = 0): Shape[] {
  if (units.length < 2) throw new Error(GROUP_TWO_UNITS);
  const members = new Set(units.flat());
  if (artwork.some((shape) => members.has(shape.id) && (shape.groups?.length ?? 0) >= GROUP_LIMIT)) throw new Error(GROUP_DEPTH);
  if (artwork.some((shape) => shape.groups?.includes(groupId))) throw new Error(GROUP_COLLISION);
  return artwork.map((shape) => {
    if (!members.has(shape.id)) return shape;
    const groups = shape.groups ?? [];
    return { ...cloneJson(shape), groups: [...groups.slice(0, depth), groupId, ...groups.slice(depth)] };
  });
}

/** Removes the top group level of the units' members. */
export function ungroupUnits(artwork: readonly Shape[], units: readonly string[][], depth = 0): Shape[] {
  const members = new Set(units.flat());
  return artwork.map((shape) => {
    if (!members.has(shape.id) || (shape.groups?.length ?? 0) <= depth) return shape;
    const copy = cloneJson(shape);
    copy.groups = [...copy.groups!.slice(0, depth), ...copy.groups!.slice(depth + 1)];
    if (copy.groups.length === 0) delete copy.groups;
    return copy;
  });
}

/** Moves the units to the top (end) or bottom (start) of the paint order, keeping their order. */
export function restackUnits(artwork: readonly Shape[], units: readonly string[][], front: boolean): Shape[] {
  const members = new Set(units.flat());
  const moved = artwork.filter((shape) => members.has(shape.id));
  const rest = artwork.filter((shape) => !members.has(shape.id));
  return front ? [...rest, ...moved] : [...moved, ...rest];
}

/**
 * Removes the units; when merge-drawn lines go, the plain fills of one paint
 * they kept apart are merged again.
 */
export function deleteSymbolUnits(artwork: readonly Shape[], units: readonly string[][]): Shape[] {
  const members = new Set(units.flat());
  const rest = artwork.filter((shape) => !members.has(shape.id));
  return mergeFillsAfterLineDelete(rest, artwork.filter((shape) => members.has(shape.id)));
}

/**
 * Copies of the clipboard's shapes with new ids, each group id mapped to
 * one new id, moved by 10, 10.
 */
export function pasteSymbolArtwork(artwork: readonly Shape[], clipboard: readonly Shape[] | null): Shape[] {
  if (!clipboard || clipboard.length === 0) throw new Error(COPY_BEFORE_PASTE);
  const ids = new Set<string>();
  for (const shape of clipboard) {
    if (typeof shape.id !== 'string' || shape.id === '' || ids.has(shape.id)) throw new Error(CLIPBOARD_IDENTITY);
    ids.add(shape.id);
    if (!Number.isFinite(shape.x) || !Number.isFinite(shape.y)) throw new Error(CLIPBOARD_POSITION);
    const groups = shape.groups ?? [];
    if (groups.length > GROUP_LIMIT || new Set(groups).size !== groups.length || groups.some((group) => typeof group !== 'string' || !GROUP_ID.test(group))) {
      throw new Error(CLIPBOARD_GROUPS);
    }
  }
  const taken = new Set(artwork.flatMap((shape) => [shape.id, ...(shape.groups ?? [])]));
  const mapped = new Map<string, string>();
  const fresh = () => {
    const id = newId();
    if (taken.has(id)) throw new Error(COPIED_COLLISION);
    taken.add(id);
    return id;
  };
  return clipboard.map((shape) => {
    const copy: Shape = { ...cloneJson(shape), id: fresh(), x: shape.x + 10, y: shape.y + 10 };
    if (shape.groups) {
      copy.groups = shape.groups.map((group) => {
        let id = mapped.get(group);
        if (id === undefined) mapped.set(group, (id = fresh()));
        return id;
      });
    }
    return copy;
  });
}

/** An open pencil stroke from its samples: 2 to 100,000 finite points, width above 0 and at most 1000. */
export function symbolPencilPath(samples: readonly { x: number; y: number }[], width: number, stroke: string, straight = false): Shape {
  if (samples.length < 2 || samples.length > 100_000 || samples.some((point) => !Number.isFinite(point.x) || !Number.isFinite(point.y))) {
    throw new Error(PENCIL_SAMPLES);
  }
  if (!Number.isFinite(width) || width <= 0 || width > 1000) throw new Error(LINE_WIDTH);
  const points = straight ? [samples[0], samples[samples.length - 1]] : samples;
  const left = Math.min(...points.map((point) => point.x));
  const top = Math.min(...points.map((point) => point.y));
  const right = Math.max(...points.map((point) => point.x));
  const bottom = Math.max(...points.map((point) => point.y));
  return {
    id: newId(),
    kind: 'path',
    x: left,
    y: top,
    width: right - left,
    height: bottom - top,
    rotation: 0,
    fill: stroke,
    fillEnabled: false,
    stroke,
    strokeWidth: width,
    points: points.map((point) => ({ x: point.x - left, y: point.y - top })),
  };
}

export interface PrimitiveDrag {
  kind: 'rectangle' | 'ellipse' | 'line';
  from: { x: number; y: number };
  to: { x: number; y: number };
  shift?: boolean;
  alt?: boolean;
}

/** A drawn rectangle, ellipse or line spanning the drag: Shift squares and snaps lines to 45°, Alt draws from the centre. */
export function drawSymbolPrimitive(drag: PrimitiveDrag, fill: string, stroke: string, lineWidth: number): Shape {
  let dx = drag.to.x - drag.from.x;
  let dy = drag.to.y - drag.from.y;
  if (drag.kind === 'line') {
    if (!Number.isFinite(lineWidth) || lineWidth <= 0 || lineWidth > 1000) throw new Error(LINE_WIDTH);
    if (drag.shift) {
      const length = hypot(dx, dy);
      const octant = Math.round(atan2(dy, dx) / (Math.PI / 4));
      const steps: [number, number][] = [[1, 0], [1, 1], [0, 1], [-1, 1], [-1, 0], [-1, -1], [0, -1], [1, -1]];
      const [ux, uy] = steps[((octant % 8) + 8) % 8];
      const norm = hypot(ux, uy);
      dx = (ux / norm) * length;
      dy = (uy / norm) * length;
    }
    const start = drag.alt ? { x: drag.from.x - dx, y: drag.from.y - dy } : drag.from;
    const end = { x: drag.from.x + dx, y: drag.from.y + dy };
    const left = Math.min(start.x, end.x);
    const top = Math.min(start.y, end.y);
    return {
      id: newId(), kind: 'line', x: left, y: top, width: Math.abs(end.x - start.x), height: Math.abs(end.y - start.y), rotation: 0,
      fill: stroke, fillEnabled: false, stroke, strokeWidth: lineWidth, points: [{ x: start.x - left, y: start.y - top }, { x: end.x - left, y: end.y - top }],
    };
  }
  if (drag.shift) {
    const side = Math.max(Math.abs(dx), Math.abs(dy));
    dx = Math.sign(dx || 1) * side;
    dy = Math.sign(dy || 1) * side;
  }
  const x0 = drag.alt ? drag.from.x - dx : drag.from.x;
  const y0 = drag.alt ? drag.from.y - dy : drag.from.y;
  const x1 = drag.from.x + dx;
  const y1 = drag.from.y + dy;
  return {
    id: newId(), kind: drag.kind, x: Math.min(x0, x1), y: Math.min(y0, y1), width: Math.abs(x1 - x0), height: Math.abs(y1 - y0), rotation: 0,
    fill, stroke, strokeWidth: 1, points: [],
  };
}

/** Opens the selected shape's top-level group: its members without that group level. */
export function isolateSymbolGroup(artwork: readonly Shape[], selected: string): { group: string; shapes: Shape[] } {
  const group = artwork.find((shape) => shape.id === selected)?.groups?.[0];
  if (group === undefined) throw new Error(CHOOSE_GROUPED);
  const shapes = artwork
    .filter((shape) => shape.groups?.[0] === group)
    .map((shape) => {
      const copy = cloneJson(shape);
      copy.groups = copy.groups!.slice(1);
      if (copy.groups.length === 0) delete copy.groups;
      return copy;
    });
  return { group, shapes };
}

/**
 * Puts an edited group back at the position of the group's first shape; the
 * group id goes back in front of each member's groups.
 */
export function mergeIsolatedGroup(artwork: readonly Shape[], group: string, edited: readonly Shape[]): Shape[] {
  const first = artwork.findIndex((shape) => shape.groups?.[0] === group);
  if (first < 0) throw new Error(ISOLATED_GROUP_GONE);
  const members = edited.map((shape) => ({ ...cloneJson(shape), groups: [group, ...(shape.groups ?? [])] }));
  const before = artwork.slice(0, first).filter((shape) => shape.groups?.[0] !== group);
  const after = artwork.slice(first).filter((shape) => shape.groups?.[0] !== group);
  return [...before, ...members, ...after];
}

/** The group paths offered as hierarchy depths: the editing root and every group path of the artwork. */
export function hierarchyDepths(artwork: readonly Shape[]): string[][] {
  const seen = new Map<string, string[]>([['', []]]);
  for (const shape of artwork) {
    const groups = shape.groups ?? [];
    for (let length = 1; length <= groups.length; length += 1) seen.set(groups.slice(0, length).join(' / '), groups.slice(0, length));
  }
  return [...seen.values()];
}

/** The label of a hierarchy depth. */
export function depthLabel(root: readonly string[]): string {
  return root.length === 0 ? EDITING_ROOT : root.join(' / ');
}

/** The complete unit at a depth that holds the shape: its members sharing the next group level, or the shape alone. */
export function hierarchyUnitOf(artwork: readonly Shape[], root: readonly string[], shapeId: string): string[] | undefined {
  const shape = artwork.find((candidate) => candidate.id === shapeId);
  const groups = shape?.groups ?? [];
  if (!shape || root.some((group, index) => groups[index] !== group)) return undefined;
  const next = groups[root.length];
  if (next === undefined) return [shape.id];
  return artwork.filter((candidate) => candidate.groups?.[root.length] === next && root.every((group, index) => candidate.groups![index] === group)).map((candidate) => candidate.id);
}

/** Checked units must all still exist, each exactly as a complete unit at the depth. */
export function checkHierarchyUnits(artwork: readonly Shape[], root: readonly string[], units: readonly string[][], message = CHOOSE_HIERARCHY_UNITS): void {
  if (units.length === 0) throw new Error(message);
  for (const unit of units) {
    const current = unit.length > 0 ? hierarchyUnitOf(artwork, root, unit[0]) : undefined;
    if (!current || current.length !== unit.length || current.some((id, index) => id !== unit[index])) throw new Error(message);
  }
}

export interface UnitTransform {
  dx?: number;
  dy?: number;
  /** Degrees. */
  rotation?: number;
  scaleX?: number;
  scaleY?: number;
  /** Degrees. */
  skewX?: number;
  skewY?: number;
}

/** The bounds centre of the units' members. */
export function unitsCentre(artwork: readonly Shape[], units: readonly string[][]): { x: number; y: number } {
  const members = new Set(units.flat());
  const boxes = artwork.filter((shape) => members.has(shape.id)).map(stageBounds);
  const left = Math.min(...boxes.map((box) => box.left));
  const right = Math.max(...boxes.map((box) => box.right));
  const top = Math.min(...boxes.map((box) => box.top));
  const bottom = Math.max(...boxes.map((box) => box.bottom));
  return { x: (left + right) / 2, y: (top + bottom) / 2 };
}

/** Moves, rotates, scales and skews the units' members about their bounds' centre or a custom pivot. */
export function transformSymbolUnits(artwork: readonly Shape[], units: readonly string[][], change: UnitTransform, pivot?: { x: number; y: number }): Shape[] {
  const values = [change.dx ?? 0, change.dy ?? 0, change.rotation ?? 0, change.scaleX ?? 1, change.scaleY ?? 1, change.skewX ?? 0, change.skewY ?? 0];
  if (values.some((value) => !Number.isFinite(value)) || (change.scaleX ?? 1) === 0 || (change.scaleY ?? 1) === 0) throw new Error(TRANSFORM_VALUES);
  if (pivot && (!Number.isFinite(pivot.x) || !Number.isFinite(pivot.y))) throw new Error(TRANSFORM_PIVOT);
  const centre = pivot ?? unitsCentre(artwork, units);
  const angle = radians(change.rotation ?? 0);
  const rotate: Matrix = [cos(angle), sin(angle), -sin(angle), cos(angle), 0, 0];
  const skew: Matrix = [1, tanDegrees(change.skewY ?? 0), tanDegrees(change.skewX ?? 0), 1, 0, 0];
  const scale: Matrix = [change.scaleX ?? 1, 0, 0, change.scaleY ?? 1, 0, 0];
  const linear = multiplyMatrix(rotate, multiplyMatrix(skew, scale));
  const about = multiplyMatrix([1, 0, 0, 1, centre.x + (change.dx ?? 0), centre.y + (change.dy ?? 0)], multiplyMatrix(linear, [1, 0, 0, 1, -centre.x, -centre.y]));
  const members = new Set(units.flat());
  const moved = cloneJson(artwork.filter((shape) => members.has(shape.id)) as Shape[]);
  bakeShapeMatrix(moved, about);
  const byId = new Map(moved.map((shape) => [shape.id, shape]));
  return artwork.map((shape) => byId.get(shape.id) ?? shape);
}

function tanDegrees(degrees: number): number {
  const angle = radians(degrees);
  return sin(angle) / cos(angle);
}

/** The artwork editor's state and commands over one artwork list. */
export class SymbolArtworkModel {
  readonly artwork;
  readonly selected;
  /** The local undo history of the artwork, its selection and checked units. */
  readonly steps: History<ArtworkStep>;
  readonly past: ReadonlySignal<readonly ArtworkStep[]>;
  readonly future: ReadonlySignal<readonly ArtworkStep[]>;
  readonly message = signal('');
  clipboard: Shape[] | null = null;
  /** The depth the hierarchy tools pick at, and the checked complete units there. */
  readonly hierarchyRoot = signal<readonly string[]>([]);
  readonly checked = signal<readonly string[][]>([]);
  /** A pointer gesture is pending; hierarchy commands wait for it. */
  pending = false;
  /** The Pen path being drawn; every other edit waits until it is finished or cancelled. */
  readonly penPath = signal<Shape | null>(null);
  /** A paint is being worked out by the geometry worker; other edits are ignored meanwhile. */
  readonly painting = signal(false);
  /** The result line of simplification. */
  readonly notice = signal('');
  /** A simplification is running. */
  readonly simplifying = signal(false);
  private simplifyRun: AbortController | null = null;
  /** The open text edit, if any. */
  readonly text = signal<SymbolTextEdit | null>(null);
  private textSerial = 0;
  private readonly given: string;
  private editing = false;
  private publishing = false;
  private retired = false;

  constructor(
    readonly host: ArtworkEditorHost,
    readonly definition: SymbolDefinition,
    historyBytes = DEFAULT_HISTORY_BYTES,
  ) {
    const steps = new History<ArtworkStep>(historyBytes, LOCAL_HISTORY_STEPS);
    this.steps = steps;
    this.past = computed(() => steps.past);
    this.future = computed(() => steps.future);
    this.artwork = signal<readonly Shape[]>(cloneJson(definition.shapes));
    this.selected = signal(definition.shapes[0]?.id ?? '');
    this.given = JSON.stringify(definition.shapes);
  }

  /** A gesture, an open Pen path or a paint is pending. */
  get working(): boolean {
    return this.pending || this.penPath.peek() !== null || this.painting.peek();
  }

  get changed(): boolean {
    return JSON.stringify(this.artwork.value) !== this.given;
  }

  /**
   * `editSymbolArtwork`: runs a change on the artwork, validates the whole
   * result through the parent, and records one local step when it changed.
   */
  edit(change: (artwork: Shape[], selected: string) => { artwork: Shape[]; selected?: string }): boolean {
    if (this.editing || this.simplifying.peek() || this.text.peek() || this.painting.peek()) return false;
    if (this.penPath.peek()) return ((this.message.value = PEN_PATH_OPEN), false);
    this.editing = true;
    const artwork = this.artwork.peek();
    const selected = this.selected.peek();
    try {
      const result = change(cloneJson(artwork as Shape[]), selected);
      this.host.validate(result.artwork);
      if (JSON.stringify(result.artwork) !== JSON.stringify(artwork)) {
        this.steps.push(stepOf(artwork, selected, this.checked.peek()));
      }
      this.artwork.value = result.artwork;
      this.selected.value = result.selected ?? (result.artwork.some((shape) => shape.id === selected) ? selected : (result.artwork[0]?.id ?? ''));
      this.message.value = '';
      return true;
    } catch (error) {
      this.artwork.value = artwork;
      this.selected.value = selected;
      this.message.value = error instanceof Error ? error.message : String(error);
      return false;
    } finally {
      this.editing = false;
    }
  }

  /** Adds a shape on top and selects it. */
  add(shape: Shape): boolean {
    return this.edit((artwork) => ({ artwork: [...artwork, shape], selected: shape.id }));
  }

  /** Quick add: a shape of half the definition's size at the origin with the new fill. */
  quickAdd(kind: 'rectangle' | 'ellipse', fill: string): boolean {
    const width = Math.max(1, this.definition.width / 2);
    const height = Math.max(1, this.definition.height / 2);
    return this.add({ id: newId(), kind, x: 0, y: 0, width, height, rotation: 0, fill, stroke: '#000000', strokeWidth: 0, points: [] });
  }

  /** Moves the selected unit by dx, dy (Shift keeps the move horizontal or vertical). */
  moveSelected(dx: number, dy: number, shift = false): boolean {
    if (shift) {
      if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
      else dx = 0;
    }
    return this.edit((artwork, selected) => {
      const unit = new Set(symbolArtworkUnits(artwork, [selected]).flat());
      return { artwork: artwork.map((shape) => (unit.has(shape.id) ? { ...shape, x: shape.x + dx, y: shape.y + dy } : shape)) };
    });
  }

  /** `runSymbolArtworkCommand` on the selected shape's unit. */
  command(name: 'group' | 'ungroup' | 'delete' | 'front' | 'back' | 'duplicate' | 'copy' | 'cut' | 'paste', chosen?: readonly string[]): boolean {
    const ids = chosen ?? (this.selected.peek() === '' ? [] : [this.selected.peek()]);
    if (name === 'copy') {
      try {
        const members = new Set(symbolArtworkUnits(this.artwork.peek(), ids).flat());
        this.clipboard = cloneJson(this.artwork.peek().filter((shape) => members.has(shape.id)) as Shape[]);
        this.message.value = '';
        return true;
      } catch (error) {
        this.message.value = (error as Error).message;
        return false;
      }
    }
    if (name === 'cut') return this.command('copy', ids) && this.command('delete', ids);
    return this.edit((artwork) => {
      if (name === 'paste') {
        const pasted = pasteSymbolArtwork(artwork, this.clipboard);
        return { artwork: [...artwork, ...pasted], selected: pasted[0].id };
      }
      const units = symbolArtworkUnits(artwork, ids);
      switch (name) {
        case 'group':
          return { artwork: groupUnits(artwork, units) };
        case 'ungroup':
          return { artwork: ungroupUnits(artwork, units) };
        case 'front':
        case 'back':
          return { artwork: restackUnits(artwork, units, name === 'front') };
        case 'delete': {
          const rest = deleteSymbolUnits(artwork, units);
          return { artwork: rest, selected: rest[0]?.id ?? '' };
        }
        case 'duplicate': {
          const members = new Set(units.flat());
          const copies = pasteSymbolArtwork(artwork, artwork.filter((shape) => members.has(shape.id)));
          const last = artwork.reduce((at, shape, index) => (members.has(shape.id) ? index : at), -1);
          const selectedIndex = artwork.filter((shape) => members.has(shape.id)).findIndex((shape) => shape.id === this.selected.peek());
          const next = [...artwork.slice(0, last + 1), ...copies, ...artwork.slice(last + 1)];
          return { artwork: next, selected: copies[Math.max(0, selectedIndex)].id };
        }
      }
    });
  }

  /** "Place nested symbol": an instance of a library symbol at 0, 0, selected. */
  placeNested(symbols: readonly SymbolDefinition[], symbolId: string): boolean {
    return this.edit((artwork) => {
      const definition = symbols.find((symbol) => symbol.id === symbolId);
      if (!definition) throw new Error(MISSING_DEFINITION);
      const instance = placeSymbolInstance(definition, 0, 0);
      return { artwork: [...artwork, instance], selected: instance.id };
    });
  }

  /** Edits the selected nested instance: swap, native size, playback mode and first frame. */
  editNested(symbols: readonly SymbolDefinition[], change: { swap?: string; nativeSize?: boolean; mode?: PlaybackMode; firstFrame?: number }): boolean {
    return this.edit((artwork, selected) => {
      const instance = artwork.find((shape) => shape.id === selected);
      const definition = symbols.find((symbol) => symbol.id === (change.swap ?? instance?.symbolId));
      if (!instance || instance.kind !== 'symbol' || !definition) throw new Error(MISSING_DEFINITION);
      if (change.swap !== undefined) instance.symbolId = change.swap;
      if (change.nativeSize) {
        instance.width = definition.width;
        instance.height = definition.height;
      }
      if (change.mode !== undefined || change.firstFrame !== undefined) {
        const playback = instance.symbolPlayback ?? { mode: 'loop', firstFrame: 0 };
        instance.symbolPlayback = { mode: change.mode ?? playback.mode, firstFrame: change.firstFrame ?? playback.firstFrame };
      }
      return { artwork };
    });
  }

  /** A hierarchy pick: the unit holding the shape replaces the checked units, or with `toggle` is added or removed. */
  pickHierarchyUnit(shapeId: string | undefined, toggle: boolean): void {
    const unit = shapeId === undefined ? undefined : hierarchyUnitOf(this.artwork.peek(), this.hierarchyRoot.peek(), shapeId);
    const current = this.checked.peek();
    if (!unit) {
      if (!toggle) this.checked.value = [];
      return;
    }
    const same = (other: readonly string[]) => other.length === unit.length && other.every((id, index) => id === unit[index]);
    if (!toggle) this.checked.value = [unit];
    else this.checked.value = current.some(same) ? current.filter((other) => !same(other)) : [...current, unit];
  }

  /** Chooses the depth the hierarchy tools pick at; the checked units are cleared. */
  setHierarchyRoot(root: readonly string[]): void {
    this.hierarchyRoot.value = [...root];
    this.checked.value = [];
  }

  /** Moves, rotates, scales or skews the checked units as one local step. */
  transformHierarchy(change: UnitTransform, pivot?: { x: number; y: number }): boolean {
    if (this.working) return ((this.message.value = HIERARCHY_MOVE_PENDING), false);
    const root = this.hierarchyRoot.peek();
    const units = this.checked.peek();
    return this.edit((artwork) => {
      checkHierarchyUnits(artwork, root, units, CHOOSE_UNITS_FOR_PLACEMENT);
      return { artwork: transformSymbolUnits(artwork, units, change, pivot) };
    });
  }

  /** `runHierarchyCommand` on the checked units. */
  hierarchyCommand(name: 'group' | 'ungroup' | 'delete' | 'front' | 'back' | 'duplicate' | 'copy' | 'cut' | 'paste'): boolean {
    if (this.working) return ((this.message.value = HIERARCHY_PENDING), false);
    const root = this.hierarchyRoot.peek();
    const units = this.checked.peek();
    const depth = root.length;
    if (name !== 'paste') {
      try {
        checkHierarchyUnits(this.artwork.peek(), root, units);
      } catch (error) {
        this.message.value = (error as Error).message;
        return false;
      }
    }
    if (name === 'copy') {
      const members = new Set(units.flat());
      this.clipboard = cloneJson(this.artwork.peek().filter((shape) => members.has(shape.id)) as Shape[]);
      return true;
    }
    if (name === 'cut') return this.hierarchyCommand('copy') && this.hierarchyCommand('delete');
    let nextChecked: string[][] = units.map((unit) => [...unit]);
    const ok = this.edit((artwork) => {
      switch (name) {
        case 'paste': {
          const pasted = pasteSymbolArtwork(artwork, this.clipboard).map((shape) => ({ ...shape, groups: [...root, ...(shape.groups ?? [])] }));
          const next = [...artwork, ...pasted];
          nextChecked = [...new Set(pasted.map((shape) => hierarchyUnitOf(next, root, shape.id)!.join('\n')))].map((key) => key.split('\n'));
          return { artwork: next, selected: pasted[0]?.id };
        }
        case 'group': {
          const next = groupUnits(artwork, units, newId(), depth);
          nextChecked = [hierarchyUnitOf(next, root, units[0][0])!];
          return { artwork: next };
        }
        case 'ungroup': {
          const next = ungroupUnits(artwork, units, depth);
          nextChecked = [...new Set(units.flat().map((id) => hierarchyUnitOf(next, root, id)!.join('\n')))].map((key) => key.split('\n'));
          return { artwork: next };
        }
        case 'front':
        case 'back':
          return { artwork: restackUnits(artwork, units, name === 'front') };
        case 'delete': {
          const rest = deleteSymbolUnits(artwork, units);
          nextChecked = [];
          return { artwork: rest, selected: rest[0]?.id ?? '' };
        }
        case 'duplicate': {
          const members = new Set(units.flat());
          const copies = pasteSymbolArtwork(artwork, artwork.filter((shape) => members.has(shape.id))).map((shape) => ({
            ...shape,
            groups: [...root, ...(shape.groups ?? []).slice(root.length)],
          }));
          const last = artwork.reduce((at, shape, index) => (members.has(shape.id) ? index : at), -1);
          const next = [...artwork.slice(0, last + 1), ...copies, ...artwork.slice(last + 1)];
          nextChecked = [...new Set(copies.map((shape) => hierarchyUnitOf(next, root, shape.id)!.join('\n')))].map((key) => key.split('\n'));
          return { artwork: next, selected: copies[0]?.id };
        }
      }
      return { artwork };
    });
    if (ok) this.checked.value = nextChecked;
    return ok;
  }

  /** "Move symbol selection to group": the checked units join the group of an anchor unit, above or below it. */
  moveUnitsToGroup(anchorId: string, above: boolean): boolean {
    const root = this.hierarchyRoot.peek();
    const units = this.checked.peek();
    return this.edit((artwork) => {
      checkHierarchyUnits(artwork, root, units);
      const anchor = artwork.find((shape) => shape.id === anchorId);
      const members = new Set(units.flat());
      if (!anchor || members.has(anchorId) || (anchor.groups ?? []).length === 0) throw new Error(DESTINATION_GROUP_CHANGED);
      const destination = anchor.groups!;
      const moved = artwork
        .filter((shape) => members.has(shape.id))
        .map((shape) => ({ ...shape, groups: [...destination, ...(shape.groups ?? []).slice(root.length)] }));
      if (moved.some((shape) => shape.groups.length > GROUP_LIMIT)) throw new Error(GROUP_DEPTH);
      const rest = artwork.filter((shape) => !members.has(shape.id));
      const index = rest.findIndex((shape) => shape.id === anchorId) + (above ? 1 : 0);
      return { artwork: [...rest.slice(0, index), ...moved, ...rest.slice(index)] };
    });
  }

  /**
   * `simplifySymbolSelection`: the checked units (or the selected shape's
   * unit) go to the geometry worker with a detached copy of the document;
   * the answer becomes one local step. Answers the notice or message.
   */
  async simplifySelection(request: SimplifyRequester = requestSymbolSimplify): Promise<string> {
    const factory = this.host.simplify;
    if (!factory || this.simplifying.peek() || this.editing) return (this.message.value = SIMPLIFY_UNAVAILABLE);
    if (this.penPath.peek()) return (this.message.value = PEN_PATH_OPEN);
    const artwork = this.artwork.peek();
    const selected = this.selected.peek();
    const checked = this.checked.peek();
    const ids = checked.length > 0 ? checked.flat() : selected === '' ? [] : [selected];
    let context: SimplifyContext | FrameSimplifyContext;
    try {
      if (ids.length === 0) throw new Error(CHOOSE_ARTWORK);
      context = factory(() => this.artwork.peek() as Shape[]);
    } catch (error) {
      return (this.message.value = (error as Error).message);
    }
    const controller = new AbortController();
    this.simplifyRun = controller;
    this.simplifying.value = true;
    this.notice.value = SIMPLIFYING;
    this.message.value = '';
    const unchanged = () => this.artwork.peek() === artwork && this.selected.peek() === selected && this.checked.peek() === checked;
    try {
      const payload: Record<string, unknown> = { project: context.project, symbolId: this.definition.id, selected: ids };
      if (context.location) payload.location = context.location;
      const answer = await request(payload, controller.signal);
      if (controller.signal.aborted) throw new Error(SIMPLIFY_CANCELLED);
      if (!unchanged()) throw new Error(SIMPLIFY_CHANGED);
      context.validate();
      if (answer.removed === 0) return (this.notice.value = NOTHING_REMOVED);
      const result =
        'extract' in context
          ? context.extract(answer.project)
          : readSymbolArtworkAt(answer.project.symbols!.find((symbol) => symbol.id === this.definition.id)!, context.location);
      this.simplifying.value = false;
      if (!this.edit(() => ({ artwork: cloneJson(result) }))) return this.message.peek();
      return (this.notice.value = `Removed ${answer.removed} vertices.`);
    } catch (error) {
      this.notice.value = '';
      const text = controller.signal.aborted ? SIMPLIFY_CANCELLED : (error as Error).message;
      return (this.message.value = text);
    } finally {
      this.simplifying.value = false;
      if (this.simplifyRun === controller) this.simplifyRun = null;
    }
  }

  /** "Cancel symbol simplification" and Escape while it runs. */
  cancelSimplification(): void {
    this.simplifyRun?.abort();
  }

  /** `localArtworkHistory`: the local step, or the workspace's history when the local list is empty. */
  history(redo: boolean): boolean {
    if (this.editing || this.publishing || this.simplifying.peek() || this.painting.peek()) return false;
    if (this.penPath.peek()) return ((this.message.value = PEN_PATH_OPEN), false);
    const step = this.steps.restoreStep(redo, () => stepOf(this.artwork.peek(), this.selected.peek(), this.checked.peek()));
    if (!step) {
      this.host.historyCommand?.(redo);
      return false;
    }
    this.artwork.value = step.artwork;
    this.selected.value = step.selected;
    this.checked.value = step.hierarchy ?? [];
    this.message.value = '';
    return true;
  }

  /** `publishEditorArtwork`: the parent's apply with a copy of the artwork and a guard over the editor's inputs. */
  publish(): string | null {
    if (this.publishing) return (this.message.value = PUBLICATION_REENTRY);
    // The open Pen path is not part of the artwork yet: applying now would drop it.
    if (this.penPath.peek()) return (this.message.value = PEN_PATH_OPEN);
    this.publishing = true;
    try {
      const artwork = this.artwork.peek();
      const selected = this.selected.peek();
      const revision = this.steps.revision;
      const copy = cloneJson(artwork as Shape[]);
      const stamp = contentStamp(copy);
      const answer = this.host.apply(copy, () => {
        if (this.artwork.peek() !== artwork || this.selected.peek() !== selected || this.steps.revision !== revision) throw new Error(APPLY_INPUTS_CHANGED);
        if (contentStamp(copy) !== stamp) throw new Error(APPLY_SNAPSHOT_CHANGED);
      });
      this.message.value = answer ?? '';
      return answer;
    } finally {
      this.publishing = false;
    }
  }

  /**
   * Opens text entry on an existing text of the artwork or on a new one
   * (already measured by the caller); refused while other work is pending.
   */
  beginText(existing?: Shape, point?: Point, created?: Shape): SymbolTextEdit | null {
    if (this.text.peek() || this.working || this.editing || this.publishing || this.simplifying.peek()) return null;
    const artwork = this.artwork.peek();
    if (existing && (existing.kind !== 'text' || !artwork.some((shape) => shape.id === existing.id))) return null;
    const shape = existing ? cloneJson(existing) : created;
    if (!shape || shape.kind !== 'text') return null;
    this.textSerial += 1;
    const open: SymbolTextEdit = { owner: existing?.id, shape, point, source: artwork, serial: this.textSerial };
    this.text.value = open;
    this.selected.value = shape.id;
    this.message.value = '';
    return open;
  }

  /** The editor published a new working shape. */
  previewText(shape: Shape): void {
    const open = this.text.peek();
    if (open) this.text.value = { ...open, shape };
  }

  /**
   * Finishes the open text edit as one step of the local history (nothing
   * when the text did not change or a new text stayed empty); the answer is
   * undefined or the message, and a refusal keeps the edit open.
   */
  finishText(shape: Shape, check: () => void): string | undefined {
    const open = this.text.peek();
    if (!open) return SYMBOL_TEXT_CHANGED;
    try {
      check();
      if (this.artwork.peek() !== open.source) throw new Error(SYMBOL_TEXT_CHANGED);
      const next = artworkAfterText(open.source, open.owner, shape);
      this.text.value = null;
      const kept = next.some((candidate) => candidate.id === shape.id);
      if (!this.edit(() => ({ artwork: next, selected: kept ? shape.id : (next[0]?.id ?? '') }))) {
        this.text.value = open;
        return this.message.peek();
      }
      return undefined;
    } catch (error) {
      return error instanceof Error ? error.message : String(error);
    }
  }

  /** Drops the open text edit without changing the artwork. */
  cancelText(): void {
    const open = this.text.peek();
    if (!open) return;
    this.text.value = null;
    this.selected.value = open.owner ?? this.artwork.peek()[0]?.id ?? '';
  }

  /**
   * The embedded editor of another frame, layer or draft took over: this one
   * only finishes closing and hands nothing more to the workspace.
   */
  retire(): void {
    this.retired = true;
  }

  /**
   * `flushSymbolEditor`, before the workspace changes frame or layer: an open
   * text edit, a retired editor and pending work answer their sentence;
   * unchanged artwork answers null; changed artwork is applied.
   */
  flush(): string | null {
    if (this.text.peek()) return (this.message.value = TEXT_EDIT_OPEN);
    if (this.retired) return EDITOR_CLOSING;
    if (this.working || this.simplifying.peek()) return (this.message.value = ARTWORK_EDIT_OPEN);
    if (!this.changed) return null;
    return this.publish();
  }
}

/** The nested editor of an isolated group: its validate and apply put the group back into the enclosing editor. */
export function isolateGroupEditor(parent: SymbolArtworkModel): { model: SymbolArtworkModel; apply: () => string | null } {
  const enclosing = parent.artwork.peek();
  const enclosingText = JSON.stringify(enclosing);
  const { group, shapes } = isolateSymbolGroup(enclosing, parent.selected.peek());
  const selected = parent.selected.peek();
  let applying = false;
  const unchanged = () => JSON.stringify(parent.artwork.peek()) === enclosingText;
  const model = new SymbolArtworkModel(
    {
      validate: (artwork) => {
        if (!unchanged()) throw new Error(ISOLATION_PARENT_CHANGED);
        parent.host.validate(mergeIsolatedGroup(enclosing, group, artwork));
      },
      apply: () => null,
      cancel: () => {},
    },
    { ...parent.definition, name: ISOLATED_GROUP_NAME, shapes },
  );
  const apply = (): string | null => {
    if (applying) return ISOLATED_REENTRY;
    applying = true;
    try {
      if (!unchanged()) return (model.message.value = ISOLATED_SOURCE_CHANGED);
      const edited = model.artwork.peek();
      const ok = parent.edit((artwork) => {
        const merged = mergeIsolatedGroup(artwork, group, edited);
        return { artwork: merged, selected: merged.some((shape) => shape.id === selected) ? selected : (merged[0]?.id ?? '') };
      });
      return ok ? null : (model.message.value = parent.message.peek());
    } finally {
      applying = false;
    }
  };
  return { model, apply };
}
