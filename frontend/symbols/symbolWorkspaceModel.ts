// The symbol workspace's own state: a private draft of one definition with
// its current frame and layer, a local undo history of 30 steps and 16 MiB,
// and every change (frame artwork, keys, layers, duration) committed through
// one rule that checks the source document and validates the candidate.
import { computed, signal, type ReadonlySignal, type Signal } from '@preact/signals';
import { assertPlainData, cloneJson, contentStamp } from '../base/plainData';
import { utf8Bytes } from '../document/documentValues';
import { DEFAULT_HISTORY_BYTES, History, LOCAL_HISTORY_STEPS } from '../document/undoHistory';
import { keyAtFrame, newId } from '../document/project';
import type { Layer, LayerKey, Project, Shape, SymbolDefinition, SymbolTimelineRecord } from '../document/records';
import { BASE_LAYER_ID, symbolDuration, symbolLayers } from '../document/symbols';
import { refreshChangedSymbolMotion } from '../motion/symbolRememberedMotion';
import { copyFrameBlock, moveTimelineFrames, pasteFrameBlock, type AnimatedFrameBlock } from '../timeline/frameBlocks';
import { clearFrameRange, deleteFrames } from '../timeline/frameRanges';
import { insertKeyframe, removeKeyframes, type KeyframeKind } from '../timeline/keyframes';
import { errorText } from '../document/editPipeline';
import { expandSymbolArtwork, symbolLayerArtworkAt } from '../motion/symbolPlayback';
import { outlineOf, type SymbolLocation } from './symbolEditContext';

export const WORKSPACE_CLOSED = 'Symbol workspace is closed.';
export const SOURCE_CHANGED = 'The original symbol source changed. Cancel and reopen editing.';
export const WORKSPACE_CHANGED = 'Original symbol workspace changed during preparation.';
export const PREPARED_CHANGED = 'Prepared symbol artwork changed.';
export const CHOOSE_EDITABLE_LAYER = 'Choose a visible unlocked symbol layer.';
export const FRAME_REENTRY = 'Symbol frame publication cannot reenter.';
export const FRAME_INPUT_CHANGED = 'Original frame artwork or input changed.';
export const DURATION_RANGE = 'Choose a symbol duration from 1 to 10000 frames.';
export const HISTORY_CHANGED = 'Symbol history changed during preparation.';
export const LAYER_CHANGED = 'The original symbol layer changed. Reopen Layer properties.';
export const SAVE_BEFORE_NESTED = 'Save current symbol edits before opening a nested definition.';
export const SAVE_BEFORE_PARENT = 'Save current symbol edits before returning to its parent.';
export const PUBLICATION_CHANGED = 'Symbol workspace changed before publication.';
export const PLAYBACK_CHANGED = 'The original symbol timeline changed during playback.';
export const REFRESH_FAILED = 'Endpoint edit kept; automatic motion refresh failed: ';
export const PASTE_DESTINATIONS = 'Choose enough destination symbol layers for the copied frame block.';
export const MOVE_DESTINATIONS = 'Choose enough destination symbol layers.';
export const DRAGGED_DRAFT_CHANGED = 'The original symbol timeline changed during dragging.';
export const TIMELINE_TOOLS_CHANGED = 'The shared symbol draft changed. Reopen Timeline tools.';

export const EXPANDED_LIMIT = 'Expanded symbol artwork exceeds the frame limit.';

export const FRAME_LIMIT = 10_000;
const PLAYBACK_ITEM_LIMIT = 100_000;

/** One visible layer's artwork of a preview frame, with its outline colour when the layer shows outlines. */
export interface PlaybackTrack {
  shapes: Shape[];
  outline: string | null;
}

/**
 * The draft's visible layers at a preview frame, expanded (nested movie
 * clips at `movieTicks` on their own clocks), bottom layer first; more than
 * 100,000 items together are refused.
 */
