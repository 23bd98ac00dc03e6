// The script artwork page's runtime: the player's drawing of the document
// driven by the poses of a script preview instead of a clock. Three modes:
// "still" draws every pose in order and answers which button lies under a
// point of the last picture; "playback" replays the poses with the script's
// stage changes and texts, on its sound's clock or the display's; "capture"
// paints exactly the next pose on each request of a video encoder. The state
// is reported in the canvas's data attributes.
import { cloneJson } from '../base/plainData';
import type { Layer, Project, Shape } from '../document/records';
import { keyAtFrame } from '../document/project';
import { hitButtonAt, type ButtonEntry } from '../presentation/buttonSamplers';
import { createPlayedFrames, type PlayedFrame } from '../presentation/playedFrames';
import type { PresentationPointer } from '../presentation/resolvedPresentation';
import { applyStageOpacityBindings } from '../motion/stageOpacity';
import { frameLayerArtwork } from '../motion/symbolPlayback';
import { Canvas2DStage } from '../stage/frameArtwork';
import { pickMaskedButton } from '../stage/maskedButtonPick';
import { installStageTextPainter } from '../text/stageTextPainter';
import { scriptButtonToken, scriptGraphicsLayer } from './scriptPlacements';
import type { ScriptPose, TextChange, TextValues } from './scriptPoses';
import type { SpawnedEntry, TransformEntry } from './scriptStageKit';
import { buttonProject, buttonStateTrees } from '../export/animationRecord';
import { withDynamicTexts } from '../export/dynamicTexts';
import { CAPTURE_NEXT, loadMedia, recordOf, type Media, type PlayerAnimation, type PlayerWindow } from '../export/playerRuntime';

/** What the page carries besides its player: the compiled document, the mode and the poses. */
export interface ScriptArtworkData {
  animation: PlayerAnimation;
  mode: 'still' | 'playback' | 'capture';
  poses: ScriptPose[];
  /** Still mode: the dynamic texts of the last pose. */
  textValues?: TextValues | null;
  /** Replay modes: the text changes by tick. */
  transcript?: TextChange[];
}

/** The id of the page's data element. */
export const ARTWORK_DATA_ID = 'tavrin-script-artwork';
/** Set on the canvas once a runtime runs on it, so that a page runs one only. */
export const RUNTIME_MARK = 'artworkRuntime';

/** A button under a point of the picture. */
export interface ArtworkTarget {
  token: string;
  instanceId: string;
  symbolId: string;
  name: string;
  lifetime: number;
}

/** The canvas of a still page once it is ready. */
export interface ScriptArtworkCanvas extends HTMLCanvasElement {
  tavrinButtonAt?: (x: number, y: number) => ArtworkTarget | null;
}

/** What the runtime needs of its host: how the sound of a replay proves that it loads. */
export interface ArtworkHost {
  soundReady?: (audio: HTMLAudioElement) => Promise<void>;
}

const YIELD_EVERY = 32;
const STEP = 32;

/** The script's stage and texts in force at a pose. */
interface Scene {
  hiddenButtons: ReadonlySet<string>;
  hiddenGraphics: readonly string[];
  transforms: readonly TransformEntry[];
  spawned: readonly SpawnedEntry[];
  text: TextValues | null;
}

const emptyScene = (): Scene => ({ hiddenButtons: new Set(), hiddenGraphics: [], transforms: [], spawned: [], text: null });

/** The scene after a pose: each list it carries replaces the one in force. */
function sceneAt(scene: Scene, pose: ScriptPose): Scene {
  return {
    hiddenButtons: pose.hiddenButtons ? new Set(pose.hiddenButtons) : scene.hiddenButtons,
    hiddenGraphics: pose.hiddenGraphics ?? scene.hiddenGraphics,
    transforms: pose.placementTransforms ?? scene.transforms,
    spawned: pose.spawnedGraphics ?? scene.spawned,
    text: scene.text,
  };
}

/**
 * The layers with the script's stage changes at a frame: transformed and
 * hidden placements (those whose key the frame holds), then the spawned
 * graphics in a layer above all others.
 */
