// The symbol timeline editor's draft: a private copy of one definition seen as
// a stack of layers ("@base" first), converted to a temporary project so the
// root timeline's operations run on it, edited only through `editSymbolDraft`
// with a local undo history of 30 snapshots and 16 MiB.
import { computed, signal, type ReadonlySignal } from '@preact/signals';
import { cloneJson } from '../base/plainData';
import { utf8Bytes } from '../document/documentValues';
import { keyAtFrame, newId } from '../document/project';
import type { ButtonStates, Layer, LayerKey, Project, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID, symbolDuration, symbolLayers } from '../document/symbols';
import { DEFAULT_HISTORY_BYTES, History, LOCAL_HISTORY_STEPS } from '../document/undoHistory';
import { refreshChangedSymbolMotion, symbolArtworkCount } from '../motion/symbolRememberedMotion';
import { distributeToLayers } from '../timeline/distributeLayers';
import { exposureEnd } from '../timeline/frameExposure';
import { duplicateLayer } from '../timeline/layerOperations';
import type { FrameRangeClip } from '../timeline/frameClips';
import {
  applySymbolRangeOperation,
  copySymbolRange,
  cutSymbolRange,
  insertSymbolTracks,
  retimeSymbolRange,
  transferSymbolRange,
  type SymbolRangeOperation,
  type SymbolTrackClip,
} from './symbolFrameRanges';
import {
  EDITABLE_LAYER,
  SYMBOL_FRAME_LIMIT,
  SYMBOL_ARTWORK_LIMIT,
  toSymbolTimelineProject,
  projectToSymbolDefinition,
  requireEditableSymbolLayer,
  cloneKeysWithFreshIds,
} from './symbolTimelineProject';

export const FRAME_INSIDE = 'Choose a frame within the symbol timeline.';
export const DESTINATION_RANGE = 'Destination must be frame 2 through 10000.';
export const DESTINATION_KEYED = 'Destination already contains a keyframe.';
export const ONLY_NONINITIAL = 'Only a noninitial keyframe can be moved.';
export const LAYER_NAME = 'Enter a layer name up to 80 characters.';
export const ADDITIONAL_LAYER = 'Choose an unlocked additional layer.';
export const SYMBOL_LAYER_LIMIT = 'Symbol layer limit reached.';
export const DUPLICATION_BUDGET = 'Duplication would exceed the project symbol artwork budget.';
export const REFRESH_FAILED = 'Endpoint edit kept; automatic motion refresh failed: ';

export const ADDITIONAL_LAYER_LIMIT = 127;

type ButtonState = keyof ButtonStates;

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Button state frames for a duration: up 0, over 1, down 2, hit 3, each at most the last frame. */
export function defaultButtonStates(duration: number): ButtonStates {
  const last = duration - 1;
  return { up: 0, over: Math.min(1, last), down: Math.min(2, last), hit: Math.min(3, last) };
}

/** The frames [from, through] (0-based) of the exposure held at a frame: its key up to the frame before the next key. */
export function heldExposure(layer: Layer, frame: number, duration: number): [number, number] {
  const key = keyAtFrame(layer, frame);
  return [key.frame, exposureEnd(layer, layer.keys.indexOf(key), duration)];
}

export interface SymbolTimelineView {
  frame: number;
  layer: string;
  /** The 1-based frame range From and Through. */
  from: number;
  through: number;
  tracks: string[];
  spanDestinations: Record<string, string>;
}

interface Snapshot {
  draft: SymbolDefinition;
  view: SymbolTimelineView;
  bytes: number;
}

/** What the opener lends the editor. */
export interface SymbolTimelineOpener {
  /** The library the definition lives in (the draft replaces its stored copy). */
  symbols(): readonly SymbolDefinition[];
  assets(): Project['assets'];
  /** Throws when the whole project with this definition in place is invalid. */
  validate(definition: SymbolDefinition): void;
}

