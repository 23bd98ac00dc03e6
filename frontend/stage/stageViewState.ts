// The view of the editing stage and what the editor hands it to paint: the
// view's signals (camera, grid, guides, onion skins, playback, previews), the
// painters and scenes of live motion and of a symbol edited in place, text
// drafts shown in place of their shapes, and the overlays of tools.
import { signal, type Signal } from '@preact/signals';
import type { Guide, Matrix, Point, Project, Shape } from '../document/records';
import { keyAtFrame } from '../document/project';
import { defaultOnionSkinSettings, type OnionSkinSettings } from './onionFrames';
import type { MovingPreview } from './dragParts';
import type { StageClocks } from './frameArtwork';
import type { Context2D } from './scratchCanvas';
import { stageViewMatrix, transformPoint, type StageViewMatrix } from './stageView';

export interface GridSettings {
  shown: boolean;
  width: number;
  height: number;
}

/** The view of the editing stage; tools and the view menu write these signals. */
export interface StageView {
  zoom: Signal<number>;
  pan: Signal<{ x: number; y: number }>;
  rotation: Signal<number>;
  /** Height of a unit square over its width, and its shear, after the rotation: 1 and 0 except for a stretched in-place symbol. */
  aspect: Signal<number>;
  shear: Signal<number>;
  grid: Signal<GridSettings>;
  showGuides: Signal<boolean>;
  showRulers: Signal<boolean>;
  /** A guide being dragged: drawn in place of the stored guide of its id. */
  movingGuide: Signal<Guide | null>;
  onion: Signal<OnionSkinSettings>;
  /** While Test Movie-style playback runs on the stage: the project and frame played. */
  playback: Signal<{ project: Project; frame: number; clocks?: StageClocks } | null>;
  /** Extra view-affecting state of tools and previews; part of the artwork cache's view key. */
  previews: Signal<unknown>;
  /** A drag, node edit, merge session or transform preview: the artwork raster is not reused. */
  unstable: Signal<boolean>;
  /** Object boxes around the selected shapes; off while the Selection tool shows the transform box instead. */
  objectBoxes: Signal<boolean>;
  /** Selected shapes previewed under a matrix during a drag; drawn through the drag-time part cache. */
  movingPreview: Signal<MovingPreview | null>;
  /** The working copy of a text being edited on the stage, drawn in place of its owner. */
  textDraft: Signal<TextDraft | null>;
  /** The painter of frames inside live motion spans, while the document has live spans. */
  livePainter: Signal<LiveStagePainter | null>;
  /** The painting hooks of open live route controls: they replace the overlays, and the artwork when `scene` answers true. */
  liveControls: Signal<LiveControlsPaint | null>;
  /** The painting hooks of the shown sampled motion stage; open live route controls take precedence. */
  sampledControls: Signal<LiveControlsPaint | null>;
  /** The scene around the document that its artwork is composited into (a symbol edited in place), through its masks when it has any. */
  enclosingMask: Signal<EnclosingMask | null>;
  /** A stroke being drawn inside the enclosing mask: painted in stage space with the document's artwork, so that the mask clips it. */
  liveStroke: Signal<((context: Context2D) => void) | null>;
}

/** Which parts of the scene around the document a drawing includes: a drag draws the part below the moving artwork and the part above it apart. */
export interface EnclosingPasses {
  under: boolean;
  over: boolean;
}

/**
 * The scene around the stage's document, from outside it, that clips its
 * artwork with masks: `paint` draws the scene in stage space and calls
 * `artwork` where the document's artwork belongs (possibly more than once,
 * as when the artwork is itself a mask), leaving out the passes the drawing
 * does not include; `redraw` is called when a bitmap it needs arrives.
 */
export interface EnclosingMask {
  /** Changes whenever the scene paints differently; part of the artwork cache's view key. */
  key: string;
  /** Paints the scene's own background in stage space, over the document's stage rectangle and under the grid and onion skins. */
  backdrop?(context: Context2D): void;
  paint(
    context: Context2D,
    artwork: (context: Context2D) => void,
    options: { passes: EnclosingPasses; pixel: number; reservedPixels: number; redraw: () => void },
  ): void;
}

/** What open live route controls paint on the stage. */
export interface LiveControlsPaint {
  /** Paints in stage space over the filled background, given the width of one CSS pixel; true when it replaced the artwork. */
  scene?(context: CanvasRenderingContext2D, pixelScale: number): boolean;
  /** Draws the handles in CSS pixels of the canvas box. */
  handles?(context: CanvasRenderingContext2D): void;
}

