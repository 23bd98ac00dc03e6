// The player that an exported page carries: it loads the animation's bitmaps
// and fonts, then draws the compiled animation on the page's canvas with the
// stage's own frame painter, movie clocks and button states. It either plays
// (on the display's clock, or on its soundtrack's, with buttons answering the
// pointer and keys) or, in a capture mode, draws the frames a host page asks
// for and reports its state in the canvas's data attributes.
import { decodeEmbeddedFont } from '../document/embeddedFont';
import { keyAtFrame } from '../document/project';
import type { Layer, Project } from '../document/records';
import { applyStageOpacityBindings } from '../motion/stageOpacity';
import { createPlayedFrames, hasButtons } from '../presentation/playedFrames';
import { Canvas2DStage, clearStage } from '../stage/frameArtwork';
import type { ShapePainter } from '../stage/layerMasks';
import { drawShape, type DrawableImage } from '../stage/renderShape';
import { buttonProject, buttonStateTrees, type AnimationRecord } from './animationRecord';
import { createRecordFrames } from './recordFrames';
import { installStageTextPainter } from '../text/stageTextPainter';
import { createPlayerButtons, type PlayerButtons } from './playerButtons';
import { driveBySoundtrack } from './playerSound';

/** The record a page carries: the compiled document and how to draw it. */
export interface PlayerAnimation extends AnimationRecord {
  /** The canvas size in pixels. */
  raster: { width: number; height: number };
  /** Canvas pixels per document unit. */
  scale: number;
  /** Capture mode: none, every frame on request, or one frame. */
  capture: 'sequence' | number | null;
  /** Capture without the background. */
  transparent: boolean;
  /** Ids of the bitmap assets the animation draws. */
  media: string[];
  /** A web folder's media files by asset id, loaded in place of the assets' data. */
  sources?: Record<string, string>;
  /** Drawn by a script runtime through the canvas's `drawScriptArtwork` instead of playing. */
  scriptArtwork?: true;
}

/** The canvas of a page in script-artwork mode, as the script runtime drives it. */
export interface ScriptArtworkCanvas extends HTMLCanvasElement {
  /** Draws a frame of the timeline at a script tick (seconds = tick / fps); answers the frame drawn. */
  drawScriptArtwork?: (frame: number, tick: number) => number;
  /** Draws a frame at a script tick and notes both in the dataset entries `frame` and `tick`. */
  tavrinPresentScriptFrame?: (frame: number, tick: number) => void;
}

/** The event that tells the script runtime the canvas is ready to draw. */
export const SCRIPT_ARTWORK_READY = 'tavrin-script-artwork';

/** A web folder's media data by file path, for a page opened from the file system. */
export type LocalMedia = Record<string, string>;

/** The event a host page sends to a sequence capture for the next frame. */
export const CAPTURE_NEXT = 'capture-next';
export const START_FAILED = 'The animation failed to start.';
const DATA_MISSING = 'Animation data could not be loaded.';
const FOLDER_INCOMPLETE = 'The animation could not be loaded. Open index.html from the complete export folder.';
export const LOCAL_MEDIA_SCRIPT = 'data/local-media.js';

/** The canvas data attributes of a capture, as a host page reads them. */
export type CaptureState = 'waiting' | 'ready' | 'error';

export interface Media {
  images: Map<string, DrawableImage>;
}

/** The window of the page whose canvas the player draws on. */
export type PlayerWindow = Pick<typeof globalThis, 'FontFace' | 'document'>;

function decodeBitmap(name: string, url: string): Promise<DrawableImage> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    const fail = () => reject(new Error(`The embedded bitmap “${name}” could not be decoded.`));
    image.onload = () => (image.naturalWidth > 0 ? resolve(image) : fail());
    image.onerror = fail;
    image.src = url;
  });
}