export interface SymbolTimelineStart {
  initialScriptFrame?: number;
  locationFrame?: number;
  contextFrame?: number;
  locationLayer?: string;
}

/** The draft, its editing state and the local history of the symbol timeline editor. */
export class SymbolTimelineDraft {
  readonly draft;
  readonly view;
  /** The local undo history of the draft and its view. */
  readonly steps: History<Snapshot>;
  readonly undoList: ReadonlySignal<readonly Snapshot[]>;
  readonly redoList: ReadonlySignal<readonly Snapshot[]>;
  readonly status = signal('');
  /** "Automatically refresh remembered symbol endpoints this session": off each time the editor opens. */
  refreshAll = false;
  /** The single-track clipboard, the multi-track clipboard with its destinations, and which was copied last. */
  frameClip: FrameRangeClip | undefined;
  trackClip: SymbolTrackClip | undefined;
  trackDestinations: string[] = [];
  lastCopy: 'single' | 'tracks' | undefined;
  /** Called first on every edit, undo and redo: ends gestures and stops the preview. */
  onEdit: () => void = () => {};

  constructor(
    readonly opener: SymbolTimelineOpener,
    definition: SymbolDefinition,
    start: SymbolTimelineStart = {},
    historyBytes = DEFAULT_HISTORY_BYTES,
  ) {
    const steps = new History<Snapshot>(historyBytes, LOCAL_HISTORY_STEPS);
    this.steps = steps;
    this.undoList = computed(() => steps.past);
    this.redoList = computed(() => steps.future);
    this.draft = signal(cloneJson(definition));
    const layers = symbolLayers(definition);
    const layer = start.locationLayer !== undefined && layers.some((entry) => entry.id === start.locationLayer) ? start.locationLayer : BASE_LAYER_ID;
    const frame = start.initialScriptFrame ?? start.locationFrame ?? start.contextFrame ?? 0;
    this.view = signal<SymbolTimelineView>({ frame, layer, from: 1, through: 1, tracks: [], spanDestinations: {} });
  }

  get duration(): number {
    return symbolDuration(this.draft.value);
  }

  get layers(): Layer[] {
    return symbolLayers(this.draft.value);
  }

  project(definition = this.draft.value): Project {
    return toSymbolTimelineProject(definition, this.opener.symbols(), this.opener.assets());
  }

  private snapshot(): Snapshot {
    const draft = cloneJson(this.draft.value);
    const view = cloneJson(this.view.value);
    return { draft, view, bytes: utf8Bytes(JSON.stringify({ draft, view })) };
  }

  /**
   * Runs one edit on the draft: refreshes remembered motion whose endpoints changed, validates, clamps the view and
   * records an undo step. Answers false after rolling everything back and showing the failure.
   */
  editSymbolDraft(mutation: (draft: SymbolDefinition) => SymbolDefinition | void, refresh = true): boolean {
    this.onEdit();
    const before = this.snapshot();
    let message = '';
    try {
      const working = cloneJson(this.draft.value);
      let next = mutation(working) ?? working;
      if (refresh) {
        try {
          next = refreshChangedSymbolMotion(before.draft, next, this.opener.symbols(), !this.refreshAll);
        } catch (error) {
          message = REFRESH_FAILED + failureText(error);
        }
      }
      this.opener.validate(next);
      this.draft.value = next;
      this.clampView();
    } catch (error) {
      this.draft.value = before.draft;
      this.view.value = before.view;
      this.status.value = failureText(error);
      return false;
    }
    if (JSON.stringify(this.draft.value) !== JSON.stringify(before.draft)) {
      this.steps.push(before);
    }
    this.status.value = message;
    return true;
  }

  private clampView(): void {
    const d = this.duration;
    const view = this.view.value;
    const frame = Math.min(view.frame, d - 1);
    const from = Math.min(Math.max(view.from, 1), d);
    const through = Math.min(Math.max(view.through, from), d);
    const layer = this.layers.some((entry) => entry.id === view.layer) ? view.layer : BASE_LAYER_ID;
    const tracks = view.tracks.filter((id) => this.layers.some((entry) => entry.id === id));
    this.view.value = { ...view, frame, from, through, layer, tracks };
  }