export function playbackTracks(draft: SymbolDefinition, frame: number, symbols: readonly SymbolDefinition[], movieTicks: number): PlaybackTrack[] {
  const library = { symbols: [...symbols.filter((symbol) => symbol.id !== draft.id), draft] };
  const layers = new Map(symbolLayers(draft).map((layer) => [layer.id, layer]));
  let items = 0;
  return symbolLayerArtworkAt(draft, frame, { mode: 'single', firstFrame: frame }).map((track) => {
    const shapes = expandSymbolArtwork(library, track.shapes, track.age, () => movieTicks);
    items += shapes.length;
    if (items > PLAYBACK_ITEM_LIMIT) throw new Error(EXPANDED_LIMIT);
    const layer = layers.get(track.layerId);
    return { shapes, outline: layer ? outlineOf(layer) : null };
  });
}

/** What the editor shell lends the workspace (the session's callbacks). */
export interface WorkspaceHost {
  /** The live document and the editor's revision counter. */
  readSource(): { document: Project; revision: number };
  /** Throws when the document with this definition written in is invalid. */
  validate(definition: SymbolDefinition): void;
  /** Applies the definition through the session's road; null or the message. */
  apply(definition: SymbolDefinition, guard: () => void): string | null;
  /** The stage check of an in-place session; null when it holds. */
  stageCheck?(): string | null;
  navigate?(instanceId: string, location: SymbolLocation): string | null;
  returnTo?(): string | null;
  cancel(): void;
  /** Automatic refresh of remembered endpoints is on. */
  refreshAll?(): boolean;
}

/** The workspace state the symbol timeline editor was opened on. */
export interface TimelineToolsMark {
  draft: SymbolDefinition;
  frame: number;
  layer: string;
  epoch: number;
}

/** The grid selection: tracks and an inclusive frame range. */
export interface FrameSelection {
  tracks: readonly string[];
  start: number;
  end: number;
}

/** One local undo step: the draft with the frame and layer it was edited at. */
export interface WorkspaceStep {
  draft: SymbolDefinition;
  frame: number;
  layer: string;
  bytes: number;
}

function stepOf(draft: SymbolDefinition, frame: number, layer: string): WorkspaceStep {
  const copy = cloneJson(draft);
  return { draft: copy, frame, layer, bytes: utf8Bytes(JSON.stringify({ draft: copy, frame, layer })) };
}

const sameText = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** The definition's layers as a project on which the timeline operations run. */
export function timelineProject(source: Project, draft: SymbolDefinition): Project {
  const project: Project = {
    ...source,
    layers: cloneJson(symbolLayers(draft)),
    duration: symbolDuration(draft),
    symbols: [...(source.symbols ?? []).filter((symbol) => symbol.id !== draft.id), cloneJson(draft)],
  };
  delete project.scenes;
  delete project.folders;
  if (draft.timeline?.layerMasks) project.layerMasks = cloneJson(draft.timeline.layerMasks);
  else delete project.layerMasks;
  return project;
}

/** Folds a timeline project's layers and duration back into the definition. */
export function definitionFromTimeline(draft: SymbolDefinition, project: Pick<Project, 'layers' | 'duration'>): SymbolDefinition {
  const [base, ...others] = cloneJson(project.layers);
  const out: SymbolDefinition = { ...cloneJson(draft), shapes: base.keys.find((key) => key.frame === 0)?.shapes ?? [] };
  const first = base.keys.find((key) => key.frame === 0);
  if (first?.openMotionTween) out.openMotionTween = first.openMotionTween;
  else delete out.openMotionTween;
  const later = base.keys.filter((key) => key.frame !== 0);
  const needsTimeline = draft.timeline !== undefined || project.duration > 1 || others.length > 0 || later.length > 0 || (base.motionSpans?.length ?? 0) > 0;
  if (!needsTimeline) {
    delete out.timeline;
    return out;
  }
  const timeline: SymbolTimelineRecord = { ...(draft.timeline ? cloneJson(draft.timeline) : {}), duration: project.duration, keys: later };
  if (others.length > 0) timeline.layers = others;
  else delete timeline.layers;
  if ((base.motionSpans?.length ?? 0) > 0) timeline.motionSpans = base.motionSpans;
  else delete timeline.motionSpans;
  out.timeline = timeline;
  return out;
}

