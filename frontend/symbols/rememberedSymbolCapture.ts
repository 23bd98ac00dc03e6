// Remembered evaluation of a symbol for its previews: the symbol placed once
// in a one-layer document, its remembered motion and that of its nested
// children generated into a read-only snapshot, and, over that snapshot, the
// remembered playback of a frame range and the remembered button test.
import { cloneJson } from '../base/plainData';
import type { ButtonStates, Point, Project, Shape, SymbolDefinition } from '../document/records';
import { symbolDuration } from '../document/symbols';
import { hitTestShape } from '../geometry/hitTesting';
import { buttonStatePreviewProjects, createButtonStateMovieClock, createSymbolRangeMovieClock } from '../motion/movieClock';
import { captureRememberedAnimation, checkStep, type CaptureOptions } from '../motion/rememberedCapture';
import { frameArtwork, type PresentationClockRecord } from '../motion/symbolPlayback';
import { checkButtonStateMapping, type ButtonDisplayState } from './symbolButtonTest';
import { previewInstance, symbolPreviewProject } from './symbolTimelinePreview';

export const CAPTURE_DISPOSED = 'Remembered symbol capture is disposed.';
export const CAPTURE_FRAME_RATE = 'Invalid remembered symbol playback frame rate.';
export const INVALID_HIT_POINT = 'Invalid remembered button Hit point.';
export const INVALID_BUTTON_SAMPLE = 'Choose a button display state and finite nonnegative time.';

export interface SymbolCaptureSource {
  definition: SymbolDefinition;
  symbols: readonly SymbolDefinition[];
}

export interface RememberedSymbolCapture {
  /** The evaluated snapshot: its library holds the symbol and its children with remembered motion written out. */
  project: Project;
  definition: SymbolDefinition;
  instance: Shape;
  /** Throws when the capture was disposed or aborted, or the source check fails. */
  active(): void;
  dispose(): void;
}

/**
 * Reads the source, copies the definition and its library, runs the caller's
 * check on them, and evaluates the remembered motion of a one-instance
 * document into a snapshot.
 */
export async function prepareRememberedSymbolCapture(
  read: () => SymbolCaptureSource,
  fps: number,
  options: CaptureOptions = {},
  check?: (definition: SymbolDefinition, library: SymbolDefinition[]) => void,
): Promise<RememberedSymbolCapture> {
  checkStep(options);
  if (!Number.isFinite(fps) || fps < 1 || fps > 120) throw new Error(CAPTURE_FRAME_RATE);
  const source = read();
  const definition = cloneJson(source.definition);
  const library = [...cloneJson(source.symbols.filter((symbol) => symbol.id !== definition.id) as SymbolDefinition[]), definition];
  check?.(definition, library);
  const project = symbolPreviewProject(definition, library, [], fps, 0);
  project.duration = symbolDuration(definition);
  const instance = { ...previewInstance(definition, 0), symbolPlayback: { mode: 'loop' as const, firstFrame: 0 } };
  project.layers[0].keys[0].shapes = [instance];
  const snapshot = await captureRememberedAnimation(project, options);
  checkStep(options);
  const captured = snapshot.symbols?.find((symbol) => symbol.id === definition.id) ?? definition;
  let disposed = false;
  return {
    project: snapshot,
    definition: captured,
    instance,
    active() {
      if (disposed) throw new Error(CAPTURE_DISPOSED);
      checkStep(options);
    },
    dispose() {
      disposed = true;
    },
  };
}

/** The instance at a frame of the snapshot with the given movie frames, as drawable shapes. */
function instanceShapes(capture: RememberedSymbolCapture, fps: number, frame: number, clocks: PresentationClockRecord): Shape[] {
  return frameArtwork(symbolPreviewProject(capture.definition, capture.project.symbols ?? [], [], fps, frame), 0, clocks);
}

export interface RememberedSymbolPlayback {
  /** The shapes of a frame of the range at a movie time. */
  sample(frame: number, seconds: number): Shape[];
  dispose(): void;
}

/** Remembered playback of [first, last]: the snapshot sampled with a movie clock over the range. */
export async function createRememberedSymbolPlayback(
  read: () => SymbolCaptureSource,
  fps: number,
  first: number,
  last: number,
  options: CaptureOptions = {},
): Promise<RememberedSymbolPlayback> {
  const capture = await prepareRememberedSymbolCapture(read, fps, options);
  const clock = createSymbolRangeMovieClock(capture.definition, capture.project.symbols ?? [], fps, first, last);
  return {
    sample(frame, seconds) {
      capture.active();
      return instanceShapes(capture, fps, frame, clock.sample(frame, seconds));
    },
    dispose: () => capture.dispose(),
  };
}

export interface RememberedButtonTest {
  mapping: ButtonStates;
  hitArtwork(): Shape[];
  contains(point: Point): boolean;
  sample(state: ButtonDisplayState, seconds: number): { frame: number; frames: PresentationClockRecord; shapes: Shape[] };
  origins(): PresentationClockRecord;
  dispose(): void;
}

/** The button test over the remembered snapshot: display states sampled on their own movie clocks, a frozen Hit area. */
export async function createRememberedButtonTest(read: () => SymbolCaptureSource, fps: number, options: CaptureOptions = {}): Promise<RememberedButtonTest> {
  const capture = await prepareRememberedSymbolCapture(read, fps, options, (definition, library) => {
    checkButtonStateMapping(definition);
    buttonStatePreviewProjects(definition, library, fps);
  });
  const definition = capture.definition;
  const library = capture.project.symbols ?? [];
  const mapping = checkButtonStateMapping(definition);
  const clock = createButtonStateMovieClock(definition, library, fps, buttonStatePreviewProjects(definition, library, fps));
  const hit = instanceShapes(capture, fps, mapping.hit, {});
  return {
    mapping: { ...mapping },
    hitArtwork() {
      capture.active();
      return cloneJson(hit);
    },
    contains(point) {
      capture.active();
      if (!Number.isFinite(point?.x) || !Number.isFinite(point?.y)) throw new Error(INVALID_HIT_POINT);
      return hit.some((shape) => hitTestShape(shape, point, 0));
    },
    sample(state, seconds) {
      capture.active();
      if (!['up', 'over', 'down'].includes(state) || !Number.isFinite(seconds) || seconds < 0) throw new Error(INVALID_BUTTON_SAMPLE);
      const frame = mapping[state];
      const frames = clock.sample(frame, seconds);
      return { frame, frames, shapes: instanceShapes(capture, fps, frame, frames) };
    },
    origins() {
      capture.active();
      return clock.origins();
    },
    dispose: () => capture.dispose(),
  };
}