function stagedLayers(project: Project, scene: Scene, frame: number, tick: number): Layer[] {
  const layers = cloneJson(project.layers);
  const placed = (key: string): Shape | undefined => {
    const [layerId, keyFrame, shapeId, symbolId, name] = JSON.parse(key) as [string, number, string, string, string];
    const layer = layers.find((candidate) => candidate.id === layerId);
    if (!layer || layer.keys.length === 0 || layer.keys[0].frame > frame) return undefined;
    const held = keyAtFrame(layer, frame);
    if (held.frame !== keyFrame) return undefined;
    return held.shapes.find((shape) => shape.id === shapeId && shape.symbolId === symbolId && shape.instanceName === name);
  };
  for (const [key, x, y, rotation, basis] of scene.transforms) {
    const shape = placed(key);
    if (!shape) continue;
    Object.assign(shape, { x, y, rotation });
    if (basis) shape.transform = [...basis];
  }
  if (scene.spawned.length > 0) layers.push(scriptGraphicsLayer(scene.spawned, { symbols: project.symbols ?? [], assets: project.assets, frame, tick, duration: project.duration }, layers));
  for (const key of scene.hiddenGraphics) {
    const shape = placed(key);
    if (shape) shape.opacity = 0;
  }
  return layers;
}

/**
 * The tokens of the frame's buttons that a scene hides. Scripts name a hidden
 * button by the token of their placement (`scriptButtonToken`) and replays by
 * its visibility key: [layer, key frame, id, symbol, name] for a scene's
 * button, "nested:" [layer, key frame, parent id, parent symbol, path id,
 * symbol, name] for a button inside a named graphic. Each is read as the
 * drawing's own token of that button.
 */
export function hiddenAmong(buttons: readonly ButtonEntry[], hidden: ReadonlySet<string>, project: Pick<Project, 'layers'>): ReadonlySet<string> {
  if (hidden.size === 0) return hidden;
  const parentSymbol = (layerId: string, frame: number, id: string) => {
    const layer = project.layers.find((candidate) => candidate.id === layerId);
    return layer?.keys.find((key) => key.frame === frame)?.shapes.find((shape) => shape.id === id)?.symbolId;
  };
  const out = new Set<string>();
  for (const { token, layerId, start, shape } of buttons) {
    const aliases = [token, scriptButtonToken(token), JSON.stringify([layerId, start, shape.id, shape.symbolId, shape.instanceName])];
    const parentId = shape.id.split('/')[0];
    if (parentId !== shape.id) aliases.push(`nested:${JSON.stringify([layerId, start, parentId, parentSymbol(layerId, start, parentId), shape.id, shape.symbolId, shape.instanceName])}`);
    if (aliases.some((alias) => alias !== undefined && hidden.has(alias))) out.add(token);
  }
  return out;
}

/** Draws poses on the canvas and remembers the buttons of the last picture. */
export function createPosePainter(animation: PlayerAnimation, canvas: HTMLCanvasElement, media: Media) {
  canvas.width = animation.raster.width;
  canvas.height = animation.raster.height;
  const context = canvas.getContext('2d');
  const plans = animation.buttonPlans;
  if (!context || !plans) throw new Error('Script artwork cannot be drawn.');
  context.setTransform(animation.scale, 0, 0, animation.scale, 0, 0);
  const base = buttonProject(recordOf(animation), plans);
  const stage = new Canvas2DStage(canvas, { transparent: false, images: media.images });
  const played = createPlayedFrames(buttonStateTrees(plans));
  const lifetimes = new Map<string, number>();
  let present = new Set<string>();
  let pointer: PresentationPointer = { hover: null, pressed: null, entrySeconds: 0 };
  let last: { shown: PlayedFrame; hidden: ReadonlySet<string> } | undefined;
  let cache: { key: string; framed: (frame: number) => Project } | undefined;

  const projectAt = (pose: ScriptPose, scene: Scene): Project => {
    const timed = scene.spawned.some((entry) => entry[5] === 'timeline');
    const key = JSON.stringify([scene.hiddenGraphics, scene.transforms, scene.spawned, scene.text, timed ? [pose.frame, pose.tick] : null]);
    if (cache?.key !== key) {
      const staged = scene.hiddenGraphics.length + scene.transforms.length + scene.spawned.length > 0 ? { ...base, layers: stagedLayers(base, scene, pose.frame, pose.tick) } : base;
      cache = { key, framed: applyStageOpacityBindings(withDynamicTexts(staged, scene.text)) };
    }
    return cache.framed(pose.frame);
  };

  return {
    draw(pose: ScriptPose, scene: Scene): void {
      const drawn = projectAt(pose, scene);
      const seconds = pose.tick / animation.fps;
      const hiddenOf = (buttons: readonly ButtonEntry[]) => hiddenAmong(buttons, scene.hiddenButtons, base);
      const request = { project: base, frame: pose.frame, position: pose.tick, seconds, frameProject: drawn === base ? undefined : drawn, hidden: hiddenOf };
      let shown = played.present({ ...request, pointer: { ...pointer, entrySeconds: seconds } });
      const hidden = hiddenOf(shown.buttons);
      const now = new Set(shown.buttons.map((entry) => entry.token));
      for (const token of now) if (!present.has(token) || shown.restarted.includes(token)) lifetimes.set(token, (lifetimes.get(token) ?? 0) + 1);
      present = now;
      const state = pose.buttonState;
      const target = state
        ? shown.buttons.find((entry) => entry.shape.id === state.instanceId && entry.shape.symbolId === state.symbolId && lifetimes.get(entry.token) === state.lifetime && !hidden.has(entry.token))
        : undefined;
      const wanted = { hover: target?.token ?? null, pressed: target && state?.state === 'down' ? target.token : null, entrySeconds: seconds };
      if (wanted.hover !== pointer.hover || wanted.pressed !== pointer.pressed) shown = played.present({ ...request, pointer: wanted });
      pointer = wanted;
      stage.render(shown.project, shown.frame, shown.clocks);
      last = { shown, hidden };
    },
    /** The button under a point of the last picture (document units), or null. */
    buttonAt(x: number, y: number): ArtworkTarget | null {
      if (!last || !Number.isFinite(x) || !Number.isFinite(y)) return null;
      const { shown, hidden } = last;
      const buttons = shown.buttons.filter((entry) => !hidden.has(entry.token));
      const masks = shown.project.layerMasks ?? [];
      let entry: ButtonEntry | undefined;
      if (masks.length === 0) entry = hitButtonAt(buttons, { x, y });
      else {
        const visible = new Map(shown.project.layers.map((layer) => [layer.id, layer.visible]));
        const layers = frameLayerArtwork(shown.project, shown.frame, shown.clocks).map((layer) => ({ ...layer, visible: visible.get(layer.layerId) === true }));
        entry = pickMaskedButton(buttons, layers, masks, { x, y });
      }
      if (!entry) return null;
      return { token: entry.token, instanceId: entry.shape.id, symbolId: entry.shape.symbolId ?? '', name: entry.name, lifetime: lifetimes.get(entry.token) ?? 1 };
    },
  };
}

