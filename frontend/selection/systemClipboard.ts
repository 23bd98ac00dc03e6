// The system clipboard commands: copying the selection as editable Tavrin
// Artwork JSON or as a transparent PNG of the stage's size, and pasting an
// image, SVG artwork, plain text or Artwork JSON from another program. Every wait (the
// platform's clipboard, an image decode) is bracketed by a check that the
// document, its history, the frame, the layer and the selection are as they
// were; a refused or stale operation changes nothing.
import { batch } from '@preact/signals';
import { cloneJson } from '../base/plainData';
import { commitPreparedEdit, capturePreparedSource } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setActiveLayer, setSelection, setStatus } from '../document/editorView';
import { createLayer, keyAtFrame, newId } from '../document/project';
import type { Asset, Layer, Project, Shape } from '../document/records';
import type { ClipboardAccess, ClipboardEntry } from '../host/systemClipboard';
import { wrapTextLines } from '../stage/renderShape';
import { decodeArtworkClipboard, encodeArtworkClipboard } from '../document/artworkClipboard';
import { rebuildArtwork } from './artworkPaste';
import { placedBitmapShape } from './artworkPlacement';
import { importBitmapFile, type BitmapDecoder } from './bitmapImport';
import { currentLayer } from './selectionCommands';
import { expandToUnits } from './selectionModel';
import { paintRegionOf } from './selectionState';
import { svgArtwork } from './svgArtwork';
import { parseSvgDocument, svgNodeFromElement } from './svgImport';

export const SYSTEM_CLIPBOARD_MESSAGES = {
  copyIneligible: 'Select artwork on an unlocked, visible, unmasked Object Drawing layer without tweens.',
  cannotWrite: 'This browser does not support that system clipboard format.',
  boundArtwork: 'System clipboard copy does not support selected artwork with timeline opacity bindings.',
  symbolPng: 'Select static artwork to copy as PNG. Symbol instances are not supported.',
  pasteIneligible: 'Choose an unlocked, visible, unmasked layer without tweens for clipboard paste.',
  pasteIneligibleObject: 'Choose an unlocked, visible, unmasked Object Drawing layer without tweens for system clipboard paste.',
  cannotRead: 'This browser does not support reading that system clipboard format.',
  nothingUsable: 'Copy a PNG, JPEG, WebP or plain text to the clipboard first.',
  onePng: 'Copy one PNG image to the system clipboard, then try again.',
  textTooLong: 'Text is limited to 10,000 characters.',
  blankText: 'Copy some plain text to the clipboard first.',
  pasteChanged: 'The clipboard paste destination changed. Paste again in the current layer.',
  svgTooLarge: 'Copy SVG artwork smaller than 4 MB.',
} as const;

export const copyChanged = (kind: 'png' | 'artwork') => `The ${kind === 'png' ? 'PNG' : 'artwork'} copy selection changed. Select the artwork and try again.`;

const IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/webp'] as const;
const IMAGE_EXTENSIONS: Record<(typeof IMAGE_TYPES)[number], string> = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/webp': 'webp' };
const MAX_TEXT_BYTES = 40_000;
const MAX_RAW_TEXT = 20_000;
const MAX_TEXT = 10_000;
const MAX_SVG_BYTES = 4_000_000;
const SVG_TYPE = 'image/svg+xml';

export type CopyKind = 'png' | 'artwork';
export type PasteSource = 'external' | 'png' | 'artwork' | 'text';

/** What the shell knows that decides eligibility beside the store. */
export interface SystemClipboardSituation {
  /** Another transfer, a blocking edit, an open menu or text edit, multi-frame or cross-layer selection, playback, the movie test or live curve editing. */
  blocked: boolean;
  /** The drawing fill and stroke for pasted text. */
  fill: string;
  stroke: string;
  /** Measures a line of pasted text in its font; the editor's canvas when absent. */
  measure?: (text: string, font: string) => number;
  /** Decodes a pasted image; the platform's decoder when absent. */
  decode?: BitmapDecoder;
}

/** Content the paste event already supplied. */
export type PastedContent = { image: Blob } | { text: string } | { svg: string };