/** The definition with the artwork written at a layer and frame (a key replaced or inserted, keys in frame order). */
export function writeFrameArtwork(definition: SymbolDefinition, layerId: string, frame: number, artwork: readonly Shape[]): SymbolDefinition {
  const layer = symbolLayers(definition).find((candidate) => candidate.id === layerId);
  if (!layer || !layer.visible || layer.locked) throw new Error(CHOOSE_EDITABLE_LAYER);
  const next = cloneJson(definition);
  const shapes = cloneJson(artwork as Shape[]);
  if (layerId === BASE_LAYER_ID && frame === 0) {
    next.shapes = shapes;
    return next;
  }
  next.timeline ??= { duration: Math.max(1, frame + 1), keys: [] };
  const put = (keys: LayerKey[]) => {
    const index = keys.findIndex((key) => key.frame === frame);
    if (index >= 0) keys[index] = { ...keys[index], shapes };
    else keys.push({ frame, shapes });
    keys.sort((a, b) => a.frame - b.frame);
  };
  if (layerId === BASE_LAYER_ID) put(next.timeline.keys);
  else put(next.timeline.layers!.find((candidate) => candidate.id === layerId)!.keys);
  return next;
}

/** Plain key form: the frame lies after a tween that ends at the key in force, and that key opens no tween. */
function keyframeForm(layer: Layer, frame: number): KeyframeKind {
  const key = keyAtFrame(layer, frame);
  const ended = (layer.motionSpans ?? []).some((span) => span.end === key.frame) || (layer.liveMotionSpans ?? []).some((span) => span.end === key.frame);
  return ended && frame > key.frame && key.openMotionTween === undefined ? 'plain' : 'key';
}

export class SymbolWorkspaceModel {
  readonly draft: Signal<SymbolDefinition>;
  readonly frame: Signal<number>;
  readonly layer = signal(BASE_LAYER_ID);
  readonly epoch = signal(0);
  /** The local undo history of the draft. */
  readonly steps: History<WorkspaceStep>;
  readonly past: ReadonlySignal<readonly WorkspaceStep[]>;
  readonly future: ReadonlySignal<readonly WorkspaceStep[]>;
  readonly message = signal('');
  readonly closed = signal(false);
  readonly selection = signal<FrameSelection>({ tracks: [BASE_LAYER_ID], start: 0, end: 0 });
  clipboard: AnimatedFrameBlock | null = null;
  private anchor = { layer: BASE_LAYER_ID, frame: 0 };
  private readonly given: string;
  private readonly source: { document: Project; revision: number; stamp: string };
  private publishing = false;
  private poisoned = false;

  constructor(
    readonly host: WorkspaceHost,
    definition: SymbolDefinition,
    initialFrame = 0,
    historyBytes = DEFAULT_HISTORY_BYTES,
  ) {
    const steps = new History<WorkspaceStep>(historyBytes, LOCAL_HISTORY_STEPS);
    this.steps = steps;
    this.past = computed(() => steps.past);
    this.future = computed(() => steps.future);
    this.draft = signal(cloneJson(definition));
    this.given = JSON.stringify(definition);
    this.frame = signal(initialFrame);
    this.anchor = { layer: BASE_LAYER_ID, frame: initialFrame };
    this.selection.value = { tracks: [BASE_LAYER_ID], start: initialFrame, end: initialFrame };
    const { document, revision } = host.readSource();
    this.source = { document, revision, stamp: contentStamp(document) };
  }

