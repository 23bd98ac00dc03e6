// Tween commands of the timeline: the frame range a tween takes at a frame,
// the automatic conversion of a layer's frames into a motion or shape tween,
// and the convert command over the layers of a command as one undo step.
import { contentStamp } from '../base/plainData';
import { reentryGuard } from '../base/reentryGuard';
import { capturePreparedSource, commitPreparedEdit, type PreparedSource } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setStatus, showNotice } from '../document/editorView';
import type { TweenSettings } from '../document/motionRecords';
import type { MotionEasing } from '../document/easing';
import type { Layer, LayerKey, Project } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { convertTimelineTween, defaultTweenRange, exposedKey, openTweenAtFrame, tweenAtFrame, tweenKind, type SymbolMaker } from '../motion/timelineTweens';

export type TweenKind = 'motion' | 'shape';

export interface FrameSpan {
  start: number;
  end: number;
}

/** A tween conversion inside a symbol's own timeline. */
export interface SymbolSession {
  symbolId: string;
}

/**
 * The range a tween takes at `frame`: a selection of at least three frames;
 * else the tween holding the frame or ending at it; else from the key in
 * effect to the next key with artwork (or the frame before a blank one), and
 * without a later key to min(duration − 1, key frame + max(2, round(fps))).
 */
export function tweenRangeAt(project: Project, layerId: string, frame: number, selection?: FrameSpan): FrameSpan {
  return defaultTweenRange(project, layerId, frame, selection);
}

/** The document whose layers a conversion works on: the symbol's timeline in a symbol session. */
function timelineOf(project: Project, session: SymbolSession | undefined): { duration: number; fps: number; layers: Layer[] } {
  if (!session) return project;
  const symbol = project.symbols?.find((entry) => entry.id === session.symbolId);
  if (!symbol) throw new Error('The enclosing scene changed. Reopen the symbol timeline.');
  return { duration: symbol.timeline?.duration ?? 1, fps: project.fps, layers: symbolLayers(symbol) };
}

const converting = reentryGuard('Automatic tween conversion cannot reenter.');

/**
 * The automatic conversion: answers the validated candidate document, or the
 * same project when the range already is a tween of that kind.
 */
export function convertFramesToTween(
  project: Project,
  layerId: string,
  frame: number,
  kind: TweenKind,
  selection: FrameSpan | undefined,
  validate: () => unknown,
  symbolSession?: SymbolSession,
  makeSymbol?: SymbolMaker,
): Project {
  return converting(() => convertOnce(project, layerId, frame, kind, selection, validate, symbolSession, makeSymbol));
}

function convertOnce(
  project: Project,
  layerId: string,
  frame: number,
  kind: TweenKind,
  selection: FrameSpan | undefined,
  validate: () => unknown,
  symbolSession: SymbolSession | undefined,
  makeSymbol: SymbolMaker | undefined,
): Project {
  const timeline = timelineOf(project, symbolSession);
  if (!Number.isSafeInteger(frame) || frame < 0 || frame >= timeline.duration || (kind !== 'motion' && kind !== 'shape')) {
    throw new Error('Choose an original timeline frame and tween type.');
  }
  if (
    selection !== undefined &&
    !(Number.isSafeInteger(selection.start) && Number.isSafeInteger(selection.end) && selection.start >= 0 && selection.start <= selection.end && selection.end < timeline.duration)
  ) {
    throw new Error('Choose a valid timeline selection.');
  }
  const sourceStamp = contentStamp(project);
  const selectionStamp = contentStamp(selection ?? null);
  const admit = () => {
    const answer = validate() as { then?: unknown } | undefined;
    if (typeof answer === 'object' && answer !== null && typeof answer.then === 'function') throw new Error('Tween admission must be synchronous.');
    if (contentStamp(selection ?? null) !== selectionStamp) throw new Error('Original tween source or selection changed.');
    if (contentStamp(project) !== sourceStamp) throw new Error('Original tween snapshot changed.');
  };
  admit();
  const layer = timeline.layers.find((entry) => entry.id === layerId);
  const range = tweenRangeAt({ ...project, duration: timeline.duration, layers: timeline.layers }, layerId, frame, selection);
  if (!layer || !layer.visible || layer.locked) throw new Error('Choose a visible, unlocked layer.');
  const spans = [...(layer.liveMotionSpans ?? []), ...(layer.motionSpans ?? [])];
  const existing = spans.find((span) => span.start === range.start && span.end === range.end);
  const selected = selection !== undefined && selection.end - selection.start >= 2;
  let { start, end } = range;
  let grownDuration: number | undefined;
  if (!existing && !selected) {
    // Without a later key the range keeps the end chosen above; a short shape
    // tween at the end of the timeline grows the timeline to hold it.
    if (kind === 'shape' && end - start < 2 && !layer.keys.some((key) => key.frame > start)) {
      end = start + Math.max(2, Math.round(timeline.fps) - 1);
      if (end >= timeline.duration) grownDuration = end + 1;
    }
  }
  // A new motion tween whose end holds no key with artwork starts at the key in effect.
  if (kind === 'motion' && !existing) {
    const endKey = layer.keys.find((key) => key.frame === end);
    if (!endKey || endKey.shapes.length === 0) start = exposedKey(layer, start)?.frame ?? start;
  }
  if (existing && tweenKind(existing) === kind) {
    const startKey = layer.keys.find((key) => key.frame === existing.start);
    const single = startKey !== undefined && startKey.shapes.length === 1 && startKey.shapes[0].symbolId !== undefined;
    const nodes = existing.correspondence?.nodes;
    const matchedShapes = typeof nodes === 'object' && nodes.shapes === true;
    if (symbolSession || matchedShapes || single) return project;
  }
  const open = openTweenAtFrame(layer, start);
  const settings: TweenSettings = {
    start,
    end,
    kind,
    affine: existing?.options?.affine ?? open?.affine ?? true,
    createEndpoints: kind === 'shape',
    ease: existing?.ease ?? open?.ease ?? 'linear',
  };
  // A motion tween on the scene's timeline moves one symbol instance: the frame's artwork becomes a symbol first.
  if (kind === 'motion' && !symbolSession) settings.symbolize = true;
  let source = project;
  if (grownDuration !== undefined) {
    source = symbolSession
      ? {
          ...project,
          symbols: project.symbols?.map((symbol) =>
            symbol.id === symbolSession.symbolId ? { ...symbol, timeline: { keys: [], ...symbol.timeline, duration: grownDuration! } } : symbol,
          ),
        }
      : { ...project, duration: grownDuration };
  }
  const candidate = convertTimelineTween(source, layerId, settings, admit, symbolSession?.symbolId, makeSymbol);
  const candidateStamp = contentStamp(candidate);
  validateProject(candidate);
  if (contentStamp(candidate) !== candidateStamp) throw new Error('Prepared tween candidate changed.');
  return candidate;
}