/**
 * Text that is an SVG document: an "svg" element first, after at most an XML
 * declaration, comments and a document type (which the import then refuses).
 */
export function isSvgText(text: string): boolean {
  return /^\uFEFF?\s*(?:<\?xml[^>]*\?>\s*)?(?:(?:<!--[\s\S]*?-->|<!DOCTYPE[^>[]*(?:\[[\s\S]*?\])?\s*>)\s*)*<svg[\s>/]/i.test(text);
}

/**
 * SVG from another program as editable artwork of the clipboard paste: the
 * file import's subset, centred on the stage and, when it holds several
 * units, gathered in one new group so that it moves as one piece.
 */
export function svgClipboardArtwork(project: Project, text: string): Shape[] {
  if (new Blob([text]).size > MAX_SVG_BYTES) throw new Error(SYSTEM_CLIPBOARD_MESSAGES.svgTooLarge);
  const artwork = svgArtwork(svgNodeFromElement(parseSvgDocument(text)));
  const topLevel = new Set(artwork.shapes.map((shape) => shape.groups?.[0] ?? shape.id));
  const deepest = Math.max(...artwork.shapes.map((shape) => shape.groups?.length ?? 0));
  const wrap = topLevel.size > 1 && deepest < 32 ? [newId()] : [];
  return rebuildArtwork({ shapes: artwork.shapes, depth: 0 }, wrap, (project.width - artwork.width) / 2, (project.height - artwork.height) / 2, newId);
}

function layerIsPlain(project: Project, layer: Layer): boolean {
  return (
    (layer.motionSpans?.length ?? 0) === 0 &&
    (layer.liveMotionSpans?.length ?? 0) === 0 &&
    !(project.layerMasks ?? []).some((mask) => mask.maskLayerId === layer.id || mask.layerIds.includes(layer.id))
  );
}

/** Whether the system clipboard commands may run on the store's current layer; `objects` asks for an object-drawing layer. */
export function systemClipboardEligible(store: EditorStore, situation: Pick<SystemClipboardSituation, 'blocked'>, objects: boolean): boolean {
  const state = store.state;
  const layer = currentLayer(store);
  return (
    !situation.blocked &&
    state.busy.value === '' &&
    !state.gesture.value &&
    !state.liveMotionView.value &&
    state.groupScope.value.length === 0 &&
    paintRegionOf(store).value === null &&
    layer !== undefined &&
    layer.visible &&
    !layer.locked &&
    layerIsPlain(state.document.value, layer) &&
    (!objects || layer.drawingMode !== 'merge')
  );
}

/** The editing context that must hold across every wait. */
function captureContext(store: EditorStore) {
  const state = store.state;
  const held = {
    document: state.document.value,
    history: state.history.value,
    revision: state.revision.value,
    frame: state.frame.value,
    layer: state.activeLayerId.value,
    selection: state.selection.value,
    folder: state.folder.value,
  };
  return () =>
    state.document.value === held.document &&
    state.history.value === held.history &&
    state.revision.value === held.revision &&
    state.frame.value === held.frame &&
    state.activeLayerId.value === held.layer &&
    state.selection.value === held.selection &&
    state.folder.value === held.folder;
}

// ------------------------------------------------------------------ copy

/** The selected shapes widened to whole groups, in stacking order. */
function selectedArtwork(store: EditorStore): Shape[] {
  const layer = currentLayer(store) as Layer;
  const shapes = keyAtFrame(layer, store.state.frame.value).shapes;
  const ids = new Set(expandToUnits(shapes, store.state.selection.value, []));
  return shapes.filter((shape) => ids.has(shape.id));
}

/** Renders shapes alone on a transparent stage of the document's size as PNG. */
export type PngRenderer = (project: Project, shapes: readonly Shape[]) => Promise<Blob>;

/** Copies the selection to the system clipboard as Artwork JSON or as a PNG; throws the refusal. */
export async function copySelectionToClipboard(
  store: EditorStore,
  kind: CopyKind,
  situation: SystemClipboardSituation,
  access: ClipboardAccess,
  renderPng?: PngRenderer,
): Promise<void> {
  if (!systemClipboardEligible(store, situation, true) || store.state.selection.value.length === 0) {
    throw new Error(SYSTEM_CLIPBOARD_MESSAGES.copyIneligible);
  }
  const write = kind === 'png' ? access.writeImage : access.writeText;
  if (!write || (kind === 'png' && !renderPng)) throw new Error(SYSTEM_CLIPBOARD_MESSAGES.cannotWrite);
  const shapes = selectedArtwork(store);
  const layerId = store.state.activeLayerId.value;
  const ids = new Set(shapes.map((shape) => shape.id));
  if ((store.state.document.value.opacityBindings ?? []).some((binding) => binding.layerId === layerId && ids.has(binding.shapeId))) {
    throw new Error(SYSTEM_CLIPBOARD_MESSAGES.boundArtwork);
  }
  const holds = captureContext(store);
  if (kind === 'artwork') {
    const text = encodeArtworkClipboard(shapes);
    await access.writeText!(text);
    if (!holds()) throw new Error(copyChanged(kind));
    setStatus(store, 'Copied editable Tavrin Artwork JSON');
    return;
  }
  if (shapes.some((shape) => shape.kind === 'symbol')) throw new Error(SYSTEM_CLIPBOARD_MESSAGES.symbolPng);
  const rendering = renderPng!(store.state.document.value, shapes).then((png) => {
    if (!holds()) throw new Error(copyChanged(kind));
    return png;
  });
  await access.writeImage!(rendering);
  await rendering;
  if (!holds()) throw new Error(copyChanged(kind));
  setStatus(store, 'Copied transparent PNG (stage size)');
}

/** The one-frame document a PNG copy renders: the stage's size, one object layer with copies of the shapes and the assets they use. */
export function pngDocument(project: Project, shapes: readonly Shape[]): Project {
  const layer: Layer = { ...createLayer('Layer 1'), drawingMode: 'object' };
  layer.keys[0].shapes = cloneJson(shapes as Shape[]);
  const bitmaps = new Set(shapes.flatMap((shape) => (shape.bitmap ? [shape.bitmap.assetId] : [])));
  const text = shapes.some((shape) => shape.kind === 'text');
  const assets = project.assets.filter((asset) => (asset.bitmap && bitmaps.has(asset.id)) || (text && asset.font));
  return { schemaVersion: project.schemaVersion, id: newId(), name: project.name, width: project.width, height: project.height, fps: project.fps, background: project.background, duration: 1, layers: [layer], assets };
}

// ----------------------------------------------------------------- paste

interface ReadContent {
  image?: { blob: Blob; type: (typeof IMAGE_TYPES)[number] };
  svg?: string;
  text?: string;
}

/** SVG text within its size limit. */
async function svgOf(blob: Blob): Promise<string> {
  if (blob.size > MAX_SVG_BYTES) throw new Error(SYSTEM_CLIPBOARD_MESSAGES.svgTooLarge);
  return blob.text();
}

async function firstImage(items: readonly ClipboardEntry[], types: readonly (typeof IMAGE_TYPES)[number][]): Promise<ReadContent['image']> {
  for (const item of items) {
    const type = types.find((candidate) => item.types.includes(candidate));
    if (type) return { blob: await item.getType(type), type };
  }
  return undefined;
}

async function readExternal(access: ClipboardAccess): Promise<ReadContent> {
  if (access.readItems) {
    const items = await access.readItems();
    // Vector programs offer their artwork as SVG beside a rendered image: the editable form wins.
    const vector = items.find((candidate) => candidate.types.includes(SVG_TYPE));
    if (vector) return { svg: await svgOf(await vector.getType(SVG_TYPE)) };
    const image = await firstImage(items, IMAGE_TYPES);
    if (image) return { image };
    const item = items.find((candidate) => candidate.types.includes('text/plain'));
    if (item) {
      const blob = await item.getType('text/plain');
      if (blob.size > MAX_TEXT_BYTES) {
        if (isSvgText(await blob.slice(0, 4096).text())) return { svg: await svgOf(blob) };
        throw new Error(SYSTEM_CLIPBOARD_MESSAGES.textTooLong);
      }
      return { text: await blob.text() };
    }
    return {};
  }
  return { text: await access.readText!() };
}

async function readSource(kind: PasteSource, access: ClipboardAccess): Promise<ReadContent> {
  switch (kind) {
    case 'external':
      return readExternal(access);
    case 'png': {
      const items = (await access.readItems!()).filter((item) => item.types.includes('image/png'));
      if (items.length !== 1) throw new Error(SYSTEM_CLIPBOARD_MESSAGES.onePng);
      return { image: { blob: await items[0].getType('image/png'), type: 'image/png' } };
    }
    case 'artwork':
    case 'text':
      return { text: await access.readText!() };
  }
}

function canRead(kind: PasteSource, access: ClipboardAccess): boolean {
  if (kind === 'png') return access.readItems !== undefined;
  if (kind === 'external') return access.readItems !== undefined || access.readText !== undefined;
  return access.readText !== undefined;
}

/** Pasted text as it enters the document: line breaks made line feeds, within the limits. */
export function pastedText(raw: string): string {
  if (raw.length > MAX_RAW_TEXT) throw new Error(SYSTEM_CLIPBOARD_MESSAGES.textTooLong);
  const text = raw.replace(/\r\n?/g, '\n');
  if (text.length > MAX_TEXT) throw new Error(SYSTEM_CLIPBOARD_MESSAGES.textTooLong);
  if (text.trim() === '') throw new Error(SYSTEM_CLIPBOARD_MESSAGES.blankText);
  return text;
}

const TEXT_FONT = 'sans-serif';
const TEXT_SIZE = 24;

function canvasMeasure(text: string, font: string): number {
  const canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1) : document.createElement('canvas');
  const context = canvas.getContext('2d') as OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D | null;
  if (!context) return text.length * TEXT_SIZE * 0.6;
  context.font = font;
  return context.measureText(text).width;
}