async function fontBytes(url: string, fromFile: boolean): Promise<Uint8Array<ArrayBuffer>> {
  if (!fromFile) return decodeEmbeddedFont(url) as Uint8Array<ArrayBuffer>;
  const response = await fetch(url);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

/**
 * Loads every bitmap and font of the animation, from the assets' data, the
 * local-media map or the folder's files; fonts join the font set of the page
 * the canvas is in.
 */
export async function loadMedia(animation: PlayerAnimation, view: PlayerWindow, local?: LocalMedia): Promise<Media> {
  const images = new Map<string, DrawableImage>();
  const used = new Set(animation.media);
  const work: Promise<void>[] = [];
  /** The asset's data address, or its file path in a web folder, with whether it is a path. */
  const address = (id: string, dataUrl: string | undefined): [string | undefined, boolean] => {
    const path = animation.sources?.[id];
    if (path === undefined) return [dataUrl, false];
    const data = local?.[path];
    return data === undefined ? [path, true] : [data, false];
  };
  for (const asset of animation.assets) {
    if (!used.has(asset.id)) continue;
    const bitmap = asset.bitmap;
    const [bitmapUrl] = address(asset.id, bitmap?.dataUrl);
    if (bitmap && bitmapUrl !== undefined) work.push(decodeBitmap(bitmap.name, bitmapUrl).then((image) => void images.set(asset.id, image)));
  }
  for (const font of animation.fonts ?? []) {
    const data = font.src === undefined ? undefined : local?.[font.src];
    const [fontUrl, fromFile] = font.src === undefined ? [font.dataUrl, false] : data === undefined ? [font.src, true] : [data, false];
    if (fontUrl === undefined) continue;
    const family = font.family;
    const loading = fontBytes(fontUrl, fromFile).then((bytes) => new view.FontFace(family, bytes).load());
    work.push(
      loading.then(
        (face) => void view.document.fonts.add(face),
        () => {
          throw new Error(`The embedded font “${family}” could not be loaded.`);
        },
      ),
    );
  }
  await Promise.all(work);
  return { images };
}

/** The latest key frame shown on any visible layer: what a frame of a plain document exposes. */
function exposureAt(animation: PlayerAnimation, frame: number): number {
  let latest = 0;
  for (const layer of animation.layers) {
    if (!layer.visible || layer.keys.length === 0) continue;
    latest = Math.max(latest, keyAtFrame(layer as unknown as Layer, frame).frame);
  }
  return latest;
}

/** No symbols, no opacity bindings, no layer masks. */
const isPlain = (animation: PlayerAnimation) =>
  animation.movieFrames.length === 0 &&
  animation.sharedArtwork === undefined &&
  animation.buttonPlans === null &&
  animation.opacityChannels === undefined &&
  (animation.layerMasks?.length ?? 0) === 0;

/** The compiled record of a page's animation, without how the page draws it. */
export function recordOf(animation: PlayerAnimation): AnimationRecord {
  const { raster: _raster, scale: _scale, capture: _capture, transparent: _transparent, media: _media, sources: _sources, scriptArtwork: _script, ...record } = animation;
  return record;
}

/** Draws frames of one animation on one canvas, the movie clocks running forward with the played position. */
export function createFramePainter(animation: PlayerAnimation, canvas: HTMLCanvasElement, media: Media) {
  canvas.width = animation.raster.width;
  canvas.height = animation.raster.height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(START_FAILED);
  context.setTransform(animation.scale, 0, 0, animation.scale, 0, 0);
  const { fps, duration } = animation;
  if (animation.buttonPlans === null) {
    const paintShape: ShapePainter = (target, shape) => drawShape(target, shape, animation.assets, undefined, media.images);
    const frames = createRecordFrames(animation, paintShape);
    return {
      reset: () => frames.reset(),
      draw(position: number, seconds = position / fps, _buttons?: PlayerButtons, frame = position % duration): number {
        clearStage(context, animation, animation.transparent);
        frames.draw(context, frame, position, seconds);
        return frame;
      },
    };
  }
  const project = buttonProject(recordOf(animation), animation.buttonPlans);
  const stage = new Canvas2DStage(canvas, { transparent: animation.transparent, images: media.images });
  const frameProject = applyStageOpacityBindings(project);
  const played = createPlayedFrames(buttonStateTrees(animation.buttonPlans));
  return {
    /** Restarts the movie and button clocks, for a caller whose positions went back. */
    reset: () => played.reset(),
    /**
     * Draws the frame at an absolute played position; the shown frame loops
     * over the duration unless a script chose it. With buttons, the frame is
     * presented with their pointer state, and again when its buttons changed
     * that state.
     */
    draw(position: number, seconds = position / fps, buttons?: PlayerButtons, frame = position % duration): number {
      const drawn = frameProject(frame);
      const request = { project, frame, position, seconds, frameProject: drawn === project ? undefined : drawn };
      const entrySeconds = position / fps;
      let shown = played.present({ ...request, pointer: buttons?.pointer(entrySeconds) });
      if (buttons?.shown(shown)) shown = played.present({ ...request, pointer: buttons.pointer(entrySeconds) });
      stage.render(shown.project, shown.frame, shown.clocks);
      return frame;
    },
  };
}

type FramePainter = ReturnType<typeof createFramePainter>;

function showFailure(canvas: HTMLCanvasElement, message: string): void {
  const paragraph = document.createElement('p');
  paragraph.className = 'asset-error';
  paragraph.setAttribute('role', 'alert');
  paragraph.textContent = message;
  canvas.replaceWith(paragraph);
}

const failureText = (error: unknown) => (error instanceof Error && error.message !== '' ? error.message : START_FAILED);

function setCapture(canvas: HTMLCanvasElement, state: CaptureState, frame?: number, exposure?: number): void {
  if (frame !== undefined) canvas.dataset.captureFrame = String(frame);
  if (exposure !== undefined) canvas.dataset.captureExposure = String(exposure);
  canvas.dataset.captureState = state;
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Sequence capture: each request draws the next frame; asking past the last frame is an error. */
function runSequence(animation: PlayerAnimation, canvas: HTMLCanvasElement, painter: FramePainter): void {
  const plain = isPlain(animation);
  let next = 0;
  canvas.addEventListener(CAPTURE_NEXT, () => {
    if (canvas.dataset.captureState === 'error') return;
    try {
      if (next >= animation.duration) throw new Error('Capture past the last frame.');
      const frame = painter.draw(next);
      next += 1;
      setCapture(canvas, 'ready', frame, plain ? exposureAt(animation, frame) : undefined);
    } catch {
      setCapture(canvas, 'error');
    }
  });
  setCapture(canvas, 'waiting');
}

/** One-frame capture: frames 0 to N are drawn in order so that movie clocks reach N as played. */
async function runSingleFrame(last: number, canvas: HTMLCanvasElement, painter: FramePainter): Promise<void> {
  for (let frame = 0; frame <= last; frame += 1) {
    painter.draw(frame);
    if (frame % 32 === 31) await nextTask();
  }
  setCapture(canvas, 'ready', last);
}

/**
 * Script artwork: frame 0 is drawn, then the script runtime draws the frames
 * and ticks it wants through the canvas; a tick earlier than the last one
 * restarts the clocks.
 */
function runScriptArtwork(animation: PlayerAnimation, canvas: ScriptArtworkCanvas, painter: FramePainter): void {
  const project = animation;
  let lastTick = 0;
  painter.draw(0, 0);
  canvas.drawScriptArtwork = (frame, tick) => {
    if (!(Number.isSafeInteger(frame) && frame >= 0 && frame < project.duration && Number.isSafeInteger(tick) && tick >= 0)) throw new Error('Invalid script artwork frame.');
    if (tick < lastTick) painter.reset();
    lastTick = tick;
    return painter.draw(tick, tick / project.fps, undefined, frame);
  };
  canvas.tavrinPresentScriptFrame = (frame, tick) => {
    canvas.drawScriptArtwork!(frame, tick);
    canvas.dataset.frame = String(frame);
    canvas.dataset.tick = String(tick);
  };
  announceScriptArtwork(canvas, 'ready');
}

/** Tells the script runtime whether the canvas can draw: the dataset entry `scriptArtwork` and the event. */
function announceScriptArtwork(canvas: HTMLCanvasElement, state: 'ready' | 'error'): void {
  canvas.dataset.scriptArtwork = state;
  canvas.dispatchEvent(new CustomEvent(SCRIPT_ARTWORK_READY, { bubbles: true, detail: { width: canvas.width, height: canvas.height } }));
}

/**
 * Plays looping over the duration: on the display's clock, or on the
 * soundtrack's when the page has one. Buttons answer the pointer and keys,
 * and a change of their state draws the frame again.
 */
function runPlayback(animation: PlayerAnimation, canvas: HTMLCanvasElement, painter: FramePainter): void {
  const project = animation.buttonPlans === null ? undefined : buttonProject(recordOf(animation), animation.buttonPlans);
  const { fps, duration } = animation;
  let buttons: PlayerButtons | undefined;
  let dirty = false;
  const draw = (position: number, seconds: number) => {
    try {
      canvas.dataset.frame = String(painter.draw(position, seconds, buttons));
    } catch (error) {
      showFailure(canvas, failureText(error));
      throw error;
    }
  };
  const audio = canvas.ownerDocument.querySelector('audio');
  const button = canvas.ownerDocument.querySelector('button');
  if (audio && button) {
    const sound = driveBySoundtrack(fps, duration, canvas, audio, button, draw);
    if (project && hasButtons(project)) buttons = createPlayerButtons(canvas, project, () => sound.redraw());
    return;
  }
  if (project && hasButtons(project)) buttons = createPlayerButtons(canvas, project, () => void (dirty = true));
  let first: number | undefined;
  let shown = -1;
  const step = (t: number) => {
    first ??= t;
    const seconds = (t - first) / 1000;
    const position = Math.floor(seconds * fps);
    if (position !== shown || dirty) {
      shown = position;
      dirty = false;
      draw(position, seconds);
    }
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}

/** Runs the player on a canvas of the page `view` with the animation record. */
export async function runPlayer(animation: PlayerAnimation, canvas: HTMLCanvasElement, view: PlayerWindow = globalThis, local?: LocalMedia): Promise<void> {
  try {
    installStageTextPainter();
    const media = await loadMedia(animation, view, local);
    const painter = createFramePainter(animation, canvas, media);
    if (animation.capture === 'sequence') runSequence(animation, canvas, painter);
    else if (typeof animation.capture === 'number') await runSingleFrame(animation.capture, canvas, painter);
    else if (animation.scriptArtwork) runScriptArtwork(animation, canvas, painter);
    else runPlayback(animation, canvas, painter);
  } catch (error) {
    if (animation.capture !== null) {
      setCapture(canvas, 'error');
      return;
    }
    if (animation.scriptArtwork) announceScriptArtwork(canvas, 'error');
    showFailure(canvas, failureText(error));
  }
}

/** Loads a web folder's local-media script beside the page; answers its map. */
function loadLocalMedia(scope: { localMedia?: LocalMedia }): Promise<LocalMedia> {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = LOCAL_MEDIA_SCRIPT;
    script.onload = () => {
      const media = scope.localMedia;
      delete scope.localMedia;
      if (media === undefined) reject(new Error(FOLDER_INCOMPLETE));
      else resolve(media);
    };
    script.onerror = () => reject(new Error(FOLDER_INCOMPLETE));
    document.head.append(script);
  });
}

/**
 * The page's start: takes the record from the global scope, then runs the
 * player on the page's canvas. A web folder opened from the file system, where
 * pages cannot fetch their files, first loads its media as data addresses.
 */
export async function startPlayer(scope: { animation?: PlayerAnimation; localMedia?: LocalMedia }): Promise<void> {
  const canvas = document.querySelector('canvas');
  const animation = scope.animation;
  delete scope.animation;
  if (!canvas) return;
  const folder = canvas.closest('.web-stage') !== null;
  if (animation === undefined) {
    if (canvas.dataset.capture !== undefined) setCapture(canvas, 'error');
    else showFailure(canvas, folder ? FOLDER_INCOMPLETE : DATA_MISSING);
    return;
  }
  let local: LocalMedia | undefined;
  if (animation.sources !== undefined && Object.keys(animation.sources).length > 0 && location.protocol === 'file:') {
    try {
      local = await loadLocalMedia(scope);
    } catch (error) {
      showFailure(canvas, failureText(error));
      return;
    }
  }
  await runPlayer(animation, canvas, globalThis, local);
}