type PosePainter = ReturnType<typeof createPosePainter>;

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function report(canvas: HTMLCanvasElement, pose: ScriptPose, capture: string): void {
  canvas.dataset.frame = String(pose.frame);
  canvas.dataset.tick = String(pose.tick);
  canvas.dataset.capture = capture;
}

/** Still: every pose in order, texts on the last only; then the hit query. */
async function runStill(data: ScriptArtworkData, canvas: ScriptArtworkCanvas, painter: PosePainter): Promise<void> {
  let scene = emptyScene();
  const last = data.poses.length - 1;
  for (const [index, pose] of data.poses.entries()) {
    scene = sceneAt(scene, pose);
    painter.draw(pose, index === last ? { ...scene, text: data.textValues ?? null } : scene);
    if (index % YIELD_EVERY === YIELD_EVERY - 1) await nextTask();
  }
  canvas.tavrinButtonAt = (x, y) => painter.buttonAt(x, y);
  report(canvas, data.poses[last], 'ready');
}

/** Replays poses forward: the scene and the transcript's texts follow each pose drawn. */
function createReplay(data: ScriptArtworkData, canvas: HTMLCanvasElement, painter: PosePainter) {
  const changes = data.transcript ?? [];
  const last = data.poses.length - 1;
  let scene = emptyScene();
  let change = 0;
  let next = 0;
  const paint = () => {
    const pose = data.poses[next];
    scene = sceneAt(scene, pose);
    while (change < changes.length && changes[change].tick <= pose.tick) scene = { ...scene, text: changes[change++].values };
    painter.draw(pose, scene);
    report(canvas, pose, next === last ? 'ready' : 'playing');
    next += 1;
  };
  return {
    get done() {
      return next > last;
    },
    /** Draws the next pose. */
    paint,
    /** Draws at most 32 poses toward the target. */
    toward(target: number) {
      for (let step = 0; step < STEP && next <= Math.min(target, last); step += 1) paint();
    },
    last,
  };
}

/** The sound's readiness as the page itself sees it: the media element can play through. */
function audioReady(audio: HTMLAudioElement): Promise<void> {
  return new Promise((resolve, reject) => {
    if (audio.error) reject(new Error('Replay unavailable'));
    else if (audio.readyState >= 4) resolve();
    else {
      audio.addEventListener('canplaythrough', () => resolve(), { once: true });
      audio.addEventListener('error', () => reject(new Error('Replay unavailable')), { once: true });
      audio.load();
    }
  });
}