/** A text object of the content, wrapped at 80 % of the stage width and centred on the stage. */
export function textObject(project: Project, content: string, situation: SystemClipboardSituation): Shape {
  const wrapWidth = Math.max(1, project.width * 0.8);
  const font = `${TEXT_SIZE}px ${TEXT_FONT}`;
  const measure = (line: string) => (situation.measure ?? canvasMeasure)(line, font);
  const lines = wrapTextLines(content, wrapWidth, measure);
  const width = Math.max(1, Math.min(wrapWidth, Math.max(...lines.map(measure))));
  const height = Math.max(1, lines.length * TEXT_SIZE * 1.2);
  return {
    id: newId(),
    kind: 'text',
    x: (project.width - width) / 2,
    y: (project.height - height) / 2,
    width,
    height,
    rotation: 0,
    strokeWidth: 0,
    fill: situation.fill,
    stroke: situation.stroke,
    points: [],
    drawingMode: 'object',
    text: { content, font: TEXT_FONT, size: TEXT_SIZE, bold: false, italic: false, align: 'left', wrapWidth },
  };
}

/** A rectangle of the bitmap's size centred on the stage, filled with it. */
export function placedBitmap(project: Project, asset: Asset, external: boolean): Shape {
  const { width, height } = asset.bitmap!;
  const shape = placedBitmapShape(asset.id, width, height, { x: project.width / 2, y: project.height / 2 });
  if (external) shape.drawingMode = 'object';
  return shape;
}