// ---------------------------------------------------------------- command

export interface ConvertCommandContext {
  /** The layers of the command: the selected tracks when the clicked layer is one of several, else the current layer. */
  layerIds: readonly string[];
  frame: number;
  selection?: FrameSpan;
  symbolSession?: SymbolSession;
  /** Files the scene's artwork as a symbol, for a motion tween on the scene's timeline. */
  makeSymbol?: SymbolMaker;
  /** A dialog, drawing, transform, playback, preview, range selection or future cell is active. */
  blocked?: boolean;
  /** Called after a conversion: the selection becomes the current layer's shapes at the frame, the tool "select". */
  afterConvert?: (project: Project) => void;
}

let commandRunning = false;

/** "Convert to motion tween" / "Convert to shape tween" over the layers of the command; answers whether it recorded a step. */
export function convertToTweenCommand(store: EditorStore, kind: TweenKind, context: ConvertCommandContext): boolean {
  if (context.blocked) return false;
  if (commandRunning) {
    showNotice(store, new Error('Tween conversion cannot reenter.'));
    return false;
  }
  commandRunning = true;
  try {
    const source = capturePreparedSource(store);
    const several = context.layerIds.length > 1;
    const frame = several && context.selection ? context.selection.start : context.frame;
    let work = source.document;
    for (const layerId of context.layerIds) {
      try {
        work = convertFramesToTween(work, layerId, frame, kind, context.selection, () => undefined, context.symbolSession, context.makeSymbol);
      } catch (error) {
        const name = timelineOf(work, context.symbolSession).layers.find((layer) => layer.id === layerId)?.name;
        const message = error instanceof Error ? error.message : String(error);
        throw new Error(several && name !== undefined ? `${name}: ${message}` : message);
      }
    }
    if (work === source.document) {
      setStatus(store, `Already a ${kind} tween`);
      return false;
    }
    const label = several ? `Convert ${context.layerIds.length} layers to ${kind} tweens` : `Convert to ${kind} tween`;
    const stale = context.symbolSession
      ? 'The enclosing scene changed. Reopen the symbol timeline.'
      : 'The original frame or timeline changed. Try tween conversion again.';
    const committed = commitPreparedEdit(store, source, work, label, stale);
    context.afterConvert?.(committed);
    return true;
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(String(error)));
    return false;
  } finally {
    commandRunning = false;
  }
}

// ------------------------------------------------------- tween settings

/**
 * What the tween settings dialog edits: a tween of a kind at a frame of a
 * layer, or only the easing of an open motion tween. `editing` marks a
 * dialog opened on an existing motion tween ("Edit motion tween easing"),
 * which applies its settings to that tween rather than creating one.
 */
export interface TweenDialogRequest {
  kind: TweenKind;
  easingOnly: boolean;
  editing?: boolean;
  layerId: string;
  frame: number;
  selection?: FrameSpan;
}

/** The dialog's fields; frames are 0-based here and shown 1-based. */
export interface TweenDialogValues {
  start: number;
  end: number;
  ease: MotionEasing;
  affine: boolean;
  createEndpoints: boolean;
}