/** Playback: on the sound's clock with its transport button, or from the first animation frame at the timeline's rate. */
async function runPlayback(data: ScriptArtworkData, canvas: HTMLCanvasElement, painter: PosePainter, ready: Promise<void>, audio: HTMLAudioElement | null): Promise<void> {
  const replay = createReplay(data, canvas, painter);
  const view = canvas.ownerDocument.defaultView ?? window;
  const fps = data.animation.fps;
  const button = canvas.ownerDocument.querySelector('button');
  const unavailable = () => {
    canvas.dataset.capture = 'error';
    if (button) {
      button.textContent = 'Replay unavailable';
      button.disabled = true;
    }
  };
  try {
    await ready;
  } catch (error) {
    unavailable();
    throw error;
  }
  canvas.dataset.assets = 'ready';
  replay.toward(0);
  if (audio && button) {
    audio.addEventListener('error', unavailable);
    audio.addEventListener('play', () => (button.textContent = 'Pause replay'));
    audio.addEventListener('pause', () => {
      if (!audio.ended) button.textContent = 'Play replay';
    });
    audio.addEventListener('ended', () => {
      button.textContent = 'Replay finished';
      button.disabled = true;
    });
    button.addEventListener('click', () => {
      if (audio.paused) audio.play().catch(unavailable);
      else audio.pause();
    });
    button.textContent = 'Play replay';
    button.disabled = false;
    const step = () => {
      if (canvas.dataset.capture === 'error') return;
      try {
        replay.toward(audio.ended ? replay.last : Math.floor(audio.currentTime * fps));
      } catch {
        unavailable();
        return;
      }
      if (!replay.done) view.requestAnimationFrame(step);
    };
    view.requestAnimationFrame(step);
    return;
  }
  let first: number | undefined;
  const step = (time: number) => {
    first ??= time;
    try {
      replay.toward(Math.floor(((time - first) / 1000) * fps));
    } catch {
      canvas.dataset.capture = 'error';
      return;
    }
    if (!replay.done) view.requestAnimationFrame(step);
  };
  view.requestAnimationFrame(step);
}

/** Capture: each "capture-next" paints exactly the next pose; one past the last is an error. */
function runCapture(data: ScriptArtworkData, canvas: HTMLCanvasElement, painter: PosePainter): void {
  const replay = createReplay(data, canvas, painter);
  canvas.addEventListener(CAPTURE_NEXT, () => {
    if (canvas.dataset.capture === 'error') return;
    try {
      if (replay.done) throw new Error('Replay capture finished');
      replay.paint();
    } catch (error) {
      canvas.dataset.capture = 'error';
      canvas.dataset.captureMessage = error instanceof Error ? error.message : String(error);
    }
  });
  canvas.dataset.capture = 'waiting';
}

/**
 * Runs the page on its canvas: loads the bitmaps and fonts (and, in playback,
 * the sound), then draws in the page's mode. A failure sets the canvas's
 * capture entry to "error".
 */
export async function runScriptArtwork(data: ScriptArtworkData, canvas: HTMLCanvasElement, view: PlayerWindow = globalThis, host: ArtworkHost = {}): Promise<void> {
  if (canvas.dataset[RUNTIME_MARK] !== undefined) return;
  canvas.dataset[RUNTIME_MARK] = 'running';
  try {
    installStageTextPainter();
    const audio = data.mode === 'playback' ? canvas.ownerDocument.querySelector('audio') : null;
    const sound = audio ? (host.soundReady ?? audioReady)(audio) : Promise.resolve();
    sound.catch(() => undefined);
    const media = await loadMedia(data.animation, view);
    const painter = createPosePainter(data.animation, canvas, media);
    if (data.mode === 'still') {
      canvas.dataset.assets = 'ready';
      await runStill(data, canvas, painter);
    } else if (data.mode === 'capture') {
      canvas.dataset.assets = 'ready';
      runCapture(data, canvas, painter);
    } else await runPlayback(data, canvas, painter, sound, audio);
  } catch (error) {
    canvas.dataset.capture = 'error';
    canvas.dataset.captureMessage = error instanceof Error ? error.message : String(error);
  }
}

/** Reads the page's data element. */
export function readArtworkData(document: Document): ScriptArtworkData | undefined {
  const text = document.getElementById(ARTWORK_DATA_ID)?.textContent;
  return text ? (JSON.parse(text) as ScriptArtworkData) : undefined;
}