  get dirty(): boolean {
    return JSON.stringify(this.draft.value) !== this.given;
  }

  /** The workspace is open, the stage still holds, and the document is the one it opened on. */
  sourceCheck(): void {
    if (this.closed.peek()) throw new Error(WORKSPACE_CLOSED);
    const stage = this.host.stageCheck?.() ?? null;
    if (stage !== null) throw new Error(stage);
    const { document, revision } = this.host.readSource();
    if (document !== this.source.document || revision !== this.source.revision || contentStamp(document) !== this.source.stamp) {
      throw new Error(SOURCE_CHANGED);
    }
  }

  /** The one road of every draft change; throws its refusal. */
  commit(candidate: SymbolDefinition): void {
    this.sourceCheck();
    assertPlainData(candidate);
    const stamp = contentStamp(candidate);
    this.host.validate(cloneJson(candidate));
    this.sourceCheck();
    const draft = this.draft.peek();
    const revision = this.steps.revision;
    const frame = this.frame.peek();
    const layer = this.layer.peek();
    if (sameText(candidate, draft)) return;
    const record = this.steps.preparePush(stepOf(draft, frame, layer));
    if (this.draft.peek() !== draft || this.steps.revision !== revision || this.frame.peek() !== frame || this.layer.peek() !== layer) {
      throw new Error(WORKSPACE_CHANGED);
    }
    if (contentStamp(candidate) !== stamp) throw new Error(PREPARED_CHANGED);
    record();
    this.draft.value = cloneJson(candidate);
    this.epoch.value += 1;
  }

  /** Runs a change and shows its refusal; answers whether it held. */
  attempt(change: () => void): boolean {
    try {
      change();
      this.message.value = '';
      return true;
    } catch (error) {
      this.message.value = error instanceof Error ? error.message : String(error);
      return false;
    }
  }

  /** The embedded artwork editor's validation: the artwork written at the current frame into a copy. */
  validateFrameArtwork(artwork: readonly Shape[]): void {
    this.sourceCheck();
    this.host.validate(writeFrameArtwork(this.draft.peek(), this.layer.peek(), this.frame.peek(), artwork));
  }

  /** The embedded artwork editor's apply: the artwork becomes the current key's; answers null or the message. */
  applyFrameArtwork(artwork: readonly Shape[]): string | null {
    if (this.publishing) {
      this.poisoned = true;
      return FRAME_REENTRY;
    }
    this.publishing = true;
    this.poisoned = false;
    try {
      this.sourceCheck();
      const frame = this.frame.peek();
      const layer = this.layer.peek();
      const draft = this.draft.peek();
      const stamps = [contentStamp(artwork), contentStamp(draft)];
      const candidate = writeFrameArtwork(draft, layer, frame, artwork);
      let refreshed = candidate;
      let note = '';
      try {
        const library = this.host.readSource().document.symbols ?? [];
        refreshed = refreshChangedSymbolMotion(draft, candidate, library, !(this.host.refreshAll?.() ?? false));
      } catch (error) {
        note = `${REFRESH_FAILED}${errorText(error)}`;
      }
      if (
        this.poisoned ||
        this.frame.peek() !== frame ||
        this.layer.peek() !== layer ||
        this.draft.peek() !== draft ||
        contentStamp(artwork) !== stamps[0] ||
        contentStamp(draft) !== stamps[1]
      ) {
        throw new Error(FRAME_INPUT_CHANGED);
      }
      this.commit(refreshed);
      this.message.value = note;
      return null;
    } catch (error) {
      const text = error instanceof Error ? error.message : String(error);
      this.message.value = text;
      return text;
    } finally {
      this.publishing = false;
    }
  }