  setView(fields: Partial<SymbolTimelineView>): void {
    this.view.value = { ...this.view.value, ...fields };
  }

  get canUndo(): boolean {
    return this.undoList.value.length > 0;
  }

  get canRedo(): boolean {
    return this.redoList.value.length > 0;
  }

  undo(): boolean {
    return this.restore(false);
  }

  redo(): boolean {
    return this.restore(true);
  }

  private restore(redo: boolean): boolean {
    if (!this.steps.newest(redo)) return false;
    this.onEdit();
    const snapshot = this.steps.restoreStep(redo, () => this.snapshot())!;
    this.draft.value = cloneJson(snapshot.draft);
    this.view.value = cloneJson(snapshot.view);
    this.status.value = '';
    return true;
  }

  // Keys

  /** A key at the current frame on the active layer holding the exposure there, or nothing for a blank key. */
  insertSymbolKeyframe(blank = false): boolean {
    const { frame, layer } = this.view.value;
    return this.editSymbolDraft((draft) => {
      const source = requireEditableSymbolLayer(draft, layer);
      const shapes = blank ? [] : cloneJson(keyAtFrame(source, frame).shapes);
      return writeKey(draft, layer, { frame, shapes });
    });
  }

  removeSymbolKeyframe(): boolean {
    const { frame, layer } = this.view.value;
    return this.editSymbolDraft((draft) => {
      requireEditableSymbolLayer(draft, layer);
      if (frame === 0) return;
      return editLayerKeys(draft, layer, (keys) => keys.filter((key) => key.frame !== frame));
    });
  }

  copyOrMoveSymbolKey(sourceFrame: number, destination: number, move: boolean, sourceLayer: string, destinationLayer: string): boolean {
    return this.editSymbolDraft((draft) => {
      if (!Number.isInteger(sourceFrame) || sourceFrame < 0 || sourceFrame >= symbolDuration(draft)) throw new Error(FRAME_INSIDE);
      if (!Number.isInteger(destination) || destination < 1 || destination > SYMBOL_FRAME_LIMIT - 1) throw new Error(DESTINATION_RANGE);
      const from = requireEditableSymbolLayer(draft, sourceLayer);
      const to = requireEditableSymbolLayer(draft, destinationLayer);
      if ((sourceLayer === destinationLayer && sourceFrame === destination) || to.keys.some((key) => key.frame === destination)) {
        throw new Error(DESTINATION_KEYED);
      }
      if (move && (sourceFrame === 0 || !from.keys.some((key) => key.frame === sourceFrame))) throw new Error(ONLY_NONINITIAL);
      const held = cloneJson(keyAtFrame(from, sourceFrame));
      const key: LayerKey = sourceLayer === destinationLayer ? { ...held, frame: destination } : { ...cloneKeysWithFreshIds([held])[0], frame: destination };
      let next = draft;
      if (symbolDuration(next) < destination + 1) next = withDuration(next, destination + 1);
      if (move) next = editLayerKeys(next, sourceLayer, (keys) => keys.filter((entry) => entry.frame !== sourceFrame));
      next = writeKey(next, destinationLayer, key);
      this.view.value = { ...this.view.value, frame: destination, layer: destinationLayer };
      return next;
    });
  }

  // Layers

  addSymbolLayer(): boolean {
    return this.editSymbolDraft((draft) => {
      const id = newId();
      const layer: Layer = { id, name: `Layer ${symbolLayers(draft).length + 1}`, visible: true, locked: false, keys: [{ frame: 0, shapes: [] }] };
      draft.timeline ??= { duration: 1, keys: [] };
      draft.timeline.layers = [...(draft.timeline.layers ?? []), layer];
      this.view.value = { ...this.view.value, layer: id };
      return draft;
    });
  }