/**
 * Draws the artwork of a frame that lies strictly inside a live motion span of
 * a visible layer: only once it is ready; until then the stage shows its
 * background, grid and onion skins alone.
 */
export interface LiveStagePainter {
  /** Raised whenever the readiness changes; part of the raster cache's view key. */
  readonly generation: number;
  readonly ready: boolean;
  /** Draws the frame's complete artwork under the context's stage transform; throws on failure. */
  paint(context: Context2D, frame: number, pixelSize: number): void;
}

/**
 * A text shape being edited on the stage: shown in place of the shape `ownerId`
 * (or on top of the layer's artwork for a new text) while `document`, `frame`
 * and `layerId` are the stage's current ones.
 */
export interface TextDraft {
  document: Project;
  frame: number;
  layerId: string;
  ownerId?: string;
  shape: Shape;
}

const draftedDocuments = new WeakMap<TextDraft, { source: Project; drafted: Project }>();

/** The document as the stage shows it with a text draft: the draft's layer key holds the draft instead of its owner. */
export function documentWithTextDraft(document: Project, frame: number, layerId: string, draft: TextDraft | null): Project {
  if (!draft || draft.document !== document || draft.frame !== frame || draft.layerId !== layerId) return document;
  const known = draftedDocuments.get(draft);
  if (known && known.source === document) return known.drafted;
  const layerIndex = document.layers.findIndex((layer) => layer.id === layerId);
  if (layerIndex < 0) return document;
  const layer = document.layers[layerIndex];
  const key = keyAtFrame(layer, frame);
  const index = draft.ownerId === undefined ? -1 : key.shapes.findIndex((shape) => shape.id === draft.ownerId);
  const shapes = index >= 0 ? key.shapes.map((shape, at) => (at === index ? draft.shape : shape)) : [...key.shapes, draft.shape];
  const keys = layer.keys.map((candidate) => (candidate === key ? { ...key, shapes } : candidate));
  const layers = document.layers.map((candidate, at) => (at === layerIndex ? { ...layer, keys } : candidate));
  const drafted = { ...document, layers };
  draftedDocuments.set(draft, { source: document, drafted });
  return drafted;
}

/** Stage units to CSS pixels for the view's camera, read reactively (or with `peek`, without subscribing). */
export function viewMatrixOf(view: StageView, viewport: { width: number; height: number }, extent: { width: number; height: number }, peek = false): StageViewMatrix {
  const read = <T>(value: Signal<T>) => (peek ? value.peek() : value.value);
  const size = { width: extent.width, height: extent.height };
  return stageViewMatrix(viewport, size, read(view.zoom), read(view.pan), read(view.rotation), read(view.aspect), read(view.shear));
}

export function createStageView(): StageView {
  return {
    zoom: signal(1),
    pan: signal({ x: 0, y: 0 }),
    rotation: signal(0),
    aspect: signal(1),
    shear: signal(0),
    grid: signal({ shown: false, width: 20, height: 20 }),
    showGuides: signal(true),
    showRulers: signal(false),
    movingGuide: signal(null),
    onion: signal({ ...defaultOnionSkinSettings }),
    playback: signal(null),
    previews: signal(null),
    unstable: signal(false),
    objectBoxes: signal(true),
    movingPreview: signal(null),
    textDraft: signal(null),
    livePainter: signal(null),
    liveControls: signal(null),
    sampledControls: signal(null),
    enclosingMask: signal(null),
    liveStroke: signal(null),
  };
}

/** What an overlay is handed: the stage context in stage space and one screen pixel in stage units. */
export interface OverlayFrame {
  context: Context2D;
  pixelSize: number;
  zoom: number;
  /** Stage units to CSS pixels. */
  matrix: readonly number[];
  devicePixelRatio: number;
  document: Project;
  frame: number;
}

/**
 * Turns the overlay's context from stage space to CSS pixels of the stage
 * element and answers the map from stage units to those pixels: marks drawn
 * through it sit where the view shows the stage points and keep their screen
 * size at any zoom. The stage restores the context after each overlay.
 */
export function overlayScreenSpace(frame: OverlayFrame): (point: Point) => Point {
  const ratio = frame.devicePixelRatio;
  frame.context.setTransform(ratio, 0, 0, ratio, 0, 0);
  const matrix = frame.matrix as Matrix;
  return (point) => transformPoint(matrix, point);
}

/**
 * An overlay of a tool, selection or live-motion session, drawn in stage space
 * after the built-in ones in ascending `order`; answering "end" ends the repaint.
 */
export interface StageOverlay {
  order: number;
  draw(frame: OverlayFrame): void | 'end';
}