export const TWEEN_SETTINGS_CHANGED = 'Tween settings changed. Apply the current settings again.';
export const TWEEN_SOURCE_CHANGED = 'The original layer or timeline changed. Reopen tween conversion.';
export const OPEN_TWEEN_CHANGED = 'The original open tween settings changed.';
export const TWEEN_REQUEST_CHANGED = 'Tween conversion settings changed.';
/** The dialog title and undo label of the settings of an existing motion tween. */
export const EDIT_TWEEN_LABEL = 'Edit motion tween easing';

/** The key in effect at frame when it carries an open motion tween and shapes on a visible, unlocked layer. */
export function openTweenKey(project: Project, layerId: string, frame: number): LayerKey | undefined {
  const layer = project.layers.find((entry) => entry.id === layerId);
  if (!layer || !layer.visible || layer.locked) return undefined;
  const key = exposedKey(layer, frame);
  return key?.openMotionTween !== undefined && key.shapes.length > 0 ? key : undefined;
}

/**
 * The dialog's initial fields: the range from `tweenRangeAt` (or the open
 * tween's key), the existing tween's easing and affine option, else the open
 * tween's, else "linear" and off; endpoint keys on for shape tweens.
 */
export function tweenDialogValues(project: Project, request: TweenDialogRequest): TweenDialogValues {
  const layer = project.layers.find((entry) => entry.id === request.layerId);
  if (!layer) throw new Error('Choose an existing layer.');
  const open = openTweenAtFrame(layer, request.frame);
  if (request.easingOnly) {
    const key = openTweenKey(project, request.layerId, request.frame);
    if (!key?.openMotionTween) throw new Error('Choose a visible, unlocked layer.');
    return { start: key.frame, end: key.frame, ease: key.openMotionTween.ease, affine: key.openMotionTween.affine, createEndpoints: false };
  }
  const range = tweenRangeAt(project, request.layerId, request.frame, request.selection);
  const existing = tweenAtFrame(layer, request.frame)?.span;
  return {
    start: range.start,
    end: range.end,
    ease: existing?.ease ?? open?.ease ?? 'linear',
    affine: existing?.options?.affine ?? open?.affine ?? false,
    createEndpoints: request.kind === 'shape',
  };
}

/** The `TweenSettings` a submitted dialog applies. */
export function tweenSettingsOf(request: TweenDialogRequest, values: TweenDialogValues): TweenSettings {
  return {
    start: values.start,
    end: values.end,
    kind: request.kind,
    affine: values.affine,
    createEndpoints: values.createEndpoints,
    ease: values.ease,
  };
}

/**
 * Applies a submitted tween settings dialog as one edit; answers the refusal,
 * or '' when applied (or, in easing-only mode, when nothing changed).
 * `opened` is the source captured when the dialog opened; `fields` reads
 * the dialog's current fields, which must not change during application.
 */
export function applyTweenSettings(
  store: EditorStore,
  opened: PreparedSource,
  request: TweenDialogRequest,
  values: TweenDialogValues,
  fields: () => TweenDialogValues,
): string {
  const stamp = contentStamp(values);
  const state = store.state;
  if (state.document.value !== opened.document || state.revision.value !== opened.revision) return TWEEN_SOURCE_CHANGED;
  try {
    const project = opened.document;
    let candidate: Project;
    let label: string;
    if (request.easingOnly) {
      const key = openTweenKey(project, request.layerId, request.frame);
      const tween = key?.openMotionTween;
      if (!key || !tween || values.start !== key.frame || values.affine !== tween.affine || values.createEndpoints) throw new Error(OPEN_TWEEN_CHANGED);
      if (contentStamp(values.ease) === contentStamp(tween.ease)) return '';
      candidate = {
        ...project,
        layers: project.layers.map((layer) =>
          layer.id !== request.layerId
            ? layer
            : { ...layer, keys: layer.keys.map((entry) => (entry === key ? { ...entry, openMotionTween: { ...tween, ease: values.ease } } : entry)) },
        ),
      };
      label = 'Change open motion tween easing';
    } else {
      const admit = () => {
        if (contentStamp(fields()) !== stamp) throw new Error(TWEEN_SETTINGS_CHANGED);
      };
      const settings = tweenSettingsOf(request, values);
      const settingsStamp = contentStamp([request, settings]);
      candidate = convertTimelineTween(project, request.layerId, settings, admit);
      if (contentStamp([request, settings]) !== settingsStamp) throw new Error(TWEEN_REQUEST_CHANGED);
      const candidateStamp = contentStamp(candidate);
      validateProject(candidate);
      if (contentStamp(candidate) !== candidateStamp) throw new Error('Tween conversion candidate changed.');
      label = request.editing ? EDIT_TWEEN_LABEL : `Convert to ${request.kind} tween`;
    }
    if (contentStamp(fields()) !== stamp) return TWEEN_SETTINGS_CHANGED;
    commitPreparedEdit(store, opened, candidate, label, TWEEN_SOURCE_CHANGED);
    return '';
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

/** The source and initial fields of a tween settings dialog opening now; nothing when the request cannot open. */
export function openTweenSettings(store: EditorStore, request: TweenDialogRequest): { source: PreparedSource; initial: TweenDialogValues } | null {
  try {
    return { source: capturePreparedSource(store), initial: tweenDialogValues(store.state.document.value, request) };
  } catch {
    return null;
  }
}