  /**
   * Moves the current frame and layer; the embedded editor's flush answer
   * blocks the move. The selection becomes the cell, or with `extend` the
   * range from the last plain move to it across the tracks between.
   */
  moveTo(frame: number, layer: string, flush?: () => string | null, extend = false): boolean {
    if (!Number.isInteger(frame) || frame < 0 || frame >= FRAME_LIMIT) return false;
    const layers = symbolLayers(this.draft.peek()).map((candidate) => candidate.id);
    if (!layers.includes(layer)) return false;
    const answer = flush?.() ?? null;
    if (answer !== null) {
      this.message.value = answer;
      return false;
    }
    if (extend) {
      const from = layers.indexOf(this.anchor.layer);
      const to = layers.indexOf(layer);
      const tracks = from < 0 ? [layer] : layers.slice(Math.min(from, to), Math.max(from, to) + 1);
      this.selectRange(tracks, this.anchor.frame, frame);
    } else {
      this.anchor = { layer, frame };
      this.selectRange([layer], frame, frame);
    }
    this.frame.value = frame;
    this.layer.value = layer;
    this.epoch.value += 1;
    this.message.value = '';
    return true;
  }

  /** "Frames": the duration from 1 to 10000; the current frame is clamped below it. */
  setDuration(value: number): boolean {
    return this.attempt(() => {
      if (!Number.isInteger(value) || value < 1 || value > FRAME_LIMIT) throw new Error(DURATION_RANGE);
      const next = cloneJson(this.draft.peek());
      next.timeline ??= { duration: value, keys: [] };
      next.timeline.duration = value;
      this.commit(next);
      if (this.frame.peek() >= value) {
        this.frame.value = value - 1;
        this.epoch.value += 1;
      }
    });
  }

  private timelineEdit(edit: (project: Project) => Project): void {
    const project = timelineProject(this.host.readSource().document, this.draft.peek());
    this.commit(definitionFromTimeline(this.draft.peek(), edit(project)));
  }

  /** "Insert frame", "Insert keyframe" (plain or key form), "Insert blank keyframe", "Remove motion tween", "Remove shape tween". */
  insertFrame(kind: 'frame' | 'keyframe' | 'blank' | 'remove-motion' | 'remove-shape'): boolean {
    return this.attempt(() =>
      this.timelineEdit((project) => {
        const layer = project.layers.find((candidate) => candidate.id === this.layer.peek())!;
        const form: KeyframeKind = kind === 'keyframe' ? keyframeForm(layer, this.frame.peek()) : kind;
        if (this.frame.peek() >= project.duration) project = { ...project, duration: this.frame.peek() + 1 };
        return insertKeyframe(project, layer.id, this.frame.peek(), form, undefined, { symbolId: this.draft.peek().id });
      }),
    );
  }

  /** "Remove keyframes" on the selected tracks and range. */
  removeKeys(): boolean {
    return this.attempt(() => {
      const { tracks, start, end } = this.range();
      this.timelineEdit((project) => removeKeyframes(project, tracks, start, Math.min(end, project.duration - 1), { symbolId: this.draft.peek().id }));
    });
  }

  /** Selects tracks and a frame range (Shift extends from the current cell). */
  selectRange(tracks: readonly string[], start: number, end: number): void {
    this.selection.value = { tracks: [...tracks], start: Math.min(start, end), end: Math.max(start, end) };
  }

  /** The selection, or the current cell when nothing wider is selected. */
  private range(): FrameSelection {
    const selection = this.selection.peek();
    const layers = symbolLayers(this.draft.peek()).map((layer) => layer.id);
    const tracks = selection.tracks.filter((id) => layers.includes(id));
    return tracks.length > 0 ? { ...selection, tracks } : { tracks: [this.layer.peek()], start: this.frame.peek(), end: this.frame.peek() };
  }

