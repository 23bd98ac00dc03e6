// The Selection and Lasso tools' shared state: the host they select for, the
// drag shown on the stage, the unfinished polygon and the double-click clock.
// The tools' modules take this session instead of sharing one closure.
import { signal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import type { Point } from '../document/records';
import type { PressHook, StagePress } from '../tools/stageGestures';
import type { ToolId } from '../tools/toolTable';
import type { CrossLayerTool } from './crossLayerTool';
import { currentLayer, type SelectionEnvironment } from './selectionCommands';
import type { SelectionDrag, SelectionGesture } from './selectionDrag';
import type { SelectionMode } from './selectionModel';

/** Lasso tool options: kept for the window's life. */
export interface LassoOptions {
  /** "Lasso mode". */
  mode: Signal<'freehand' | 'polygon'>;
  /** "Lasso selection mode". */
  selectionMode: Signal<SelectionMode>;
  /** "Partial paint region". */
  partialRegion: Signal<boolean>;
  /** "Drag paint region". */
  dragRegion: Signal<boolean>;
}

export function createLassoOptions(): LassoOptions {
  return { mode: signal('freehand'), selectionMode: signal('replace'), partialRegion: signal(false), dragRegion: signal(false) };
}

export interface SelectionToolHost {
  store(): EditorStore;
  tool(): ToolId;
  zoom(): number;
  /** The Selection tool's "Gesture" (preference `selectionGesture`). */
  gesture(): SelectionGesture;
  lasso: LassoOptions;
  environment(): SelectionEnvironment;
  /** Starts the move of the selection after a pick; absent, the press only selects. */
  startMove?: (press: StagePress, begin: Parameters<PressHook>[1]) => boolean;
  /** The paint-region request of a merge layer's marquee, lasso or polygon. */
  requestPaintRegion?: (polygon: Point[], mode: SelectionMode) => void;
  /** The press point lies on the pivot of the selection's transform box (its double-click resets the pivot). */
  pivotAt?: (point: Point) => boolean;
  /** The double-click search for connected lines or paint from a hit; false when the hit qualifies for neither. */
  selectConnected?: (seedId: string, point: Point) => boolean;
  /** The press point lies inside the paint region or on its ink. */
  insidePaintRegion?: (point: Point) => boolean;
  /** Cross-layer selection is on. */
  crossLayer?: () => boolean;
  /** The stage view as text; a cross-layer gesture is cancelled when it changes. */
  crossLayerViewKey?: () => string;
  /** The angle increment of Shift in degrees (0: the tool defaults). */
  angleIncrement?: () => number;
}

/** A polygon being clicked corner by corner, with the context it was started in. */
export interface OpenPolygon {
  corners: Point[];
  mode: SelectionMode;
  tool: ToolId;
  context: string;
}

export interface SelectionSession {
  readonly host: SelectionToolHost;
  readonly drag: Signal<SelectionDrag | null>;
  /** The offset of a running drag of the paint region. */
  readonly regionOffset: Signal<Point | null>;
  readonly crossLayer: CrossLayerTool;
  polygon: OpenPolygon | null;
  /** The last press that may begin a double-click; `onPivot`: it landed on the transform box's pivot. */
  lastPress: { time: number; clientX: number; clientY: number; onPivot: boolean } | null;
  /** The current press is the second of a double-click. */
  pressDoubleClick: boolean;
  /** The current double-click entered a group or started a connected selection, and does nothing else. */
  doubleClickTaken: boolean;
}

export function onMergeLayer(store: EditorStore): boolean {
  return currentLayer(store)?.drawingMode === 'merge';
}
