// The one message pair between the editor and a geometry worker.
import type { Shape } from '../document/records';

export type BrushPaintMode = 'normal' | 'behind' | 'fills' | 'selection' | 'inside';

export interface BrushCommitRequest {
  brush: Shape;
  amount: number;
  optimize?: boolean;
  merge: boolean;
  mode: BrushPaintMode;
  at?: number;
  removeCoveredStrokes?: boolean;
  viewScale?: number;
  selected?: string[];
  eligible?: string[];
  symbol?: boolean;
  /**
   * Sent with part of a key: the box the paint must lie in for that part to hold everything the
   * merge can reach. The merge then answers only by the planar normalisation, with `places`, or
   * declines.
   */
  within?: { left: number; top: number; right: number; bottom: number };
}

/** Request kinds in the order the worker tests them; the first truthy key wins. */
export const GEOMETRY_REQUEST_KINDS = [
  'bitmapTrace',
  'symbolSimplify',
  'strokeSelection',
  'smoothSelection',
  'vacatedInk',
  'joinedPaintInk',
  'planarDrop',
  'editedPieces',
  'selectedArtwork',
  'pencil',
  'brushCommit',
  'shapeDrawing',
  'eraseObjects',
  'fit',
  'region',
  'deleteRegion',
  'splitPaintRegion',
  'clip',
  'paint',
  'connected',
  'bucket',
  'convert',
  'erase',
  'editedKey',
] as const;

export type GeometryRequestKind = (typeof GEOMETRY_REQUEST_KINDS)[number];

/** The kind a request selects; 'normalize' when it carries no kind key. */
export type GeometryOperationKind = GeometryRequestKind | 'normalize';

/** A finished Pencil stroke and how it is committed. */
export interface PencilRequest {
  stroke: Shape;
  mode: string;
  merge: boolean;
  smoothing?: number;
  optimize?: boolean;
  symbol?: boolean;
  viewScale?: number;
  /** Sent with part of a key, as the Brush's `within`; the merge then answers with `places` or declines. */
  within?: { left: number; top: number; right: number; bottom: number };
}

export interface GeometryRequest {
  id: 1;
  shapes?: Shape[];
  bitmapTrace?: { width: number; height: number; rgba: Uint8ClampedArray };
  symbolSimplify?: { project: unknown; symbolId: string; selected: string[]; ancestry?: unknown; location?: unknown };
  strokeSelection?: { seed: string; point: { x: number; y: number }; tolerance: number };
  smoothSelection?: { selected: string[]; simplify: unknown; region?: unknown; eligible?: string[] };
  vacatedInk?: { original: Shape[]; eligible: string[] };
  joinedPaintInk?: string[];
  planarDrop?: { moved: string[]; eligible: string[]; vacated?: Shape[] };
  editedPieces?: string[];
  selectedArtwork?: string[];
  pencil?: PencilRequest;
  brushCommit?: BrushCommitRequest;
  shapeDrawing?: { shape: Shape; merge: boolean; smoothPen?: boolean; removeCoveredStrokes: boolean };
  eraseObjects?: { trail: unknown; radius: number; eligible: string[] };
  fit?: { selected: string[]; tolerance: number };
  region?: unknown;
  deleteRegion?: { region: unknown; eligible: string[] };
  splitPaintRegion?: { region: unknown; eligible: string[]; preserveOutsideFillCurves: boolean; sourceSlots?: unknown };
  clip?: unknown;
  paint?: { brush: Shape; mode: string; selected: string[] };
  connected?: string;
  bucket?: { paint: unknown; point: { x: number; y: number }; gap: unknown };
  convert?: string[];
  erase?: { trail: unknown; radius: number; mode: string; eligible?: string[]; merge: boolean };
  /** The key normalised around an edit: the indices of the added or changed shapes, and the removed or changed shapes as they were. */
  editedKey?: { edited: number[]; vacated: Shape[] };
  preserveStrokeCurves?: boolean;
  dropEligible?: string[];
  movedArtwork?: unknown;
  destinationMask?: unknown;
  strokeEdit?: unknown;
  keepFillIds?: string[];
  includeStraightPaint?: boolean;
  joinedPaintStackOrder?: unknown;
  brushDisplayPadding?: number;
  brushRetainRoots?: boolean;
  regionPaint?: unknown;
  regionPaintOmissions?: unknown;
}

export type GeometryResponse = { id: number; result: unknown } | { id: number; error: string };

/** An answer's artwork entry: a whole shape, or the index of an unchanged input shape. */
export type ShapeReference = Shape | number;

export function requestKind(request: Partial<GeometryRequest>): GeometryOperationKind {
  for (const kind of GEOMETRY_REQUEST_KINDS) if (request[kind]) return kind;
  return 'normalize';
}

/**
 * Replaces every output shape that is one of the input objects by that input's index; with `places`
 * (a part's answer), only where it stands at its own place, as a part's references must.
 */
export function toShapeReferences(input: readonly Shape[], output: readonly Shape[], places?: readonly number[]): ShapeReference[] {
  const indices = new Map<Shape, number>();
  input.forEach((shape, index) => indices.set(shape, index));
  return output.map((shape, k) => {
    const index = indices.get(shape);
    return index === undefined || (places && places[k] !== index) ? shape : index;
  });
}

/**
 * The references kept while their indices rise, as the editor reads a whole key's answer: a shape
 * the merge moved above one referenced after it goes back whole.
 */
export function risingReferences(references: readonly ShapeReference[], output: readonly Shape[]): ShapeReference[] {
  let last = -1;
  return references.map((entry, k) => {
    if (typeof entry !== 'number') return entry;
    if (entry <= last) return output[k];
    last = entry;
    return entry;
  });
}