/** What a paste from the system clipboard added: the new shapes, selected; the shell then chooses the Selection tool. */
export interface SystemPasteOutcome {
  ids: string[];
  label: string;
}

/** Pastes from the system clipboard (or the paste event's content) as one step; throws the refusal. */
export async function pasteFromSystemClipboard(
  store: EditorStore,
  kind: PasteSource,
  situation: SystemClipboardSituation,
  access: ClipboardAccess,
  content?: PastedContent,
): Promise<SystemPasteOutcome> {
  const objects = kind === 'png' || kind === 'artwork';
  if (!systemClipboardEligible(store, situation, objects)) {
    throw new Error(objects ? SYSTEM_CLIPBOARD_MESSAGES.pasteIneligibleObject : SYSTEM_CLIPBOARD_MESSAGES.pasteIneligible);
  }
  if (!content && !canRead(kind, access)) throw new Error(SYSTEM_CLIPBOARD_MESSAGES.cannotRead);
  const holds = captureContext(store);
  let read: ReadContent;
  if (content && 'image' in content) {
    const type = IMAGE_TYPES.find((candidate) => candidate === content.image.type) ?? 'image/png';
    read = { image: { blob: content.image, type } };
  } else if (content && 'svg' in content) {
    read = { svg: content.svg };
  } else if (content) {
    read = { text: content.text };
  } else {
    read = await readSource(kind, access);
  }
  if (!holds()) throw new Error(SYSTEM_CLIPBOARD_MESSAGES.pasteChanged);
  const project = store.state.document.value;
  let shapes: Shape[];
  let asset: Asset | undefined;
  let label: string;
  const svg = read.svg ?? (kind === 'external' && read.text !== undefined && isSvgText(read.text) ? read.text : undefined);
  if (svg !== undefined && kind === 'external') {
    shapes = svgClipboardArtwork(project, svg);
    label = 'Paste clipboard SVG';
  } else if (read.image) {
    const name = kind === 'png' ? 'Clipboard PNG.png' : `Clipboard image.${IMAGE_EXTENSIONS[read.image.type]}`;
    asset = await importBitmapFile(new File([read.image.blob], name, { type: read.image.type }), kind === 'png' ? 'png' : undefined, situation.decode);
    if (!holds()) throw new Error(SYSTEM_CLIPBOARD_MESSAGES.pasteChanged);
    shapes = [placedBitmap(project, asset, kind !== 'png')];
    label = kind === 'png' ? 'Paste PNG from system clipboard' : 'Paste clipboard image';
  } else if (kind === 'artwork') {
    const decoded = decodeArtworkClipboard(read.text ?? '');
    shapes = rebuildArtwork({ shapes: decoded, depth: 0 }, [], 0, 0, newId);
    label = 'Paste editable Tavrin Artwork JSON';
  } else if (read.text !== undefined && (kind === 'external' || kind === 'text')) {
    shapes = [textObject(project, pastedText(read.text), situation)];
    label = 'Paste clipboard text';
  } else {
    throw new Error(kind === 'png' ? SYSTEM_CLIPBOARD_MESSAGES.onePng : SYSTEM_CLIPBOARD_MESSAGES.nothingUsable);
  }
  const layerId = store.state.activeLayerId.value;
  const frame = store.state.frame.value;
  // The document itself, its revision and history are proved unchanged; no part of it needs a stamp of its own.
  const source = capturePreparedSource(store, () => layerId);
  const candidate = appendToLayer(project, layerId, frame, shapes, asset);
  commitPreparedEdit(store, source, candidate, label, SYSTEM_CLIPBOARD_MESSAGES.pasteChanged);
  const ids = shapes.map((shape) => shape.id);
  batch(() => {
    const placed = candidate.layers.find((layer) => layer.id !== layerId && !project.layers.some((each) => each.id === layer.id));
    if (placed) setActiveLayer(store, placed.id);
    setSelection(store, ids);
    setStatus(store, label.replace(/^Paste /, 'Pasted '));
  });
  return { ids, label };
}

/**
 * The document with the shapes appended to the key at the frame; on a merge
 * layer a new object layer "Clipboard" above it (in its folder) takes them.
 */
function appendToLayer(project: Project, layerId: string, frame: number, shapes: Shape[], asset: Asset | undefined): Project {
  const draft = cloneJson(project) as Project;
  if (asset) draft.assets.push(asset);
  const index = draft.layers.findIndex((layer) => layer.id === layerId);
  let target = draft.layers[index];
  if (target.drawingMode === 'merge') {
    const layer: Layer = { ...createLayer('Clipboard'), drawingMode: 'object' };
    if (target.folderId !== undefined) layer.folderId = target.folderId;
    layer.keys = frame === 0 ? [{ frame: 0, shapes: [] }] : [{ frame: 0, shapes: [] }, { frame, shapes: [] }];
    draft.layers.splice(index + 1, 0, layer);
    target = layer;
  }
  keyAtFrame(target, frame).shapes.push(...shapes);
  return draft;
}