  renameSymbolLayer(layerId: string, name: string): boolean {
    return this.editSymbolDraft((draft) => {
      const trimmed = name.trim();
      if (trimmed.length < 1 || trimmed.length > 80) throw new Error(LAYER_NAME);
      return setLayerFields(draft, layerId, { name: trimmed });
    });
  }

  setSymbolLayerVisible(layerId: string, visible: boolean): boolean {
    return this.editSymbolDraft((draft) => setLayerFields(draft, layerId, { visible }));
  }

  setSymbolLayerLocked(layerId: string, locked: boolean): boolean {
    return this.editSymbolDraft((draft) => setLayerFields(draft, layerId, { locked }));
  }

  arrangeSymbolLayer(layerId: string, action: 'front' | 'back' | 'remove'): boolean {
    return this.editSymbolDraft((draft) => {
      const layers = draft.timeline?.layers ?? [];
      const index = layers.findIndex((layer) => layer.id === layerId);
      if (index < 0 || layers[index].locked) throw new Error(ADDITIONAL_LAYER);
      const [layer] = layers.splice(index, 1);
      if (action === 'front') layers.push(layer);
      else if (action === 'back') layers.unshift(layer);
      else this.view.value = { ...this.view.value, layer: BASE_LAYER_ID };
      return draft;
    });
  }

  duplicateSymbolLayer(layerId: string): boolean {
    return this.editSymbolDraft((draft) => {
      const source = requireEditableSymbolLayer(draft, layerId);
      if ((draft.timeline?.layers?.length ?? 0) >= ADDITIONAL_LAYER_LIMIT) throw new Error(SYMBOL_LAYER_LIMIT);
      const copied = source.keys.reduce((sum, key) => sum + key.shapes.length, 0);
      if (symbolArtworkCount(draft, this.opener.symbols()) + copied > SYMBOL_ARTWORK_LIMIT) throw new Error(DUPLICATION_BUDGET);
      const { project, id } = duplicateLayer(this.project(draft), layerId);
      this.view.value = { ...this.view.value, layer: id };
      return projectToSymbolDefinition(draft, project, (source.motionSpans?.length ?? 0) > 0);
    }, false);
  }

  distributeSymbolLayer(layerId: string): boolean {
    return this.editSymbolDraft((draft) => {
      const source = requireEditableSymbolLayer(draft, layerId);
      const { project, ids } = distributeToLayers(this.project(draft), layerId, ADDITIONAL_LAYER_LIMIT + 1);
      if (ids.length < 2) return;
      return projectToSymbolDefinition(draft, project, (source.motionSpans?.length ?? 0) > 0);
    }, false);
  }

  // Duration, button states, pivot

  setSymbolDuration(duration: number): boolean {
    return this.editSymbolDraft((draft) => withDuration(draft, duration));
  }

  setButtonStateMapping(on: boolean): boolean {
    return this.editSymbolDraft((draft) => {
      if (on) draft.buttonStates = defaultButtonStates(symbolDuration(draft));
      else delete draft.buttonStates;
    });
  }

  /** Stores a state's 1-based frame (1 to the duration) as its 0-based frame. */
  setButtonStateFrame(state: ButtonState, frame: number): boolean {
    return this.editSymbolDraft((draft) => {
      if (!draft.buttonStates) return;
      const value = Math.floor(frame);
      if (!(value >= 1 && value <= symbolDuration(draft))) throw new Error(`Choose a frame from 1 to ${symbolDuration(draft)}.`);
      draft.buttonStates = { ...draft.buttonStates, [state]: value - 1 };
    });
  }

  rememberSymbolPivot(x: number, y: number): boolean {
    if (!Number.isFinite(x) || !Number.isFinite(y)) return false;
    return this.editSymbolDraft((draft) => {
      draft.multiFramePivot = { x, y };
    });
  }