  /** "Copy frames" and "Cut frames": the selected block goes to the workspace's frame clipboard. */
  copyFrames(cut: boolean): boolean {
    return this.attempt(() => {
      const { tracks, start, end } = this.range();
      const project = timelineProject(this.host.readSource().document, this.draft.peek());
      const copied = copyFrameBlock(project, tracks, start, Math.min(end, project.duration - 1), cut);
      if (cut) this.commit(definitionFromTimeline(this.draft.peek(), copied.project));
      this.clipboard = copied.clipboard;
    });
  }

  /** "Paste frames" at the current frame on as many layers, downward from the current one, as the block has tracks. */
  pasteFrames(): boolean {
    return this.attempt(() => {
      const block = this.clipboard;
      if (!block) throw new Error('Copy or cut an animated frame block first.');
      const layers = symbolLayers(this.draft.peek());
      const index = layers.findIndex((layer) => layer.id === this.layer.peek());
      const targets = layers.slice(0, index + 1).reverse().slice(0, block.tracks.length).map((layer) => layer.id);
      if (targets.length < block.tracks.length) throw new Error(PASTE_DESTINATIONS);
      const frame = this.frame.peek();
      this.timelineEdit((project) => {
        const grown = frame >= project.duration ? { ...project, duration: frame + 1 } : project;
        return pasteFrameBlock(grown, frame, targets, block);
      });
    });
  }

  /** "Clear frames": the selected range becomes empty. */
  clearFrames(): boolean {
    return this.attempt(() => {
      const { tracks, start, end } = this.range();
      this.timelineEdit((project) => clearFrameRange(project, tracks, start, Math.min(end, project.duration - 1)));
    });
  }

  /** "Delete frames": the range goes and later frames move up; the selection collapses to its start. */
  deleteFrames(): boolean {
    return this.attempt(() => {
      const { tracks, start, end } = this.range();
      this.timelineEdit((project) => deleteFrames(project, tracks, start, Math.min(end, project.duration - 1), { symbolId: this.draft.peek().id }));
      this.selection.value = { tracks, start, end: start };
      const duration = symbolDuration(this.draft.peek());
      if (this.frame.peek() >= duration) this.frame.value = duration - 1;
    });
  }

  /**
   * Moves (or with `copy` copies) the selected block so that its first
   * frame lands on `frame` and its top track on `layerId`, keeping the block
   * inside frames 0 to 9999; `draft` is the draft the drag started on.
   */
  moveBlock(frame: number, layerId: string, copy: boolean, draft: SymbolDefinition): boolean {
    return this.attempt(() => {
      if (this.draft.peek() !== draft) throw new Error(DRAGGED_DRAFT_CHANGED);
      const { tracks, start, end } = this.range();
      const layers = symbolLayers(draft).map((layer) => layer.id);
      const ordered = [...tracks].sort((a, b) => layers.indexOf(b) - layers.indexOf(a));
      const top = layers.indexOf(layerId);
      const targets = ordered.map((_, index) => layers[top - index]);
      if (top < 0 || targets.some((id) => id === undefined)) throw new Error(MOVE_DESTINATIONS);
      const length = end - start;
      const destination = Math.max(0, Math.min(FRAME_LIMIT - 1 - length, frame));
      this.timelineEdit((project) => {
        const grown = destination + length >= project.duration ? { ...project, duration: destination + length + 1 } : project;
        const last = Math.min(end, grown.duration - 1);
        return moveTimelineFrames(grown, ordered.map((sourceId, index) => ({ sourceId, targetId: targets[index] })), start, last, destination, undefined, copy);
      });
      this.selectRange(targets, destination, destination + length);
    });
  }

  /** "Add symbol layer": a new visible, unlocked layer with one empty key, selected. */
  addLayer(): boolean {
    return this.attempt(() => {
      const next = cloneJson(this.draft.peek());
      next.timeline ??= { duration: 1, keys: [] };
      const layers = (next.timeline.layers ??= []);
      const id = newId();
      layers.push({ id, name: `Layer ${layers.length + 2}`, visible: true, locked: false, keys: [{ frame: 0, shapes: [] }] });
      this.commit(next);
      this.layer.value = id;
      this.epoch.value += 1;
    });
  }

