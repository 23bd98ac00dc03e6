// The motion controls of the symbol timeline editor: each button runs one
// motion engine operation in its symbol form on the draft's frame range and
// tracks. Most run as one draft edit with the automatic endpoint refresh;
// opacity, paint, property-key edits and creation with separate paint easing
// take a guarded road that proves nothing they recorded changed meanwhile;
// edits of a shared endpoint work on the artwork picked on the sampled stage.
import { cloneJson, contentStamp } from '../base/plainData';
import type { MotionEasing } from '../document/easing';
import { normalizeMotionEasing } from '../document/easing';
import { keyAtFrame } from '../document/project';
import type { Shape, SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { generateSymbolMotion } from '../motion/motionRecipe';
import { hasSharedEndpoint } from '../motion/sharedEndpoints';
import { moveSymbolPose, rotateSymbolPose, scaleSymbolPose, skewSymbolPose } from '../motion/symbolEndpoints';
import { rangeAfter } from '../motion/rememberedOperations';
import { checkSymbolMotionCreation, editSymbolMotion, editSymbolRememberedMotion, symbolDocument, type CreationRequest, type PropertyKeyRecord } from '../motion/symbolRememberedMotion';
import {
  creationRecipe,
  generationRecipe,
  initialMotionPanelFields,
  rememberedOperation,
  watchPage,
  type MotionPanelFields,
  type PageWatch,
  type RememberedCommand,
} from '../timeline/motionPanelCommands';
import { type SymbolTimelineDraft } from './symbolTimelineDraft';
import { requireEditableSymbolLayer } from './symbolTimelineProject';

export const OPACITY_CHANGED = 'Symbol opacity source or inputs changed. Try the edit again.';
export const PAINT_CHANGED = 'Symbol paint source or inputs changed. Try the edit again.';
export const CREATION_CHANGED = 'Symbol paint creation source or inputs changed. Try again.';
export const INPUTS_CHANGED = 'Remembered creation inputs changed. Try again.';
export const CREATION_SETTINGS = 'Symbol paint creation changed settings.';
export const PREPARED_CHANGED = {
  opacity: 'Prepared symbol opacity artwork changed.',
  paint: 'Prepared symbol paint artwork changed.',
  creation: 'Prepared symbol paint creation changed.',
} as const;

/** The dialog's motion fields, with the symbol defaults: five frames for a new span, frame 3 to promote. */
export function initialSymbolMotionFields(): MotionPanelFields {
  return { ...initialMotionPanelFields(), retimeFrames: 5, promoteFrame: 3, destinationTrack: '' };
}

export type SymbolMotionButton = 'generate' | 'generateChecked' | RememberedCommand;

/** Each button of "Frame range on this layer" and its label. */
export const SYMBOL_MOTION_BUTTONS: readonly [SymbolMotionButton, string][] = [
  ['generate', 'Generate symbol motion in-betweens'],
  ['generateChecked', 'Generate motion on checked symbol tracks'],
  ['create', 'Create remembered symbol motion'],
  ['refresh', 'Refresh remembered symbol motion'],
  ['ease', 'Apply easing to remembered symbol motion'],
  ['rotation', 'Apply direction and turns to remembered symbol motion'],
  ['path', 'Apply path to remembered symbol motion'],
  ['removePath', 'Remove path from remembered symbol motion'],
  ['detach', 'Detach remembered symbol motion'],
  ['autoRefresh', 'Apply saved symbol endpoint refresh'],
  ['retime', 'Retime remembered symbol motion'],
  ['move', 'Move remembered symbol motion'],
  ['exchange', 'Exchange remembered symbol motion'],
  ['split', 'Split and regenerate remembered symbol motion'],
  ['promote', 'Refresh and promote pose in remembered symbol motion'],
  ['subdivide', 'Subdivide remembered symbol motion'],
  ['reverse', 'Reverse remembered symbol motion'],
];

/** The property-key choices and the record property each sets. */
export const SYMBOL_PROPERTIES: readonly [string, string][] = [
  ['X position', 'xKeys'],
  ['Y position', 'yKeys'],
  ['Opacity (%)', 'opacityKeys'],
  ['Horizontal scale', 'scaleXKeys'],
  ['Vertical scale', 'scaleYKeys'],
  ['Rotation (degrees)', 'rotationKeys'],
  ['Shear factor', 'shearKeys'],
  ['Solid fill', 'fillColorKeys'],
  ['Stroke', 'strokeColorKeys'],
  ['Gradient stop', 'gradientStop'],
];
const COLOUR_PROPERTIES = new Set(['Solid fill', 'Stroke', 'Gradient stop']);

/** A property key as the controls give it: the property's label, the matched stop (1 to 32), the frame counted from 1, the value (null removes). */
export interface PropertyKeyInput {
  property: string;
  stop?: number;
  frame: number;
  value: number | string | null;
}

/** What blocks the guarded edits. */
export interface MotionControlsBlockers {
  playing: boolean;
  artworkEditing: boolean;
  buttonTest: boolean;
  gesture: boolean;
  sampledStage: boolean;
  previewPreparing: boolean;
}

export interface SymbolMotionHost {
  draft: SymbolTimelineDraft;
  blockers(): MotionControlsBlockers;
  /** The page whose user input fails a running paint edit or creation; none outside a page. */
  page?: Pick<Document, 'addEventListener' | 'removeEventListener'>;
}

type GuardedKind = 'opacity' | 'paint' | 'creation';
const CHANGED: Record<GuardedKind, string> = { opacity: OPACITY_CHANGED, paint: PAINT_CHANGED, creation: CREATION_CHANGED };

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export class SymbolMotionControls {
  fields: MotionPanelFields = initialSymbolMotionFields();
  /** The shared-key artwork picked on the sampled stage. */
  sharedSelection: readonly string[] = [];
  private guarded = false;

  constructor(private readonly host: SymbolMotionHost) {}

  private get draft(): SymbolTimelineDraft {
    return this.host.draft;
  }

  /** The timeline draft the controls edit. */
  get timeline(): SymbolTimelineDraft {
    return this.host.draft;
  }

  /** From − 1 and Through − 1. */
  range(): [number, number] {
    const view = this.draft.view.value;
    return [view.from - 1, view.through - 1];
  }

  /** The active layer, or the checked tracks when "Remembered motion on checked symbol tracks" is on. */
  tracks(checked = this.fields.checkedLayers): string[] {
    const view = this.draft.view.value;
    return checked ? [...view.tracks] : [view.layer];
  }

  private library(): readonly SymbolDefinition[] {
    return this.draft.opener.symbols();
  }

  /** Runs a button on the common road: one draft edit with the automatic refresh. */
  run(button: SymbolMotionButton): boolean {
    const fields = this.fields;
    if (button === 'create' && fields.separatePaint) return this.createWithSeparatePaint();
    const [a, b] = this.range();
    const library = this.library();
    if (button === 'generate' || button === 'generateChecked') {
      const tracks = this.tracks(button === 'generateChecked');
      return this.draft.editSymbolDraft((draft) => generateSymbolMotion(draft, tracks, a, b, fields.ease, generationRecipe(fields), library));
    }
    const tracks = this.tracks();
    let range: ReturnType<typeof rangeAfter>;
    const ok = this.draft.editSymbolDraft((draft) => {
      const operation = rememberedOperation(button, fields);
      range = rangeAfter(operation, a, b);
      return editSymbolMotion(draft, tracks, a, b, operation, library);
    });
    if (ok && range) this.draft.setView({ from: range.start + 1, through: range.end + 1, ...(range.track !== undefined ? { layer: range.track } : {}) });
    return ok;
  }

  /** "Load active track's saved path": the path of the active layer's span with exactly this range. */
  loadSavedPath(): boolean {
    const [a, b] = this.range();
    const layer = this.draft.layers.find((entry) => entry.id === this.draft.view.value.layer);
    const span = layer?.motionSpans?.find((entry) => entry.start === a && entry.end === b);
    if (!span?.path) return false;
    this.fields = { ...this.fields, path: cloneJson(span.path) };
    return true;
  }

  private blocked(): boolean {
    const b = this.host.blockers();
    return this.guarded || b.playing || b.artworkEditing || b.buttonTest || b.gesture || b.sampledStage || b.previewPreparing;
  }

  /**
   * The guarded road: records the editor's state, runs the operation on deep copies, checks after every step that
   * nothing recorded changed, validates, and writes the result without the automatic refresh.
   */
  private runGuarded(kind: GuardedKind, operation: (source: SymbolDefinition, check: () => void) => SymbolDefinition): boolean {
    if (this.blocked()) return false;
    const draft = this.draft;
    const fields = this.fields;
    const opener = draft.opener;
    const recordOf = () => [
      draft.draft.value,
      opener.symbols(),
      opener.assets(),
      draft.undoList.value,
      draft.redoList.value,
      opener.validate,
      draft.view.value.frame,
      draft.view.value.layer,
      JSON.stringify(this.range()),
      this.fields.checkedLayers,
      JSON.stringify(this.tracks()),
      JSON.stringify(draft.view.value.tracks),
    ];
    const recorded = recordOf();
    const stamp = contentStamp([draft.draft.value, opener.symbols(), opener.assets()]);
    const settings = kind === 'creation' ? contentStamp(fields) : '';
    let watch: PageWatch | undefined;
    const check = () => {
      if (watch?.interrupted()) throw new Error(INPUTS_CHANGED);
      const now = recordOf();
      const b = this.host.blockers();
      if (
        now.some((value, index) => value !== recorded[index]) ||
        contentStamp([draft.draft.value, opener.symbols(), opener.assets()]) !== stamp ||
        (kind === 'creation' && (this.fields !== fields || contentStamp(this.fields) !== settings)) ||
        b.playing ||
        b.artworkEditing ||
        b.buttonTest ||
        b.gesture ||
        b.sampledStage ||
        b.previewPreparing
      ) {
        throw new Error(CHANGED[kind]);
      }
    };
    this.guarded = true;
    if (kind !== 'opacity') watch = watchPage(this.host.page);
    try {
      check();
      const source = cloneJson(draft.draft.value);
      let result = operation(source, check);
      check();
      opener.validate(result);
      check();
      const resultStamp = contentStamp(result);
      result = cloneJson(result);
      if (contentStamp(result) !== resultStamp) throw new Error(PREPARED_CHANGED[kind]);
      if (!draft.editSymbolDraft(() => result, false)) return false;
      if (contentStamp(draft.draft.value) !== resultStamp) throw new Error(PREPARED_CHANGED[kind]);
      draft.status.value = '';
      return true;
    } catch (error) {
      draft.status.value = message(error);
      return false;
    } finally {
      watch?.stop();
      this.guarded = false;
    }
  }

  /** "Apply opacity easing to remembered symbol motion" (an easing) or "Remove remembered symbol opacity override" (null). */
  opacityEasing(ease: MotionEasing | null): boolean {
    const [a, b] = this.range();
    const tracks = this.tracks();
    return this.runGuarded('opacity', (source) =>
      editSymbolMotion(source, tracks, a, b, { kind: 'opacityEasing', ease: ease === null ? null : (normalizeMotionEasing(ease) as MotionEasing) }, this.library()),
    );
  }

  /** "Apply paint easing to remembered symbol motion" (an easing) or "Remove remembered symbol paint override" (null). */
  paintEasing(ease: MotionEasing | null): boolean {
    const [a, b] = this.range();
    const tracks = this.tracks();
    return this.runGuarded('paint', (source) =>
      editSymbolMotion(source, tracks, a, b, { kind: 'paintEasing', ease: ease === null ? null : (normalizeMotionEasing(ease) as MotionEasing) }, this.library()),
    );
  }

  /** "Set symbol property key" / "Remove symbol property key" (value null). */
  propertyKey(input: PropertyKeyInput): boolean {
    const [a, b] = this.range();
    const tracks = this.tracks();
    const entry = SYMBOL_PROPERTIES.find(([label]) => label === input.property);
    if (!entry) {
      this.draft.status.value = 'Unknown remembered property.';
      return false;
    }
    const frame = input.frame - 1;
    let record: PropertyKeyRecord;
    if (entry[1] === 'gradientStop') {
      const stop = input.stop ?? 1;
      if (!Number.isInteger(stop) || stop < 1 || stop > 32) {
        this.draft.status.value = 'Choose a matched gradient stop from 1 to 32.';
        return false;
      }
      record = { property: stop - 1, frame, value: input.value };
    } else {
      const value = entry[1] === 'opacityKeys' && typeof input.value === 'number' ? input.value / 100 : input.value;
      record = { property: entry[1], frame, value };
    }
    const kind = COLOUR_PROPERTIES.has(input.property) ? 'paint' : 'opacity';
    return this.runGuarded(kind, (source) => editSymbolRememberedMotion(source, tracks, a, b, record, { library: this.library() }));
  }

  /** "Create remembered symbol motion" with separate paint easing: proved on copies to change only the chosen tracks. */
  private createWithSeparatePaint(): boolean {
    const [a, b] = this.range();
    const tracks = this.tracks();
    const fields = this.fields;
    return this.runGuarded('creation', (source, check) => {
      const recipe = creationRecipe(fields);
      const request: CreationRequest = { ids: tracks, start: a, end: b, ease: fields.ease, ...recipe };
      const out = editSymbolMotion(source, tracks, a, b, { kind: 'create', ease: fields.ease, recipe }, this.library());
      check();
      const library = this.library();
      const documentOf = (definition: SymbolDefinition) => ({ ...symbolDocument(definition, library), symbols: [...library] });
      checkSymbolMotionCreation(documentOf(source), documentOf(out), request);
      const settingsOf = (definition: SymbolDefinition) => {
        const { shapes: _shapes, timeline, ...rest } = definition;
        const { keys: _keys, layers: _layers, motionSpans: _spans, ...others } = timeline ?? { duration: 1, keys: [] };
        return JSON.stringify([rest, others]);
      };
      if (settingsOf(out) !== settingsOf(source)) throw new Error(CREATION_SETTINGS);
      return out;
    });
  }

  /** Whether the shared endpoint edits are offered at the current frame of the active layer. */
  sharedEndpointOffered(): boolean {
    const view = this.draft.view.value;
    const layer = symbolLayers(this.draft.draft.value).find((entry) => entry.id === view.layer);
    const b = this.host.blockers();
    return !!layer && layer.visible && !layer.locked && !b.playing && this.sharedSelection.length > 0 && hasSharedEndpoint(layer, view.frame);
  }

  /**
   * "Move/Rotate/Scale/Skew symbol endpoint and refresh both spans". Move runs as one draft edit; the others compute
   * the result from a detached copy first and then replace the draft without the automatic refresh. Scale takes
   * percentages; skew takes "Document X" or "Document Y".
   */
  sharedEndpoint(edit: { kind: 'move'; dx: number; dy: number } | { kind: 'rotate'; degrees: number } | { kind: 'scale'; x: number; y: number } | { kind: 'skew'; axis: 'Document X' | 'Document Y'; degrees: number }): boolean {
    if (!this.sharedEndpointOffered()) return false;
    const { frame, layer } = this.draft.view.value;
    const tracks = [{ layerId: layer, shapeIds: [...this.sharedSelection] }];
    const library = this.library();
    if (edit.kind === 'move') return this.draft.editSymbolDraft((draft) => moveSymbolPose(draft, library, frame, tracks, edit.dx, edit.dy));
    let result: SymbolDefinition;
    try {
      const copy = cloneJson(this.draft.draft.value);
      requireEditableSymbolLayer(copy, layer);
      result =
        edit.kind === 'rotate'
          ? rotateSymbolPose(copy, library, frame, tracks, edit.degrees)
          : edit.kind === 'scale'
            ? scaleSymbolPose(copy, library, frame, tracks, edit.x / 100, edit.y / 100)
            : skewSymbolPose(copy, library, frame, tracks, edit.axis === 'Document X' ? 'x' : 'y', edit.degrees);
    } catch (error) {
      this.draft.status.value = message(error);
      return false;
    }
    return this.draft.editSymbolDraft(() => result, false);
  }
}


/** The path control's endpoints: the first items of the active layer's keys at From − 1 and Through − 1, all items of both, and the exposed artwork as guides. */
export function symbolPathEndpoints(draft: SymbolTimelineDraft): { start?: Shape; end?: Shape; startItems: Shape[]; endItems: Shape[]; guides: Shape[] } {
  const view = draft.view.value;
  const layers = symbolLayers(draft.draft.value);
  const layer = layers.find((entry) => entry.id === view.layer);
  const itemsAt = (frame: number) => layer?.keys.find((key) => key.frame === frame)?.shapes ?? [];
  const startItems = itemsAt(view.from - 1);
  const endItems = itemsAt(view.through - 1);
  const guides = layers.filter((entry) => entry.visible).flatMap((entry) => keyAtFrame(entry, view.frame).shapes);
  return { start: startItems[0], end: endItems[0], startItems, endItems, guides };
}

/** The box of the preview canvas in symbol units and the stage scale the stage editors take. */
export function symbolStageBox(previewScale: number, containerWidth = 540): { box: { x: number; y: number; width: number; height: number }; scale: number } {
  const s = previewScale;
  return { box: { x: -20 / s, y: -20 / s, width: 540 / s, height: 330 / s }, scale: (s * containerWidth) / 540 };
}

/** Which stage overlay shows: node hints take priority; the path editor needs a path and both first items; none while playing. */
export function symbolStageOverlay(state: { playing: boolean; hintsOnStage: boolean; pathOnStage: boolean; path: unknown; start?: Shape; end?: Shape }): 'hints' | 'path' | undefined {
  if (state.playing) return undefined;
  if (state.hintsOnStage) return 'hints';
  if (state.pathOnStage && state.path && state.start && state.end) return 'path';
  return undefined;
}