  forgetSymbolPivot(): boolean {
    return this.editSymbolDraft((draft) => {
      delete draft.multiFramePivot;
    });
  }

  // Navigation

  /** The frame from the 1-based input, clamped to the timeline. */
  setFrame(value: number): void {
    this.onEdit();
    const frame = Math.min(Math.max(Math.floor(value) - 1, 0), this.duration - 1);
    if (Number.isFinite(frame)) this.setView({ frame });
  }

  /** Frames of the active layer's keys. */
  keyFrames(layerId = this.view.value.layer): number[] {
    return (this.layers.find((layer) => layer.id === layerId)?.keys ?? []).map((key) => key.frame);
  }

  stepKeyframe(direction: -1 | 1): void {
    const frame = this.view.value.frame;
    const frames = this.keyFrames();
    const target = direction < 0 ? frames.filter((entry) => entry < frame).at(-1) : frames.find((entry) => entry > frame);
    if (target !== undefined) this.setView({ frame: target });
  }

  useCurrentFrame(): void {
    const frame = this.view.value.frame + 1;
    this.setView({ from: frame, through: frame });
  }

  selectHeldExposure(layerId: string, frame: number): void {
    const layer = this.layers.find((entry) => entry.id === layerId);
    if (!layer) return;
    const [from, through] = heldExposure(layer, frame, this.duration);
    this.setView({ from: from + 1, through: through + 1, layer: layerId });
  }

  // Frame ranges (each one edit of the draft; the library and assets come from the opener)

  /** The 0-based range [a, b] of From and Through. */
  private range(): [number, number] {
    return [this.view.value.from - 1, this.view.value.through - 1];
  }

  private setRange(a: number, b: number, frame?: number): void {
    this.view.value = { ...this.view.value, from: a + 1, through: b + 1, ...(frame === undefined ? {} : { frame }) };
  }

  /** A range operation on the active layer, or on the given tracks. */
  rangeOperation(op: SymbolRangeOperation, tracks: readonly string[] = [this.view.value.layer]): boolean {
    const [a, b] = this.range();
    const ok = this.editSymbolDraft((draft) => applySymbolRangeOperation(draft, tracks, a, b, op, this.opener.symbols(), this.opener.assets()), op === 'keys');
    if (!ok) return false;
    const n = b - a + 1;
    if (op === 'duplicate') this.setRange(b + 1, b + n, tracks.length === 1 ? b + 1 : this.view.value.frame);
    else if (op === 'remove') this.setRange(a, a, a);
    else if (op !== 'keys' && tracks.length > 1) this.setView({ frame: a });
    return true;
  }

  retimeRange(length: number, tracks: readonly string[] = [this.view.value.layer]): boolean {
    const [a, b] = this.range();
    const ok = this.editSymbolDraft((draft) => retimeSymbolRange(draft, tracks, a, b, length, this.opener.symbols(), this.opener.assets()), false);
    if (ok) this.setRange(a, a + length - 1, a + length - 1);
    return ok;
  }

  /** Copy (or cut) the range of the active layer, or of the checked tracks, into the matching clipboard. */
  copyRange(cut: boolean, tracks?: readonly string[]): boolean {
    const [a, b] = this.range();
    const chosen = tracks ?? [this.view.value.layer];
    let clip: SymbolTrackClip | undefined;
    const ok = this.editSymbolDraft((draft) => {
      if (!cut) {
        clip = copySymbolRange(draft, chosen, a, b, this.opener.symbols(), this.opener.assets());
        return;
      }
      const result = cutSymbolRange(draft, chosen, a, b, this.opener.symbols(), this.opener.assets());
      clip = result.clip;
      return result.definition;
    }, false);
    if (!ok || !clip) return false;
    if (tracks) {
      this.trackClip = clip;
      this.trackDestinations = clip.tracks.map((track) => track.layerId);
      this.lastCopy = 'tracks';
    } else {
      this.frameClip = clip.tracks[0].clip;
      this.lastCopy = 'single';
    }
    return true;
  }