  /** "Delete layer": not "@base", not a locked current layer; "@base" becomes current. */
  deleteLayer(layerId: string): boolean {
    return this.attempt(() => {
      const next = cloneJson(this.draft.peek());
      const layers = next.timeline?.layers ?? [];
      const layer = layers.find((candidate) => candidate.id === layerId);
      if (layerId === BASE_LAYER_ID || !layer || layer.locked) throw new Error(CHOOSE_EDITABLE_LAYER);
      next.timeline!.layers = layers.filter((candidate) => candidate !== layer);
      if (next.timeline!.layers.length === 0) delete next.timeline!.layers;
      this.commit(next);
      this.layer.value = BASE_LAYER_ID;
      this.epoch.value += 1;
    });
  }

  /** Moves a layer row above or below another; "@base" as target means the front of the list. */
  moveLayer(layerId: string, targetId: string, above: boolean): boolean {
    return this.attempt(() => {
      if (layerId === BASE_LAYER_ID) throw new Error(CHOOSE_EDITABLE_LAYER);
      const next = cloneJson(this.draft.peek());
      const layers = next.timeline?.layers ?? [];
      const moved = layers.find((candidate) => candidate.id === layerId);
      if (!moved) throw new Error(CHOOSE_EDITABLE_LAYER);
      const rest = layers.filter((candidate) => candidate !== moved);
      const at = targetId === BASE_LAYER_ID ? 0 : rest.findIndex((candidate) => candidate.id === targetId) + (above ? 1 : 0);
      rest.splice(Math.max(0, at), 0, moved);
      next.timeline!.layers = rest;
      this.commit(next);
    });
  }

  /** Sets a layer's name, visibility, lock and outline; "@base" through `baseLayer`. */
  setLayerFields(layerId: string, fields: Partial<Pick<Layer, 'name' | 'visible' | 'locked' | 'outline' | 'outlineColor'>>, epoch?: number): boolean {
    return this.attempt(() => {
      if (epoch !== undefined && epoch !== this.epoch.peek()) throw new Error(LAYER_CHANGED);
      const next = cloneJson(this.draft.peek());
      if (layerId === BASE_LAYER_ID) {
        const current = symbolLayers(next)[0];
        const base = { name: current.name, visible: current.visible, locked: current.locked, ...next.baseLayer };
        next.baseLayer = { ...base, ...fields };
      } else {
        const layer = next.timeline?.layers?.find((candidate) => candidate.id === layerId);
        if (!layer) throw new Error(LAYER_CHANGED);
        Object.assign(layer, fields);
      }
      this.commit(next);
    });
  }

  private restore(redo: boolean, flush?: () => string | null): boolean {
    return this.attempt(() => {
      const answer = flush?.() ?? null;
      if (answer !== null) throw new Error(answer);
      this.sourceCheck();
      const revision = this.steps.revision;
      const step = this.steps.newest(redo);
      if (!step) return;
      this.host.validate(cloneJson(step.draft));
      if (this.steps.revision !== revision) throw new Error(HISTORY_CHANGED);
      this.steps.prepareRestore(redo, () => stepOf(this.draft.peek(), this.frame.peek(), this.layer.peek()))!.apply();
      this.draft.value = cloneJson(step.draft);
      this.frame.value = step.frame;
      this.layer.value = symbolLayers(step.draft).some((layer) => layer.id === step.layer) ? step.layer : BASE_LAYER_ID;
      this.epoch.value += 1;
    });
  }

  undo(flush?: () => string | null): boolean {
    return this.restore(false, flush);
  }

  redo(flush?: () => string | null): boolean {
    return this.restore(true, flush);
  }

