// The one painter of document shapes on Canvas 2D: render records with their
// cached geometry, paints, gradients, bitmap fills, pressure paint and text.
import { hypot } from '../base/deterministicMath';
import { isRegisteredSnapshot } from '../base/plainData';
import type { Asset, Gradient, Shape, ShapeKind, TextSettings } from '../document/records';
import { richRuntime, type LayoutMemory } from '../document/richRuntime';
import { brushPressurePaint, type PressurePaintSegment } from '../geometry/brushGeometry';
import type { PathCommand } from '../geometry/pathCommandList';
import { kindRules, paintsFill, strokesOutline } from '../geometry/shapeKinds/shapeKindTable';
import { shapePathCommands } from '../geometry/shapePath';
import { reusableLines } from './paragraphChanges';
import { redToAlpha } from './pixelFilters';
import { createScratchCanvas, keptBox, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';
import { renderDrawingEffects, type EffectsRenderer } from './drawingEffects';
import { graphemeSegmenter } from '../base/segmenters';

export type { PathCommand, PressurePaintSegment };

export interface RenderShape extends Shape {
  commands: PathCommand[];
  pressurePaint?: PressurePaintSegment[];
}

export type DrawableImage = CanvasImageSource & { width: number; height: number };

export interface RichTextOptions {
  text: TextSettings;
  runs: TextSettings['runs'];
  width: number;
  direction: 'ltr' | 'rtl';
  fillEnabled: boolean;
  stroke: boolean;
  measureOnly?: boolean;
  prepared?: unknown;
  fillMode?: 'inherited' | 'overrides';
}

export interface RichTextResult {
  lines: unknown;
  bounds: { left: number; top: number; right: number; bottom: number } | undefined;
  prepared?: unknown;
}

/** The rich-text painter of text and fonts. */
export type StyledTextPainter = (context: Context2D, options: RichTextOptions) => RichTextResult;

let pagePainter: StyledTextPainter | undefined;

/** Sets the painter that draws text with styled runs wherever a caller names none; the page's text machinery installs it at start-up. */
export function installStyledTextPainter(painter: StyledTextPainter | undefined): void {
  pagePainter = painter;
}
export type WrapLines = (text: string, wrapWidth: number | undefined, measure: (text: string) => number) => string[];

interface CacheEntry {
  signature: string;
  commands: PathCommand[];
  pressurePaint?: PressurePaintSegment[];
}

const renderCache = new WeakMap<Shape, CacheEntry>();
/** Frozen shapes whose cache entry was checked while they were frozen. */
const settled = new WeakSet<Shape>();
const pathCache = new WeakMap<PathCommand[], Path2D>();
/**
 * Entries by signature, for short ones: a played frame places new copies of
 * the same artwork (movie clip frames, poses), which then share one entry
 * and one path object instead of building them again.
 */
let sharedEntries = new Map<string, CacheEntry>();
const SHARED_SIGNATURE_LENGTH = 1_024;
const SHARED_ENTRY_LIMIT = 20_000;

function sharedEntry(shape: Shape, signature: string): CacheEntry {
  const shareable = signature.length <= SHARED_SIGNATURE_LENGTH;
  const known = shareable ? sharedEntries.get(signature) : undefined;
  if (known) return known;
  const entry: CacheEntry = { signature, commands: shape.kind === 'text' ? [] : shapePathCommands(shape), pressurePaint: brushPressurePaint(shape) };
  if (shareable) {
    if (sharedEntries.size >= SHARED_ENTRY_LIMIT) sharedEntries = new Map();
    sharedEntries.set(signature, entry);
  }
  return entry;
}

function signatureOf(shape: Shape): string {
  return JSON.stringify([
    shape.kind, shape.width, shape.height, shape.cornerRadius, shape.closed, shape.contours, shape.points,
    shape.nodes, shape.brush, shape.strokeWidth, shape.rotation, shape.transform,
  ]);
}

/** c moved toward white (b > 0) or black by |b|, as #rrggbb. */
export function brightenColour(colour: string, brightness: number): string {
  if (!/^#[0-9a-fA-F]{6}$/.test(colour) || brightness === 0) return colour;
  const target = brightness > 0 ? 255 : 0;
  const amount = Math.abs(brightness);
  let out = '#';
  for (let at = 1; at < 7; at += 2) {
    const c = parseInt(colour.slice(at, at + 2), 16);
    out += Math.round(c + (target - c) * amount).toString(16).padStart(2, '0');
  }
  return out;
}

function brightenPaints(shape: RenderShape, b: number): void {
  shape.fill = brightenColour(shape.fill, b);
  shape.stroke = brightenColour(shape.stroke, b);
  if (shape.gradient) {
    shape.gradient = { ...shape.gradient, stops: shape.gradient.stops.map((stop) => ({ ...stop, color: brightenColour(stop.color, b) })) };
  }
  if (shape.text?.runs) {
    shape.text = {
      ...shape.text,
      runs: shape.text.runs.map((run) =>
        run.style.color === undefined ? run : { ...run, style: { ...run.style, color: brightenColour(run.style.color, b) } },
      ),
    };
  }
}

/** The shape's cached render entry: its path commands and pressure pieces. */
function renderEntry(shape: Shape) {
  let entry = renderCache.get(shape);
  // A frozen record never changes (documents freeze deeply): once its entry is checked, it holds.
  if (!entry || !settled.has(shape)) {
    const signature = signatureOf(shape);
    if (!entry || entry.signature !== signature) {
      entry = sharedEntry(shape, signature);
      renderCache.set(shape, entry);
    }
    // A registered snapshot is frozen: known by one lookup, where testing a frozen record field by field is slow in some engines.
    if (isRegisteredSnapshot(shape) || Object.isFrozen(shape)) settled.add(shape);
  }
  return entry;
}

/** The shape's path commands, from the cache, without a render record. */
export function shapeCommands(shape: Shape): readonly PathCommand[] {
  return renderEntry(shape).commands;
}

/** The shape with its cached path commands and pressure pieces and its paints brightened. */
export function toRenderShape(shape: Shape): RenderShape {
  const entry = renderEntry(shape);
  const render: RenderShape = { ...shape, commands: entry.commands };
  if (entry.pressurePaint) render.pressurePaint = entry.pressurePaint;
  if (shape.paintBrightness) brightenPaints(render, shape.paintBrightness);
  return render;
}

/** The cached path object of a render record; none for text, transformed gradients or without Path2D. */
export function pathFor(shape: RenderShape): Path2D | undefined {
  if (shape.kind === 'text' || shape.gradient?.transform || typeof Path2D === 'undefined') return undefined;
  let path = pathCache.get(shape.commands);
  if (!path) {
    path = new Path2D();
    replayCommands(path, shape.commands);
    pathCache.set(shape.commands, path);
  }
  return path;
}

export function replayCommands(target: Path2D | Context2D, commands: readonly PathCommand[]): void {
  for (const command of commands) {
    switch (command[0]) {
      case 'M':
        target.moveTo(command[1], command[2]);
        break;
      case 'L':
        target.lineTo(command[1], command[2]);
        break;
      case 'C':
        target.bezierCurveTo(command[1], command[2], command[3], command[4], command[5], command[6]);
        break;
      default:
        target.closePath();
    }
  }
}

// ---------------------------------------------------------------- bitmaps

interface BitmapEntry {
  image: HTMLImageElement;
  ready: boolean;
  listeners: Set<() => void>;
}

const bitmapCache = new Map<string, BitmapEntry>();

/** The decoded bitmap of an asset when ready; otherwise starts its load and calls onReady once when it is. */
export function loadBitmapImage(assets: readonly Asset[], assetId: string, onReady?: () => void): DrawableImage | undefined {
  const live = new Set(assets.map((asset) => asset.bitmap?.dataUrl).filter((url): url is string => url !== undefined));
  for (const url of [...bitmapCache.keys()]) if (!live.has(url)) bitmapCache.delete(url);
  const url = assets.find((asset) => asset.id === assetId)?.bitmap?.dataUrl;
  if (url === undefined || typeof Image === 'undefined') return undefined;
  let entry = bitmapCache.get(url);
  if (entry) {
    bitmapCache.delete(url);
    bitmapCache.set(url, entry);
  } else {
    const image = new Image();
    const created: BitmapEntry = { image, ready: false, listeners: new Set() };
    entry = created;
    image.onload = () => {
      created.ready = true;
      const listeners = [...created.listeners];
      created.listeners.clear();
      for (const listener of listeners) listener();
    };
    image.onerror = () => created.listeners.clear();
    image.src = url;
    bitmapCache.set(url, created);
  }
  if (entry.ready) return entry.image;
  if (onReady) entry.listeners.add(onReady);
  return undefined;
}

// ---------------------------------------------------------------- text helpers

const genericFamilies = new Set([
  'serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui', 'ui-serif', 'ui-sans-serif',
  'ui-monospace', 'ui-rounded', 'emoji', 'math', 'fangsong',
]);

export function isGenericFontFamily(name: string): boolean {
  return genericFamilies.has(name.trim().toLowerCase());
}

/** A CSS font-family list: generic names in lower case, others quoted, "sans-serif" appended when no generic name is given. */
export function fontFamilyForRendering(list: string): string {
  const names = list.split(',').map((name) => name.trim()).filter((name) => name !== '');
  const written = names.map((name) => (isGenericFontFamily(name) ? name.toLowerCase() : JSON.stringify(name)));
  if (!names.some(isGenericFontFamily)) written.push('sans-serif');
  return written.join(', ');
}

function graphemes(text: string): string[] {
  if (typeof Intl !== 'undefined' && 'Segmenter' in Intl) {
    return [...graphemeSegmenter().segment(text)].map((part) => part.segment);
  }
  return [...text];
}

/** Lines of a text wrapped at wrapWidth by whole words, cutting words that are wider than a line at grapheme boundaries. */
export function wrapTextLines(text: string, wrapWidth: number | undefined, measure: (text: string) => number): string[] {
  const paragraphs = text.split('\n');
  if (wrapWidth === undefined || !Number.isFinite(wrapWidth) || wrapWidth <= 0) return paragraphs;
  const lines: string[] = [];
  for (const paragraph of paragraphs) {
    const before = lines.length;
    let current = '';
    for (const token of paragraph.match(/\s+|\S+/g) ?? []) {
      if (measure(current + token) <= wrapWidth) {
        current += token;
        continue;
      }
      const trimmed = current.replace(/\s+$/, '');
      if (trimmed !== '') lines.push(trimmed);
      current = '';
      if (/^\s+$/.test(token)) continue;
      if (measure(token) <= wrapWidth) {
        current = token;
        continue;
      }
      let clusters = graphemes(token);
      while (clusters.length > 0) {
        let lo = 1;
        let hi = clusters.length;
        while (lo < hi) {
          const mid = (lo + hi + 1) >> 1;
          if (measure(clusters.slice(0, mid).join('')) <= wrapWidth) lo = mid;
          else hi = mid - 1;
        }
        const cut = clusters.slice(0, lo).join('');
        clusters = clusters.slice(lo);
        if (clusters.length > 0) lines.push(cut);
        else current = cut;
      }
    }
    if (current !== '' || lines.length === before) lines.push(current);
  }
  return lines;
}

/**
 * What the faces a canvas can draw with look like now: the family, style,
 * weight, range and load status of each face of its document's (or worker's)
 * font set, and the canvas's own text settings that change measuring. Any
 * change in it means measured widths may differ. Nothing for a context
 * without a canvas, whose measuring cannot be told apart from another's.
 */
export function loadedFontsState(context: Context2D): string | undefined {
  const canvas = context.canvas as HTMLCanvasElement | OffscreenCanvas | undefined;
  if (!canvas) return undefined;
  const scope = ((canvas as HTMLCanvasElement).ownerDocument ?? globalThis) as { fonts?: Iterable<FontFace> };
  let state = '';
  if (scope.fonts) for (const face of scope.fonts) state += `${face.family}\u0001${face.style}\u0001${face.weight}\u0001${face.stretch}\u0001${face.unicodeRange}\u0001${face.status}\u0002`;
  const own = context as Context2D & { lang?: string; fontStretch?: string; fontVariantCaps?: string; textRendering?: string };
  return `${state}\u0003${own.lang ?? ''}\u0001${own.fontStretch ?? ''}\u0001${own.fontVariantCaps ?? ''}\u0001${own.textRendering ?? ''}`;
}

/**
 * What measuring on a context depends on now: its font, direction, spacing
 * and kerning and the faces it can draw with. Undefined for a context without
 * a canvas, whose measuring cannot be told apart from another's.
 */
export function boundFontKey(context: Context2D): string | undefined {
  const fonts = loadedFontsState(context);
  if (fonts === undefined) return undefined;
  const spaced = context as Context2D & { letterSpacing?: string; wordSpacing?: string; fontKerning?: string };
  return JSON.stringify([context.font, context.direction, spaced.letterSpacing, spaced.wordSpacing, spaced.fontKerning, fonts]);
}

/**
 * The advance of a text as the canvas measures it, at least 0: letter
 * spacing below 0 (which the text settings allow) can pull a short text's
 * advance under 0, and its letters then overlap within an empty advance.
 */
export function canvasAdvance(context: Context2D, text: string): number {
  return Math.max(0, context.measureText(text).width);
}

/**
 * The `canvasAdvance` of a piece of text in a direction on a context bound to
 * the font of `memory`, measured once per memory. The stage's painter and the
 * text editor wrap the same text with the same font and share the widths
 * through the memory of its `boundFontKey`.
 */
export function rememberedAdvance(memory: LayoutMemory, context: Context2D, piece: string, direction: CanvasDirection): number {
  const key = `${direction}\u0000${piece}`;
  let width = memory.recall<number>('measure', key);
  if (width === undefined) {
    context.direction = direction;
    width = canvasAdvance(context, piece);
    memory.keep('measure', key, width);
  }
  return width;
}

/** A text last wrapped in one memory: its lines, and for each line the offset of its paragraph. */
interface WrappedText {
  text: string;
  wrapWidth: number;
  lines: string[];
  paragraphs: number[];
}

/** The texts last wrapped in each memory, the latest last: typing wraps the text before a key and the text after it, then paints the latter. */
const lastWrapped = new WeakMap<object, WrappedText[]>();
const WRAPPED_KEPT = 2;

/**
 * Keeps the lines of a text broken elsewhere as `wrapTextLines` breaks it,
 * with the widths of `memory` at `wrapWidth` (the on-canvas editor's lines,
 * each `[start, end)` of `text`), as a text last wrapped in that memory: the
 * stage then paints the text the editor just laid out without wrapping it
 * again.
 */
export function keepWrappedText(memory: LayoutMemory, text: string, wrapWidth: number, ranges: readonly { start: number; end: number }[]): void {
  const wrapped = (lastWrapped.get(memory) ?? []).filter((known) => known.wrapWidth === wrapWidth && known.text !== text);
  const lines: string[] = [];
  const paragraphs: number[] = [];
  let paragraph = 0;
  let nextBreak = text.indexOf('\n');
  for (const { start, end } of ranges) {
    while (nextBreak >= 0 && nextBreak < start) {
      paragraph = nextBreak + 1;
      nextBreak = text.indexOf('\n', paragraph);
    }
    lines.push(text.slice(start, end));
    paragraphs.push(paragraph);
  }
  lastWrapped.set(memory, [...wrapped, { text, wrapWidth, lines, paragraphs }].slice(-WRAPPED_KEPT));
}

/**
 * The lines of `wrapTextLines` for the text a context draws with its font now:
 * each paragraph wraps on its own, so paragraphs wrapped before with the same
 * font, faces and width are taken from memory. A text wrapped last with them
 * is answered again, and a text that differs from it in a few paragraphs
 * keeps its lines outside those paragraphs.
 */
export function wrapTextLinesRemembered(context: Context2D, text: string, wrapWidth: number | undefined): string[] {
  const fontKey = boundFontKey(context);
  if (fontKey === undefined || wrapWidth === undefined || !Number.isFinite(wrapWidth) || wrapWidth <= 0) return wrapTextLines(text, wrapWidth, (line) => context.measureText(line).width);
  const memory = richRuntime.layoutMemory(fontKey);
  // Widths are compared with a wrap width above 0, so an advance held at 0 breaks lines as the measured one does.
  const direction = context.direction;
  const measure = (line: string) => rememberedAdvance(memory, context, line, direction);
  const wrapped = (lastWrapped.get(memory) ?? []).filter((known) => known.wrapWidth === wrapWidth);
  const same = wrapped.find((known) => known.text === text);
  if (same) return same.lines;
  const wrapParagraph = (paragraph: string): string[] => {
    const key = `${wrapWidth}\u0001${paragraph}`;
    let lines = memory.recall<string[]>('paragraph', key);
    if (!lines) {
      lines = wrapTextLines(paragraph, wrapWidth, measure);
      memory.keep('paragraph', key, lines);
    }
    return lines;
  };
  // The paragraphs `[from, stop)` are wrapped; the last wrapped text's lines outside them are kept.
  const last = wrapped[wrapped.length - 1];
  const { from, stop, kept, after } = last
    ? reusableLines(last.text, text, last.lines.length, (index) => last.paragraphs[index])
    : { from: 0, stop: text.length, kept: 0, after: 0 };
  const lines = last ? last.lines.slice(0, kept) : [];
  const paragraphs = last ? last.paragraphs.slice(0, kept) : [];
  for (let start = from; ; ) {
    const end = text.indexOf('\n', start);
    const paragraphEnd = end < 0 || end > stop ? stop : end;
    for (const line of wrapParagraph(text.slice(start, paragraphEnd))) {
      lines.push(line);
      paragraphs.push(start);
    }
    if (paragraphEnd >= stop) break;
    start = paragraphEnd + 1;
  }
  if (last) {
    const by = text.length - last.text.length;
    for (let i = after; i < last.lines.length; i += 1) {
      lines.push(last.lines[i]);
      paragraphs.push(last.paragraphs[i] + by);
    }
  }
  lastWrapped.set(memory, [...wrapped, { text, wrapWidth, lines, paragraphs }].slice(-WRAPPED_KEPT));
  return lines;
}

// ---------------------------------------------------------------- painter

const TEXT_TILE = 1024;
const PRESSURE_SIDE_LIMIT = 16_384;
const PRESSURE_BYTES_LIMIT = 67_108_864;

function alphaHex(opacity: number | undefined): string {
  return Math.round((opacity ?? 1) * 255).toString(16).padStart(2, '0');
}

/** The gradient as a canvas paint in the shape's local space. */
export function gradientPaint(context: Context2D, gradient: Gradient): CanvasGradient {
  const { from, to } = gradient;
  const paint =
    gradient.kind === 'radial'
      ? context.createRadialGradient(from.x, from.y, 0, from.x, from.y, Math.max(0.001, hypot(to.x - from.x, to.y - from.y)))
      : context.createLinearGradient(from.x, from.y, to.x, to.y);
  for (const stop of gradient.stops) paint.addColorStop(stop.offset, stop.color + alphaHex(stop.opacity));
  return paint;
}

/** Multiplies the context by the gradient's transform about its `from` point. */
function applyGradientTransform(context: Context2D, gradient: Gradient | undefined): void {
  if (!gradient?.transform) return;
  const [a, b, c, d] = gradient.transform;
  const { x, y } = gradient.from;
  context.transform(a, b, c, d, x - a * x - c * y, y - b * x - d * y);
}

function fillStyleFor(context: Context2D, shape: RenderShape, image: DrawableImage | undefined): string | CanvasGradient | CanvasPattern {
  if (shape.bitmap) {
    if (!image || !image.width || !image.height) return '#ff00ff';
    const bitmap = shape.bitmap;
    const pattern = context.createPattern(image, bitmap.repeat ? 'repeat' : 'no-repeat');
    if (!pattern) return '#ff00ff';
    const [a, b, c, d] = bitmap.transform ?? [1, 0, 0, 1];
    const m = new DOMMatrix([a, b, c, d, bitmap.x, bitmap.y]).scale(bitmap.width / image.width, bitmap.height / image.height);
    pattern.setTransform(m);
    return pattern;
  }
  if (shape.gradient) return gradientPaint(context, shape.gradient);
  return shape.fill;
}

export function hasEffects(shape: Shape): boolean {
  return (shape.blurRadius ?? 0) > 0 || shape.blendMode !== undefined || (shape.tint !== undefined && shape.tint.amount !== 0);
}

/** Draws one render shape under the context's transform, alpha and composite mode; the context's state is kept. */
export function drawRenderShape(
  context: Context2D,
  shape: RenderShape,
  wrapLines: WrapLines = wrapTextLines,
  image?: DrawableImage,
  styledTextPainter?: StyledTextPainter,
  path?: Path2D,
  fontFamily: (list: string) => string = fontFamilyForRendering,
  effects: EffectsRenderer = renderDrawingEffects,
  reservedPixels = 0,
): void {
  if (hasEffects(shape)) {
    const plain: RenderShape = { ...shape, opacity: 1 };
    delete plain.blurRadius;
    delete plain.blendMode;
    delete plain.tint;
    effects(context, shape, (scratch) => drawRenderShape(scratch, plain, wrapLines, image, styledTextPainter, path, fontFamily, effects, reservedPixels), reservedPixels);
    return;
  }
  const painter = canvasPainters[kindRules(shape.kind).kind];
  const paint: CanvasPaint = { context, shape, fillStyle: '', wrapLines, styledTextPainter, path, fontFamily };
  const known = knownState?.context === context ? knownState : undefined;
  if (known && (painter === paintOutline || (painter === paintBrush && !shape.pressurePaint))) {
    drawFromKnownState(known, paint, painter, image);
    return;
  }
  context.save();
  try {
    placeAndPaint(paint, painter, image, context.globalAlpha);
  } finally {
    context.restore();
  }
}

/** Draws a shape that changes only transform, alpha, fill and line settings, and sets them back from the known state. */
function drawFromKnownState(state: KnownState, paint: CanvasPaint, painter: (paint: CanvasPaint) => void, image: DrawableImage | undefined): void {
  try {
    placeAndPaint(paint, painter, image, state.alpha);
  } finally {
    putBack(state, paint.shape, paint.fillStyle, strokesOutline(paint.shape));
  }
}

/** Moves the context into the shape's space, sets its alpha (`alpha` times the shape's opacity) and fill, and paints it. */
function placeAndPaint(paint: CanvasPaint, painter: (paint: CanvasPaint) => void, image: DrawableImage | undefined, alpha: number): void {
  const { context, shape } = paint;
  context.translate(shape.x, shape.y);
  if (shape.rotation) context.rotate((shape.rotation * Math.PI) / 180);
  if (shape.transform) {
    const [a, b, c, d] = shape.transform;
    context.transform(a, b, c, d, 0, 0);
  }
  if (shape.opacity !== undefined && shape.opacity !== 1) context.globalAlpha = alpha * shape.opacity;
  paint.fillStyle = fillStyleFor(context, shape, image);
  context.fillStyle = paint.fillStyle;
  painter(paint);
}

// ---------------------------------------------------------------- runs of shapes from a known state

/**
 * The state of a context that draws a run of shapes, read once at the start
 * of the run. A shape that changes only its transform, alpha, fill and line
 * settings sets them and sets them back from here instead of saving and
 * restoring the whole state: a save per shape costs more than the fill of a
 * small shape.
 */
interface KnownState {
  readonly context: Context2D;
  /** The matrix as the context reports it. */
  readonly transform: readonly [number, number, number, number, number, number];
  /** The matrix is axis-aligned and its offsets are fine numbers: a translation by fine amounts can be undone exactly. */
  readonly undoesTranslations: boolean;
  readonly alpha: number;
  readonly fill: string | CanvasGradient | CanvasPattern;
  readonly stroke: string | CanvasGradient | CanvasPattern;
  readonly lineWidth: number;
  readonly lineCap: CanvasLineCap;
  readonly lineJoin: CanvasLineJoin;
  readonly miterLimit: number;
}

let knownState: KnownState | undefined;

/** A paint the context gives back exactly as it was set: an opaque colour (which reads as #rrggbb), a gradient or a pattern. */
const readsBackExactly = (paint: string | CanvasGradient | CanvasPattern) => typeof paint !== 'string' || /^#[0-9a-f]{6}$/.test(paint);

/**
 * Runs `draw`, in which the shapes `drawRenderShape` paints onto `context`
 * set their state from the context's state as it is now and set it back
 * after each shape. Inside `draw` nothing else may leave the context's
 * transform, alpha, fill or line settings changed between shapes. The
 * transform is first set again from its own value, so every shape of the
 * run starts from the same matrix however the caller built it; one save
 * around the run gives the caller its state back exactly.
 */
export function drawShapeRun<T>(context: Context2D, draw: () => T): T {
  const outer = knownState;
  const m = context.getTransform();
  const transform = [m.a, m.b, m.c, m.d, m.e, m.f] as const;
  const state: KnownState = {
    context,
    transform,
    undoesTranslations: transform[1] === 0 && transform[2] === 0 && fine(transform[4]) && fine(transform[5]),
    alpha: context.globalAlpha,
    fill: context.fillStyle,
    stroke: context.strokeStyle,
    lineWidth: context.lineWidth,
    lineCap: context.lineCap,
    lineJoin: context.lineJoin,
    miterLimit: context.miterLimit,
  };
  const known = readsBackExactly(state.fill) && readsBackExactly(state.stroke);
  // Every shape of the run starts from the matrix set here from the values read; the run's own save gives the caller's state back as it was.
  if (known) {
    context.save();
    context.setTransform(transform[0], transform[1], transform[2], transform[3], transform[4], transform[5]);
  }
  knownState = known ? state : undefined;
  try {
    return draw();
  } finally {
    knownState = outer;
    if (known) context.restore();
  }
}

/**
 * Runs `draw`, which draws in device pixels and changes nothing else, under
 * the identity matrix, and gives the matrix back: inside a run on an
 * unscaled context directly, inside another run by setting the run's
 * matrix again, else through a save and restore.
 */
export function inDeviceSpace(context: Context2D, draw: () => void): void {
  const known = knownState?.context === context ? knownState : undefined;
  if (!known) {
    context.save();
    try {
      context.setTransform(1, 0, 0, 1, 0, 0);
      draw();
    } finally {
      context.restore();
    }
    return;
  }
  const [a, b, c, d, e, f] = known.transform;
  if (a === 1 && b === 0 && c === 0 && d === 1 && e === 0 && f === 0) {
    draw();
    return;
  }
  context.setTransform(1, 0, 0, 1, 0, 0);
  try {
    draw();
  } finally {
    context.setTransform(a, b, c, d, e, f);
  }
}

/**
 * A multiple of 1/256 below 2^15 in size: sums and products of such numbers
 * that are such numbers again are exact in single and double precision.
 */
const fine = (value: number) => Math.abs(value) < 32_768 && Number.isInteger(value * 256);

/**
 * Sets back what a shape drawn from a known state changed. A shape placed by
 * a translation alone that moved the matrix exactly is moved back by the
 * opposite translation, which lands on the very same matrix: the context
 * records it far more compactly than a whole matrix.
 */
function putBack(state: KnownState, shape: RenderShape, fill: string | CanvasGradient | CanvasPattern, stroked: boolean): void {
  const { context, transform } = state;
  const { x, y } = shape;
  const [a, b, c, d] = shape.transform ?? [1, 0, 0, 1];
  const translated = !shape.rotation && a === 1 && b === 0 && c === 0 && d === 1;
  if (translated && state.undoesTranslations && fine(x) && fine(y) && fine(transform[0] * x) && fine(transform[3] * y) && fine(transform[4] + transform[0] * x) && fine(transform[5] + transform[3] * y)) {
    context.translate(-x, -y);
  } else context.setTransform(transform[0], transform[1], transform[2], transform[3], transform[4], transform[5]);
  if (shape.opacity !== undefined && shape.opacity !== 1) context.globalAlpha = state.alpha;
  if (fill !== state.fill) context.fillStyle = state.fill;
  if (stroked) {
    context.strokeStyle = state.stroke;
    context.lineWidth = state.lineWidth;
    context.lineCap = state.lineCap;
    context.lineJoin = state.lineJoin;
    context.miterLimit = state.miterLimit;
  }
}

/** One shape to paint, under the context's transform, alpha and fill style. */
interface CanvasPaint {
  context: Context2D;
  shape: RenderShape;
  fillStyle: string | CanvasGradient | CanvasPattern;
  wrapLines: WrapLines;
  styledTextPainter: StyledTextPainter | undefined;
  path: Path2D | undefined;
  fontFamily: (list: string) => string;
}

/** Only text and stroked outlines read the line state: a plain fill skips setting it, which matters when thousands of shapes are drawn. */
function setLineState(context: Context2D, shape: RenderShape): void {
  context.strokeStyle = shape.stroke;
  context.lineWidth = shape.strokeWidth || 1;
  context.lineCap = shape.strokeCap ?? 'round';
  context.lineJoin = shape.strokeJoin ?? 'round';
  context.miterLimit = 4;
}

/** The outline, filled when its kind or closed flag makes it an area and stroked when its kind takes a stroke. */
function paintOutline({ context, shape, path }: CanvasPaint): void {
  const stroked = strokesOutline(shape);
  if (stroked) setLineState(context, shape);
  const gradientTransform = shape.gradient?.transform !== undefined;
  const replay = gradientTransform || path === undefined;
  if (replay) {
    context.beginPath();
    replayCommands(context, shape.commands);
  }
  if (paintsFill(shape)) {
    if (gradientTransform) {
      context.save();
      applyGradientTransform(context, shape.gradient);
      context.fill(shape.fillRule ?? 'nonzero');
      context.restore();
    } else if (replay) {
      context.fill(shape.fillRule ?? 'nonzero');
    } else {
      context.fill(path!, shape.fillRule ?? 'nonzero');
    }
  }
  if (stroked) {
    if (replay) context.stroke();
    else context.stroke(path!);
  }
}

/** A brush's covered area, through its opacity raster when its opacity follows the pressure. */
function paintBrush(paint: CanvasPaint): void {
  const { context, shape, fillStyle } = paint;
  if (!shape.pressurePaint) {
    paintOutline(paint);
    return;
  }
  if (shape.fillEnabled !== false && shape.pressurePaint.length > 0) drawPressurePaint(context, shape, fillStyle);
}

function paintText({ context, shape, fillStyle, wrapLines, styledTextPainter, fontFamily }: CanvasPaint): void {
  setLineState(context, shape);
  if (shape.text) drawText(context, shape, fillStyle, wrapLines, styledTextPainter, fontFamily);
}

/** The Canvas 2D painter of each kind (instances are expanded into their symbol's artwork before painting). */
const canvasPainters: Readonly<Record<ShapeKind, (paint: CanvasPaint) => void>> = {
  rectangle: paintOutline,
  ellipse: paintOutline,
  line: paintOutline,
  path: paintOutline,
  brush: paintBrush,
  bezier: paintOutline,
  polygon: paintOutline,
  text: paintText,
  symbol: paintOutline,
};

function mapPoint(m: DOMMatrix, x: number, y: number): [number, number] {
  return [m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f];
}

function commandPoints(commands: readonly PathCommand[]): [number, number][] {
  const points: [number, number][] = [];
  for (const command of commands) {
    if (command[0] === 'M' || command[0] === 'L') points.push([command[1], command[2]]);
    else if (command[0] === 'C') points.push([command[1], command[2]], [command[3], command[4]], [command[5], command[6]]);
  }
  return points;
}

function grey(value: number): string {
  const v = Math.round(Math.min(1, Math.max(0, value)) * 255);
  return `rgb(${v}, ${v}, ${v})`;
}

/** Fills a whole canvas in the user space of `matrix`: the inverse-mapped corners widened by 1 unit. */
function fillCanvasInUserSpace(target: Context2D, matrix: DOMMatrix, width: number, height: number): void {
  const inverse = matrix.inverse();
  const corners = [mapPoint(inverse, 0, 0), mapPoint(inverse, width, 0), mapPoint(inverse, 0, height), mapPoint(inverse, width, height)];
  const xs = corners.map((p) => p[0]);
  const ys = corners.map((p) => p[1]);
  const left = Math.min(...xs) - 1;
  const top = Math.min(...ys) - 1;
  target.fillRect(left, top, Math.max(...xs) + 1 - left, Math.max(...ys) + 1 - top);
}

function drawPressurePaint(context: Context2D, shape: RenderShape, fillStyle: string | CanvasGradient | CanvasPattern): void {
  const m = context.getTransform();
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const piece of shape.pressurePaint!) {
    for (const [x, y] of commandPoints(piece.commands)) {
      const [dx, dy] = mapPoint(m, x, y);
      minX = Math.min(minX, dx);
      minY = Math.min(minY, dy);
      maxX = Math.max(maxX, dx);
      maxY = Math.max(maxY, dy);
    }
  }
  const ox = Math.max(0, Math.floor(minX) - 1);
  const oy = Math.max(0, Math.floor(minY) - 1);
  const width = Math.min(context.canvas.width, Math.ceil(maxX) + 1) - ox;
  const height = Math.min(context.canvas.height, Math.ceil(maxY) + 1) - oy;
  if (!(width > 0) || !(height > 0)) return;
  if (!Number.isFinite(width) || !Number.isFinite(height) || width > PRESSURE_SIDE_LIMIT || height > PRESSURE_SIDE_LIMIT || width * height * 2 > PRESSURE_BYTES_LIMIT) {
    throw new Error('Brush opacity raster exceeds the stage working budget.');
  }
  let canvas: ScratchCanvas | undefined;
  try {
    canvas = createScratchCanvas(width, height);
    const scratch = scratchContext(canvas, true);
    scratch.fillStyle = '#000000';
    scratch.fillRect(0, 0, width, height);
    const local = new DOMMatrix([m.a, m.b, m.c, m.d, m.e - ox, m.f - oy]);
    scratch.setTransform(local);
    scratch.globalCompositeOperation = 'lighten';
    for (const piece of shape.pressurePaint!) {
      const [fx, fy, fo] = piece.from;
      const [tx, ty, to] = piece.to;
      if (fo === to || (fx === tx && fy === ty)) {
        scratch.fillStyle = grey(Math.max(fo, to));
      } else {
        const ramp = scratch.createLinearGradient(fx, fy, tx, ty);
        ramp.addColorStop(0, grey(fo));
        ramp.addColorStop(1, grey(to));
        scratch.fillStyle = ramp;
      }
      scratch.beginPath();
      replayCommands(scratch, piece.commands);
      scratch.fill();
    }
    scratch.setTransform(1, 0, 0, 1, 0, 0);
    const pixels = scratch.getImageData(0, 0, width, height);
    redToAlpha(pixels.data);
    scratch.putImageData(pixels, 0, 0);
    scratch.globalCompositeOperation = 'source-in';
    scratch.setTransform(local);
    applyGradientTransform(scratch, shape.gradient);
    scratch.fillStyle = fillStyle;
    fillCanvasInUserSpace(scratch, scratch.getTransform(), width, height);
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.drawImage(canvas as CanvasImageSource, ox, oy);
  } finally {
    releaseCanvas(canvas);
  }
}

interface DeviceRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** A local box mapped to device space, widened by 2 pixels and clipped to the canvas. */
function deviceRect(context: Context2D, box: DeviceRect): DeviceRect | undefined {
  const m = context.getTransform();
  const corners = [mapPoint(m, box.left, box.top), mapPoint(m, box.right, box.top), mapPoint(m, box.left, box.bottom), mapPoint(m, box.right, box.bottom)];
  const left = Math.max(0, Math.floor(Math.min(...corners.map((p) => p[0])) - 2));
  const top = Math.max(0, Math.floor(Math.min(...corners.map((p) => p[1])) - 2));
  const right = Math.min(context.canvas.width, Math.ceil(Math.max(...corners.map((p) => p[0])) + 2));
  const bottom = Math.min(context.canvas.height, Math.ceil(Math.max(...corners.map((p) => p[1])) + 2));
  if (!(right > left) || !(bottom > top)) return undefined;
  return { left, top, right, bottom };
}

/**
 * Fills text with a gradient or bitmap through tiles of at most 1,024 pixels:
 * white glyphs, then the paint laid in `paintSpace` with "source-in".
 */
function paintTextTiles(
  context: Context2D,
  rect: DeviceRect,
  paintSpace: DOMMatrix,
  shape: RenderShape,
  fillStyle: string | CanvasGradient | CanvasPattern,
  drawGlyphs: (tile: Context2D) => void,
): void {
  const textSpace = context.getTransform();
  const alpha = context.globalAlpha;
  let canvas: ScratchCanvas | undefined;
  try {
    canvas = createScratchCanvas(Math.min(TEXT_TILE, rect.right - rect.left), Math.min(TEXT_TILE, rect.bottom - rect.top));
    const tile = scratchContext(canvas);
    for (let y = rect.top; y < rect.bottom; y += TEXT_TILE) {
      for (let x = rect.left; x < rect.right; x += TEXT_TILE) {
        const w = Math.min(TEXT_TILE, rect.right - x);
        const h = Math.min(TEXT_TILE, rect.bottom - y);
        tile.setTransform(1, 0, 0, 1, 0, 0);
        tile.globalCompositeOperation = 'source-over';
        tile.clearRect(0, 0, canvas.width, canvas.height);
        tile.setTransform(new DOMMatrix([textSpace.a, textSpace.b, textSpace.c, textSpace.d, textSpace.e - x, textSpace.f - y]));
        tile.fillStyle = '#ffffff';
        tile.strokeStyle = '#ffffff';
        drawGlyphs(tile);
        tile.globalCompositeOperation = 'source-in';
        const space = new DOMMatrix([paintSpace.a, paintSpace.b, paintSpace.c, paintSpace.d, paintSpace.e - x, paintSpace.f - y]);
        tile.setTransform(space);
        applyGradientTransform(tile, shape.gradient);
        tile.fillStyle = fillStyle;
        fillCanvasInUserSpace(tile, tile.getTransform(), w, h);
        context.save();
        context.setTransform(1, 0, 0, 1, 0, 0);
        context.globalAlpha = alpha;
        context.drawImage(canvas as CanvasImageSource, 0, 0, w, h, x, y, w, h);
        context.restore();
      }
    }
  } finally {
    releaseCanvas(canvas);
  }
}

/** Binds a context to a plain text's font, spacing, direction and kerning, as its lines are wrapped and painted. */
export function bindPlainTextFont(context: Context2D, text: TextSettings, fontFamily: (list: string) => string): void {
  context.font = `${text.italic ? 'italic ' : ''}${text.bold ? 'bold ' : ''}${text.size}px ${fontFamily(text.font)}`;
  const spaced = context as CanvasRenderingContext2D & { letterSpacing?: string; wordSpacing?: string; fontKerning?: string };
  spaced.letterSpacing = `${text.letterSpacing ?? 0}px`;
  spaced.wordSpacing = `${text.wordSpacing ?? 0}px`;
  context.direction = text.direction ?? 'ltr';
  spaced.fontKerning = text.kerning === 'none' ? 'none' : text.kerning === 'normal' ? 'normal' : 'auto';
}

/**
 * How far a text line's glyphs and their outline are taken to reach beyond
 * the line's band: twice the type size, plus the stroke width. Repaints of a
 * typed text and the lines a partial repaint draws both count on it.
 */
export function glyphReach(size: number, strokeWidth: number): number {
  return 2 * size + strokeWidth;
}

/**
 * The lines `[first, end)` of `count` lines `step` apart (line i's top at
 * i × step under the context's transform) whose glyphs can reach the device
 * pixels the context keeps: all of them unless a partial repaint keeps only a
 * box and nothing drawn spreads beyond its glyphs. A line's glyphs are taken
 * to reach `reach` beyond its band, as the damage of typing takes them.
 */
function linesKept(context: Context2D, count: number, step: number, reach: number): { first: number; end: number } {
  const all = { first: 0, end: count };
  const box = keptBox(context);
  if (!box || !(step > 0) || !Number.isFinite(step)) return all;
  const { a, b, c, d, e, f } = context.getTransform();
  const determinant = a * d - b * c;
  // Antialiasing reaches into the pixels next to a glyph's edge.
  const margin = 2;
  let top = Infinity;
  let bottom = -Infinity;
  for (const [x, y] of [
    [box.left - margin, box.top - margin],
    [box.right + margin, box.top - margin],
    [box.left - margin, box.bottom + margin],
    [box.right + margin, box.bottom + margin],
  ]) {
    // The local y of the device point (x, y).
    const local = (a * (y - f) - b * (x - e)) / determinant;
    top = Math.min(top, local);
    bottom = Math.max(bottom, local);
  }
  if (!Number.isFinite(top) || !Number.isFinite(bottom)) return all;
  // Line i reaches [i × step − reach, (i + 1) × step + reach].
  const first = Math.max(0, Math.floor((top - reach) / step) - 1);
  const end = Math.min(count, Math.ceil((bottom + reach) / step) + 1);
  return end > first ? { first, end } : { first: 0, end: 0 };
}

function drawText(
  context: Context2D,
  shape: RenderShape,
  fillStyle: string | CanvasGradient | CanvasPattern,
  wrapLines: WrapLines,
  styledTextPainter: StyledTextPainter | undefined,
  fontFamily: (list: string) => string,
): void {
  const text = shape.text!;
  const sx = text.scaleX ?? 1;
  const sy = text.scaleY ?? 1;
  if (sx === 0 || sy === 0) return;
  const shapeSpace = context.getTransform();
  const fillEnabled = shape.fillEnabled !== false;
  context.scale(sx, sy);
  const painter = styledTextPainter ?? pagePainter;
  if (text.runs && text.runs.length > 0 && painter) {
    const options: RichTextOptions = {
      text,
      runs: text.runs,
      width: shape.width / sx,
      direction: text.direction ?? 'ltr',
      fillEnabled,
      stroke: shape.strokeWidth > 0,
    };
    if (fillEnabled && (shape.gradient || shape.bitmap)) {
      const measured = painter(context, { ...options, measureOnly: true });
      const rect = measured.bounds ? deviceRect(context, measured.bounds) : undefined;
      const prepared = measured.prepared ?? measured;
      if (rect) {
        paintTextTiles(context, rect, shapeSpace, shape, fillStyle, (tile) =>
          painter(tile, { ...options, stroke: false, prepared, fillMode: 'inherited' }),
        );
      }
      painter(context, { ...options, prepared, fillMode: 'overrides' });
      return;
    }
    painter(context, options);
    return;
  }
  bindPlainTextFont(context, text, fontFamily);
  const spaced = context as CanvasRenderingContext2D & { letterSpacing?: string; wordSpacing?: string; fontKerning?: string };
  context.textBaseline = 'top';
  context.textAlign = text.align;
  const width = shape.width / sx;
  const anchor = text.align === 'center' ? width / 2 : text.align === 'right' ? width : 0;
  const lines = wrapLines === wrapTextLines ? wrapTextLinesRemembered(context, text.content, text.wrapWidth) : wrapLines(text.content, text.wrapWidth, (line) => context.measureText(line).width);
  const step = text.size * (text.lineHeight ?? 1.2);
  const tiled = fillEnabled && (shape.bitmap !== undefined || shape.gradient?.transform !== undefined);
  if (tiled) {
    let box: DeviceRect | undefined;
    lines.forEach((line, index) => {
      const metrics = context.measureText(line);
      const top = index * step;
      const part = deviceRect(context, {
        left: anchor - metrics.actualBoundingBoxLeft,
        right: anchor + metrics.actualBoundingBoxRight,
        top: top - metrics.actualBoundingBoxAscent,
        bottom: top + metrics.actualBoundingBoxDescent,
      });
      if (!part) return;
      box = box
        ? { left: Math.min(box.left, part.left), top: Math.min(box.top, part.top), right: Math.max(box.right, part.right), bottom: Math.max(box.bottom, part.bottom) }
        : part;
    });
    if (box) {
      paintTextTiles(context, box, shapeSpace, shape, fillStyle, (tile) => {
        tile.font = context.font;
        const tileSpaced = tile as CanvasRenderingContext2D & { letterSpacing?: string; wordSpacing?: string; fontKerning?: string };
        tileSpaced.letterSpacing = spaced.letterSpacing;
        tileSpaced.wordSpacing = spaced.wordSpacing;
        tileSpaced.fontKerning = spaced.fontKerning;
        tile.direction = context.direction;
        tile.textBaseline = 'top';
        tile.textAlign = text.align;
        lines.forEach((line, index) => tile.fillText(line, anchor, index * step));
      });
    }
    if (shape.strokeWidth > 0) lines.forEach((line, index) => context.strokeText(line, anchor, index * step));
    return;
  }
  const { first, end } = linesKept(context, lines.length, step, glyphReach(text.size, shape.strokeWidth));
  if (fillEnabled) for (let index = first; index < end; index += 1) context.fillText(lines[index], anchor, index * step);
  if (shape.strokeWidth > 0) for (let index = first; index < end; index += 1) context.strokeText(lines[index], anchor, index * step);
}

// ---------------------------------------------------------------- convenience entry

function bitmapPixels(assets: readonly Asset[]): number {
  return assets.reduce((sum, asset) => sum + (asset.bitmap ? asset.bitmap.width * asset.bitmap.height : 0), 0);
}

/** Draws a document shape with its bitmap, text painter and cached path. */
export function drawShape(
  context: Context2D,
  shape: Shape,
  assets: readonly Asset[] = [],
  onBitmapReady?: () => void,
  images?: ReadonlyMap<string, DrawableImage>,
  styledTextPainter?: StyledTextPainter,
): void {
  const render = toRenderShape(shape);
  let image: DrawableImage | undefined;
  if (render.bitmap) image = images ? images.get(render.bitmap.assetId) : loadBitmapImage(assets, render.bitmap.assetId, onBitmapReady);
  drawRenderShape(
    context,
    render,
    wrapTextLines,
    image,
    styledTextPainter,
    pathFor(render),
    fontFamilyForRendering,
    renderDrawingEffects,
    hasEffects(shape) ? bitmapPixels(assets) : 0,
  );
}

export { bitmapPixels };