  /** Inserts the single-track clip at a 1-based frame on the active layer. */
  insertCopiedFrames(at: number): boolean {
    const clip = this.frameClip;
    if (!clip) return false;
    const frame = at - 1;
    const layer = this.view.value.layer;
    const ok = this.editSymbolDraft(
      (draft) => insertSymbolTracks(draft, frame, { tracks: [{ layerId: layer, clip }] }, [layer], this.opener.symbols(), this.opener.assets()),
      false,
    );
    if (ok) this.setRange(frame, frame + clip.duration - 1, frame);
    return ok;
  }

  /** Inserts the multi-track clip at a 1-based frame onto the copied layers' chosen destinations. */
  insertCopiedTracks(at: number): boolean {
    const clip = this.trackClip;
    if (!clip) return false;
    const frame = at - 1;
    const ok = this.editSymbolDraft((draft) => insertSymbolTracks(draft, frame, clip, this.trackDestinations, this.opener.symbols(), this.opener.assets()), false);
    if (ok) this.setRange(frame, frame + clip.tracks[0].clip.duration - 1);
    return ok;
  }

  /** Copies or moves the range of the tracks to a 1-based destination frame on their destination layers. */
  transferRange(destination: number, move: boolean, tracks: readonly string[], destinations: readonly string[]): boolean {
    const [a, b] = this.range();
    const frame = destination - 1;
    const ok = this.editSymbolDraft(
      (draft) => transferSymbolRange(draft, tracks, a, b, frame, move, destinations, this.opener.symbols(), this.opener.assets()),
      false,
    );
    if (ok && tracks.length === 1) {
      this.view.value = { ...this.view.value, layer: destinations[0] };
      this.setRange(frame, frame + b - a, frame);
    }
    return ok;
  }
}

function withDuration(definition: SymbolDefinition, duration: number): SymbolDefinition {
  const next = cloneJson(definition);
  next.timeline = { ...(next.timeline ?? { keys: [] }), duration };
  return next;
}

function editLayerKeys(definition: SymbolDefinition, layerId: string, edit: (keys: LayerKey[]) => LayerKey[]): SymbolDefinition {
  if (layerId === BASE_LAYER_ID) {
    const keys = edit(symbolLayers(definition)[0].keys).sort((a, b) => a.frame - b.frame);
    const first = keys.find((key) => key.frame === 0);
    definition.shapes = first?.shapes ?? [];
    if (first?.openMotionTween) definition.openMotionTween = first.openMotionTween;
    else delete definition.openMotionTween;
    const later = keys.filter((key) => key.frame > 0);
    if (definition.timeline) definition.timeline.keys = later;
    else if (later.length > 0) definition.timeline = { duration: 1, keys: later };
    return definition;
  }
  const layer = definition.timeline?.layers?.find((entry) => entry.id === layerId);
  if (!layer) throw new Error(EDITABLE_LAYER);
  layer.keys = edit(layer.keys).sort((a, b) => a.frame - b.frame);
  return definition;
}

function writeKey(definition: SymbolDefinition, layerId: string, key: LayerKey): SymbolDefinition {
  return editLayerKeys(definition, layerId, (keys) => [...keys.filter((entry) => entry.frame !== key.frame), key]);
}

function setLayerFields(definition: SymbolDefinition, layerId: string, fields: Partial<Pick<Layer, 'name' | 'visible' | 'locked'>>): SymbolDefinition {
  if (layerId === BASE_LAYER_ID) {
    const base = symbolLayers(definition)[0];
    definition.baseLayer = { ...(definition.baseLayer ?? {}), name: base.name, visible: base.visible, locked: base.locked, ...fields };
    return definition;
  }
  const layer = definition.timeline?.layers?.find((entry) => entry.id === layerId);
  if (!layer) throw new Error(EDITABLE_LAYER);
  Object.assign(layer, fields);
  return definition;
}