  /** "Save and return to scene": the session's apply with a copy of the draft and a guard on draft, frame and layer. */
  publish(flush?: () => string | null): string | null {
    const failure = (text: string) => ((this.message.value = text), text);
    const answer = flush?.() ?? null;
    if (answer !== null) return failure(answer);
    try {
      this.sourceCheck();
    } catch (error) {
      return failure((error as Error).message);
    }
    const draft = this.draft.peek();
    const frame = this.frame.peek();
    const layer = this.layer.peek();
    const result = this.host.apply(cloneJson(draft), () => {
      if (this.draft.peek() !== draft || this.frame.peek() !== frame || this.layer.peek() !== layer) throw new Error(PUBLICATION_CHANGED);
    });
    if (result !== null) return failure(result);
    this.close();
    return null;
  }

  /** Opens a nested instance at the current layer and frame; needs a clean draft. */
  openNested(instanceId: string): string | null {
    if (this.dirty) return (this.message.value = SAVE_BEFORE_NESTED);
    const answer = this.host.navigate?.(instanceId, { layerId: this.layer.peek(), frame: this.frame.peek() }) ?? null;
    this.message.value = answer ?? '';
    return answer;
  }

  returnToParent(): string | null {
    if (this.dirty) return (this.message.value = SAVE_BEFORE_PARENT);
    const answer = this.host.returnTo?.() ?? null;
    this.message.value = answer ?? '';
    return answer;
  }

  cancel(): void {
    this.close();
    this.host.cancel();
  }

  /** After closing, every pending callback fails with "Symbol workspace is closed.". */
  close(): void {
    this.closed.value = true;
  }

  /** What "Timeline tools…" opened on: the draft, frame, layer and epoch. */
  timelineToolsMark(): TimelineToolsMark {
    return { draft: this.draft.peek(), frame: this.frame.peek(), layer: this.layer.peek(), epoch: this.epoch.peek() };
  }

  /** Throws when the workspace moved on since Timeline tools opened. */
  checkTimelineTools(mark: TimelineToolsMark): void {
    if (this.draft.peek() !== mark.draft || this.frame.peek() !== mark.frame || this.layer.peek() !== mark.layer || this.epoch.peek() !== mark.epoch) {
      throw new Error(TIMELINE_TOOLS_CHANGED);
    }
  }

  /** The symbol timeline editor's apply: its definition becomes a new draft (one workspace step) and the frame is clamped. */
  applyTimelineTools(mark: TimelineToolsMark, definition: SymbolDefinition): string | null {
    try {
      this.checkTimelineTools(mark);
      this.commit(definition);
    } catch (error) {
      return error instanceof Error ? error.message : String(error);
    }
    this.frame.value = Math.min(this.frame.peek(), symbolDuration(this.draft.peek()) - 1);
    this.message.value = '';
    return null;
  }

  /** Checks made on every frame of preview playback; throws when the source or the draft changed. */
  playbackCheck(draft: SymbolDefinition): void {
    try {
      this.sourceCheck();
    } catch {
      throw new Error(PLAYBACK_CHANGED);
    }
    if (this.draft.peek() !== draft) throw new Error(PLAYBACK_CHANGED);
  }

  /** The current key's artwork of the current layer; none past the duration or on a hidden layer. */
  frameArtwork(): Shape[] {
    const draft = this.draft.value;
    const layer = symbolLayers(draft).find((candidate) => candidate.id === this.layer.value);
    if (!layer || !layer.visible || this.frame.value >= symbolDuration(draft)) return [];
    const key = keyAtFrame(layer, this.frame.value);
    return key.frame <= this.frame.value ? key.shapes : [];
  }

  /** The current frame's artwork is read-only: past the duration, or on a hidden or locked layer. */
  readOnly(): boolean {
    const draft = this.draft.value;
    const layer = symbolLayers(draft).find((candidate) => candidate.id === this.layer.value);
    return !layer || !layer.visible || layer.locked || this.frame.value >= symbolDuration(draft);
  }
}
