// The commands of the Motion panel: the panel's fields become the arguments
// of one motion operation on the selected frame range, run on a copy of the
// document and recorded as one labelled undo step; a refusal is shown in the
// status line and changes nothing.
import { cloneJson, contentStamp } from '../base/plainData';
import type { MotionEasing } from '../document/easing';
import { normalizeMotionEasing } from '../document/easing';
import { applyValidatedEdit, capturePreparedSource, commitPreparedEdit, type PreparedSource } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus } from '../document/editorView';
import type { MotionPath } from '../document/motionPath';
import { CHANNEL_LISTS, parseNodeHints, type ContourAlignment, type ContourCorrespondence, type MotionRecipe, type MotionSpanOptions, type RememberedMotionSpan } from '../document/motionRecords';
import type { Project } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import { validateProject } from '../document/validateProject';
import { parseContourDirections, parseContourOffsets, parseContourOrder } from '../motion/contourMotion';
import { parseGradientGroupPairs } from '../motion/gradientStops';
import type { NodePairMatching } from '../motion/motionControls';
import { generateMotionKeys, type GenerationRecipe } from '../motion/motionGeneration';
import { refuseSampledRange } from '../motion/liveSampledFrames';
import type { ColorProperty, NumericField } from '../motion/rememberedChannelKeys';
import { createRememberedMotion } from '../motion/rememberedMotion';
import { applyRememberedOperation, namedRememberedOperation, rangeAfter, type RememberedOperation } from '../motion/rememberedOperations';
import { parseSpanFrameCounts } from '../motion/rememberedRetiming';
import { checkSymbolMotionCreation, type CreationRequest } from '../motion/symbolRememberedMotion';
import { promotePickedPose, type PickedPose } from '../motion/pickedPose';
import { selectedFrames, selectFrames } from './timelineState';

// ------------------------------------------------------------ fields

export type OptionField = keyof Omit<MotionSpanOptions, 'gradientStops'> | 'gradientStops';

/** The option checkboxes: the field each sets, with its in-betweens and remembered labels (none where the group lacks it). */
export const OPTION_ROWS: readonly [OptionField, string, string | null][] = [
  ['affine', 'Interpolate scale and skew', 'Remember scale and skew'],
  ['paint', 'Interpolate paint colors', 'Remember paint colors'],
  ['nodes', 'Interpolate matching curve nodes', 'Remember matching nodes'],
  ['primitives', 'Interpolate rectangle and ellipse geometry', 'Remember primitive geometry'],
  ['strokeWidth', 'Interpolate stroke width', 'Remember stroke width'],
  ['gradientGeometry', 'Interpolate gradient geometry', 'Remember gradient geometry'],
  ['gradientBasis', 'Interpolate gradient basis', 'Remember gradient basis'],
  ['gradientStops', 'Match gradient stops', 'Resample gradient stops (requires paint)'],
  ['gradientPremultiplied', 'Weight gradient colors by stop opacity (requires paint interpolation)', 'Opacity-weighted gradient colors (requires paint)'],
  ['contourAreas', 'Reject closed contour area collapse (requires node interpolation)', 'reject area collapse'],
  ['contourEdges', 'Reject segment collapse and closed area collapse', 'reject segment collapse'],
  ['contourContacts', 'Reject contour contacts (straight or Bezier)', 'reject segment contacts'],
  ['curveTangents', 'Reject stationary or reversing Bezier tangents (requires nodes)', 'reject stationary or reversing tangents'],
  ['curveSelfContacts', 'Reject self-contact within each Bezier segment (requires nodes)', 'reject single-curve self contacts'],
  ['pivots', 'Interpolate saved pivots', null],
  ['defaultPivots', 'Resolve missing pivots from authoring-box defaults (requires pivot interpolation)', null],
  ['strokeColor', 'Animate stroke color with geometry timing', null],
];

export const ORDERED_GROUPS_LABEL = 'Match stop groups in order (requires gradient geometry)';

export type NodeMode = '' | 'straight' | 'curved' | 'distance';

/** The option checkboxes and typed option fields of one group. */
export interface OptionFields {
  flags: Partial<Record<OptionField, boolean>>;
  orderedGroups: boolean;
  gradientPairs: string;
}

/** The contour correspondence fields shared by both groups. */
export interface CorrespondenceFields {
  startOffset: number;
  perContourOffsets: string;
  reverseEnd: boolean;
  perContourDirections: string;
  contourOrder: string;
  nodeMode: NodeMode;
  nodePairs: string;
}

export interface MotionPanelFields {
  ease: MotionEasing;
  rotation: MotionRotation;
  path: MotionPath | undefined;
  generation: OptionFields;
  remembered: OptionFields;
  correspondence: CorrespondenceFields;
  /** "Remembered motion on checked layers". */
  checkedLayers: boolean;
  /** "Capture current contour alignment, node hints and resampling". */
  captureCorrespondence: boolean;
  /** "Remember current motion path". */
  rememberPath: boolean;
  /** "Remember current rotation and groups". */
  rememberRotation: boolean;
  separateOpacity: boolean;
  opacityEase: MotionEasing;
  separatePaint: boolean;
  paintEase: MotionEasing;
  /** "Automatically refresh this saved range". */
  rangeAutoRefresh: boolean;
  retimeFrames: number;
  spanFrameCounts: string;
  shiftFollowing: boolean;
  /** "Move span or connected chain to frame", counted from 1. */
  destinationFrame: number;
  destinationTrack: string;
  /** "Promote interior frame", counted from 1. */
  promoteFrame: number;
  preserveSimple: boolean;
  /** "Preserved cut frames", counted from 1. */
  cutFrames: string;
}

export function initialMotionPanelFields(): MotionPanelFields {
  const options = (): OptionFields => ({ flags: {}, orderedGroups: false, gradientPairs: '' });
  return {
    ease: 'linear',
    rotation: { direction: 'shortest', turns: 0 },
    path: undefined,
    generation: options(),
    remembered: options(),
    correspondence: { startOffset: 0, perContourOffsets: '', reverseEnd: false, perContourDirections: '', contourOrder: '', nodeMode: '', nodePairs: '' },
    checkedLayers: false,
    captureCorrespondence: false,
    rememberPath: false,
    rememberRotation: false,
    separateOpacity: false,
    opacityEase: 'linear',
    separatePaint: false,
    paintEase: 'linear',
    rangeAutoRefresh: false,
    retimeFrames: 10,
    spanFrameCounts: '',
    shiftFollowing: false,
    destinationFrame: 1,
    destinationTrack: '',
    promoteFrame: 2,
    preserveSimple: false,
    cutFrames: '',
  };
}

/** The `MotionSpanOptions` of a group's checkboxes: contacts, else segment collapse, else area collapse is passed. */
export function optionsOf(fields: OptionFields): MotionSpanOptions {
  const options: MotionSpanOptions = {};
  for (const [field] of OPTION_ROWS) {
    if (field === 'gradientStops' || field === 'contourAreas' || field === 'contourEdges' || field === 'contourContacts') continue;
    if (fields.flags[field] === true) options[field] = true;
  }
  if (fields.flags.contourContacts === true) options.contourContacts = true;
  else if (fields.flags.contourEdges === true) options.contourEdges = true;
  else if (fields.flags.contourAreas === true) options.contourAreas = true;
  if (fields.orderedGroups) {
    options.gradientStops = fields.gradientPairs.trim() === '' ? 'ordered' : { pairs: parseGradientGroupPairs(fields.gradientPairs, true) };
  } else if (fields.gradientPairs.trim() !== '') {
    parseGradientGroupPairs(fields.gradientPairs, false);
  } else if (fields.flags.gradientStops === true) options.gradientStops = true;
  return options;
}

/** The `ContourCorrespondence` of the contour fields, or none when they ask for nothing. */
export function correspondenceOf(fields: CorrespondenceFields): ContourCorrespondence | undefined {
  const correspondence: ContourCorrespondence = {};
  if (fields.perContourOffsets.trim() !== '') correspondence.start = parseContourOffsets(fields.perContourOffsets);
  else if (fields.startOffset > 0) {
    if (!Number.isSafeInteger(fields.startOffset)) throw new Error('Enter comma-separated nonnegative contour offsets.');
    correspondence.start = fields.startOffset;
  }
  if (fields.perContourDirections.trim() !== '') correspondence.reverse = parseContourDirections(fields.perContourDirections);
  else if (fields.reverseEnd) correspondence.reverse = true;
  if (fields.contourOrder.trim() !== '') correspondence.order = parseContourOrder(fields.contourOrder);
  const mode = fields.nodeMode;
  if (mode !== '' || fields.nodePairs.trim() !== '') {
    correspondence.nodes = parseNodeHints(fields.nodePairs, mode === 'straight', mode === 'curved' || mode === 'distance', mode === 'distance');
  }
  return Object.keys(correspondence).length > 0 ? correspondence : undefined;
}

/** The contour alignment the node pair editor pairs across: the correspondence fields without their node matching. */
export function nodePairAlignment(fields: CorrespondenceFields): ContourAlignment {
  const { nodes: _nodes, ...alignment } = correspondenceOf({ ...fields, nodeMode: '', nodePairs: '' }) ?? {};
  return alignment;
}

/** How the node pair editor matches nodes: none until a matching mode is chosen. */
export function nodePairMatching(fields: CorrespondenceFields): NodePairMatching | undefined {
  return fields.nodeMode === '' ? undefined : { curved: fields.nodeMode !== 'straight', distance: fields.nodeMode === 'distance' };
}

/** A typed frame counted from 1, as a document frame. */
const documentFrame = (typed: number) => typed - 1;

/** "Preserved cut frames": increasing whole numbers from 1, separated by commas, as document frames. */
export function parseCutFrames(text: string): number[] {
  const parts = text.split(',').map((part) => part.trim());
  if (parts.some((part) => !/^\d+$/.test(part) || Number(part) < 1 || !Number.isSafeInteger(Number(part)))) {
    throw new Error('Enter increasing whole frame numbers separated by commas.');
  }
  return parts.map((part) => Number(part) - 1);
}

// ------------------------------------------------------------ commands

export type RememberedCommand =
  | 'create'
  | 'refresh'
  | 'ease'
  | 'rotation'
  | 'path'
  | 'removePath'
  | 'autoRefresh'
  | 'detach'
  | 'retime'
  | 'move'
  | 'exchange'
  | 'split'
  | 'promote'
  | 'subdivide'
  | 'reverse';

/** Each button and the verb of its undo label ("… remembered motion"). */
export const REMEMBERED_COMMANDS: readonly [RememberedCommand, string, string][] = [
  ['create', 'Create remembered motion', 'Create'],
  ['refresh', 'Refresh remembered motion', 'Refresh'],
  ['ease', 'Apply easing to remembered motion', 'Change easing for'],
  ['rotation', 'Apply direction and turns to remembered motion', 'Change rotation for'],
  ['path', 'Apply path to remembered motion', 'Change path for'],
  ['removePath', 'Remove path from remembered motion', 'Remove path from'],
  ['autoRefresh', 'Apply saved endpoint refresh', 'Set endpoint refresh for'],
  ['detach', 'Detach remembered motion', 'Detach'],
  ['retime', 'Retime remembered motion', 'Retime'],
  ['move', 'Move remembered motion', 'Move'],
  ['exchange', 'Exchange remembered motion', 'Exchange'],
  ['split', 'Split and regenerate remembered motion', 'Split and regenerate'],
  ['promote', 'Refresh and promote pose in remembered motion', 'Refresh and promote pose in'],
  ['subdivide', 'Subdivide remembered motion', 'Subdivide'],
  ['reverse', 'Reverse remembered motion', 'Reverse'],
];

export const rememberedLabel = (command: RememberedCommand) => `${REMEMBERED_COMMANDS.find(([id]) => id === command)![2]} remembered motion`;

/** The tracks a command acts on: the ticked layers of the frame selection in checked-layers mode, else the active layer. */
export function commandTracks(store: EditorStore, checked: boolean): string[] {
  const range = selectedFrames(store);
  return checked ? [...range.layerIds] : [store.state.activeLayerId.value];
}

/** The recipe of in-betweens generated from the panel. */
export function generationRecipe(fields: MotionPanelFields): GenerationRecipe {
  const recipe: GenerationRecipe = { options: optionsOf(fields.generation), rotation: fields.rotation };
  if (fields.path) recipe.path = fields.path;
  const correspondence = correspondenceOf(fields.correspondence);
  if (correspondence) recipe.correspondence = correspondence;
  return recipe;
}

/** The recipe a new remembered span takes from the panel. */
export function creationRecipe(fields: MotionPanelFields): GenerationRecipe {
  const recipe: GenerationRecipe = { options: optionsOf(fields.remembered) };
  if (fields.rememberPath) {
    if (!fields.path) throw new Error('Enable a motion path before remembering it.');
    recipe.path = fields.path;
  }
  if (fields.rememberRotation) recipe.rotation = fields.rotation;
  if (fields.captureCorrespondence) {
    const correspondence = correspondenceOf(fields.correspondence);
    if (correspondence) recipe.correspondence = correspondence;
  }
  if (fields.separateOpacity) recipe.opacityEase = normalizeMotionEasing(fields.opacityEase);
  if (fields.separatePaint) recipe.paintEase = normalizeMotionEasing(fields.paintEase);
  return recipe;
}

/** Shows a refusal on the status line; answers that nothing was recorded. */
function refused(store: EditorStore, error: unknown): false {
  setStatus(store, error instanceof Error ? error.message : String(error));
  return false;
}

/** Records a prepared document as one step (refused with `changed` when its source moved on) and clears the selection. */
function commitPrepared(store: EditorStore, source: PreparedSource, document: Project, label: string, changed: string): true {
  commitPreparedEdit(store, source, document, label, changed);
  setSelection(store, []);
  return true;
}

/** Runs the operation on a copy, then records it; a refusal goes to the status line. Answers whether it recorded. */
function runOnCopy(store: EditorStore, label: string, operation: (copy: Project) => void, after?: () => void): boolean {
  let result: Project;
  try {
    const copy = cloneJson(store.state.document.value);
    operation(copy);
    validateProject(copy);
    result = copy;
  } catch (error) {
    return refused(store, error);
  }
  const recorded = applyValidatedEdit(store, label, () => result) !== undefined;
  if (recorded) {
    setSelection(store, []);
    after?.();
  }
  return recorded;
}

/** The operation a button of "Remembered basic motion" runs with the panel's fields; refuses missing or malformed inputs. */
export function rememberedOperation(command: RememberedCommand, fields: MotionPanelFields): RememberedOperation {
  return namedRememberedOperation(command, {
    ease: () => fields.ease,
    recipe: () => creationRecipe(fields),
    rotation: () => fields.rotation,
    path: () => fields.path,
    autoRefresh: () => fields.rangeAutoRefresh,
    retime: () => {
      const counts = parseSpanFrameCounts(fields.spanFrameCounts);
      return { frames: fields.retimeFrames, shiftFollowing: fields.shiftFollowing, ...(counts ? { counts } : {}) };
    },
    destination: () => ({ destination: documentFrame(fields.destinationFrame), ...(fields.destinationTrack === '' ? {} : { track: fields.destinationTrack }) }),
    frame: () => documentFrame(fields.promoteFrame),
    preserve: () => fields.preserveSimple,
    cuts: () => parseCutFrames(fields.cutFrames),
  });
}

/** Runs one button of "Remembered basic motion"; ignored while `busy`. */
export function runRememberedCommand(store: EditorStore, command: RememberedCommand, fields: MotionPanelFields, busy: boolean): boolean {
  if (busy) return false;
  const { start, end } = selectedFrames(store);
  const tracks = commandTracks(store, fields.checkedLayers);
  let moved: { start: number; end: number; layerIds: string[] } | undefined;
  return runOnCopy(
    store,
    rememberedLabel(command),
    (copy) => {
      refuseSampledRange(copy, { layerIds: tracks, start, end });
      const operation = rememberedOperation(command, fields);
      applyRememberedOperation(copy, tracks, start, end, operation);
      const range = rangeAfter(operation, start, end);
      if (range) moved = { start: range.start, end: range.end, layerIds: range.track !== undefined ? [range.track] : tracks };
    },
    () => {
      if (moved) selectFrames(store, moved);
    },
  );
}

/** "Generate motion in-betweens" (the active layer) or "Generate motion on selected layers" (the ticked layers). */
export function runGenerateCommand(store: EditorStore, fields: MotionPanelFields, batch: boolean, busy: boolean): boolean {
  if (busy) return false;
  const { start, end } = selectedFrames(store);
  const tracks = commandTracks(store, batch);
  return runOnCopy(store, 'Generate motion in-betweens', (copy) => {
    refuseSampledRange(copy, { layerIds: tracks, start, end });
    generateMotionKeys(copy, tracks, start, end, fields.ease, generationRecipe(fields));
  });
}

// ------------------------------------------------------------ guarded channel commands

export type ChannelCommand =
  | { kind: 'position'; axis: 'x' | 'y'; frame: number; value: number | null }
  | { kind: 'scale'; axis: 'x' | 'y'; frame: number; value: number | null }
  | { kind: 'turn'; property: 'rotation' | 'shear'; frame: number; value: number | null }
  | { kind: 'opacity'; frame: number; percent: number | null }
  | { kind: 'color'; property: ColorProperty; frame: number; color: string | null }
  | { kind: 'opacityEasing'; ease: MotionEasing | null }
  | { kind: 'paintEasing'; ease: MotionEasing | null }
  | { kind: 'interval'; axis: NumericField | ColorProperty; name: string; frame: number; ease: MotionEasing };

const isPaintCommand = (command: ChannelCommand) =>
  command.kind === 'color' || command.kind === 'paintEasing' || (command.kind === 'interval' && (typeof command.axis === 'number' || command.axis === 'fill' || command.axis === 'stroke'));

/** The undo label of a channel command; frames in commands are counted from 1. */
export function channelLabel(command: ChannelCommand): string {
  const verb = (value: unknown) => (value === null ? 'Remove remembered ' : 'Set remembered ');
  switch (command.kind) {
    case 'position':
      return `${verb(command.value)}${command.axis.toUpperCase()} key`;
    case 'scale':
      return `${verb(command.value)}${command.axis.toUpperCase()} scale key`;
    case 'turn':
      return `${verb(command.value)}${command.property} key`;
    case 'opacity':
      return `${verb(command.percent)}opacity key`;
    case 'color':
      return `${verb(command.color)}${command.property === 'fill' ? 'fill' : command.property === 'stroke' ? 'stroke' : 'gradient'} key`;
    case 'opacityEasing':
      return command.ease === null ? 'Remove remembered opacity override' : 'Apply remembered opacity easing';
    case 'paintEasing':
      return command.ease === null ? 'Remove remembered paint override' : 'Apply remembered paint easing';
    case 'interval':
      return `Set remembered ${command.name} interval easing`;
  }
}

/** One interval easing editor of a span: the channel it edits, its name and the intervals it offers. */
export interface IntervalList {
  id: string;
  axis: NumericField | ColorProperty;
  /** "Position", "Fill", "Stroke", "Gradient stop" or the numeric channel's name. */
  name: string;
  /** For a gradient stop track, the stop counted from 1. */
  stop?: number;
  /** Offsets of the keys and of the span's end: each closes one interval. */
  closing: number[];
  /** The stored ease of each interval, "linear" where none is stored. */
  eases: MotionEasing[];
}

/** The interval easing editors of a span: one per numeric, fill, stroke and gradient stop key list that holds keys. */
export function intervalEditorLists(span: RememberedMotionSpan): IntervalList[] {
  const length = span.end - span.start;
  const entry = (id: string, axis: NumericField | ColorProperty, name: string, keys: readonly { offset: number }[], stored: readonly MotionEasing[] | undefined): IntervalList => {
    const closing = [...keys.map((key) => key.offset), length];
    return { id, axis, name, closing, eases: closing.map((_, index) => stored?.[index] ?? 'linear') };
  };
  const lists: IntervalList[] = [];
  for (const channel of CHANNEL_LISTS) {
    const keys = span[channel.list];
    if (keys && keys.length > 0) lists.push(entry(channel.list, channel.list, channel.list === 'xKeys' || channel.list === 'yKeys' ? 'Position' : channel.label, keys, span[channel.eases]));
  }
  if (span.fillColorKeys?.length) lists.push(entry('fill', 'fill', 'Fill', span.fillColorKeys, span.fillKeyEases));
  if (span.strokeColorKeys?.length) lists.push(entry('stroke', 'stroke', 'Stroke', span.strokeColorKeys, span.strokeKeyEases));
  for (const track of span.gradientColorTracks ?? []) {
    if (track.keys.length > 0) lists.push({ ...entry(`stop-${track.stop}`, track.stop, 'Gradient stop', track.keys, track.eases), stop: track.stop + 1 });
  }
  return lists;
}

declare module '../document/editorStore' {
  interface EditorWork {
    /** A remembered paint command of the tab is being prepared; another is ignored meanwhile. */
    paintCommand?: boolean;
    /** A creation with separate paint easing of the tab is being prepared; another is ignored meanwhile. */
    paintCreation?: boolean;
  }
}

export interface ChannelInputs {
  /** Raised by every change of the group's fields. */
  fieldsCounter: () => number;
  checkedLayers: boolean;
  busy: () => boolean;
  /** The page whose input events fail a running paint command; none outside a page. */
  page?: Pick<Document, 'addEventListener' | 'removeEventListener'>;
}

export interface PageWatch {
  interrupted: () => boolean;
  stop: () => void;
}

/** Notes any input, change, click or key press on the page until stopped. */
export function watchPage(page: ChannelInputs['page']): PageWatch {
  const events = ['input', 'change', 'click', 'keydown'];
  let seen = false;
  const note = () => void (seen = true);
  for (const event of events) page?.addEventListener(event, note, true);
  return {
    interrupted: () => seen,
    stop: () => {
      for (const event of events) page?.removeEventListener(event, note, true);
    },
  };
}

/**
 * Runs a remembered key editor, easing override or interval editor. The
 * document, selection, history, frame, layer, range, track list and panel
 * fields must stay as they were through every step; the result is stamped,
 * validated, serialised and parsed back, and committed without the automatic
 * endpoint refresh.
 */
export function runChannelCommand(store: EditorStore, command: ChannelCommand, inputs: ChannelInputs): boolean {
  const paint = isPaintCommand(command);
  if (inputs.busy() || (paint && store.editor.work.paintCommand)) return false;
  const changed = paint ? 'Remembered paint source or inputs changed. Try the edit again.' : 'Remembered opacity source or inputs changed. Try the edit again.';
  const prepared = paint ? 'Prepared paint artwork changed.' : 'Prepared opacity artwork changed.';
  const state = store.state;
  const tracks = commandTracks(store, inputs.checkedLayers);
  const snapshot = () => [
    state.document.value,
    state.selection.value,
    state.history.value,
    state.historyRevision.value,
    state.frame.value,
    state.activeLayerId.value,
    JSON.stringify(selectedFrames(store)),
    inputs.checkedLayers,
    JSON.stringify(tracks),
    inputs.fieldsCounter(),
  ];
  const recorded = snapshot();
  const stamp = contentStamp(state.document.value);
  const source = capturePreparedSource(store);
  let watch: PageWatch | undefined;
  const check = () => {
    const now = snapshot();
    if (watch?.interrupted()) throw new Error('Remembered creation inputs changed. Try again.');
    if (inputs.busy() || now.some((value, index) => value !== recorded[index]) || contentStamp(state.document.value) !== stamp) throw new Error(changed);
  };
  if (paint) {
    store.editor.work.paintCommand = true;
    watch = watchPage(inputs.page);
  }
  try {
    check();
    const copy = cloneJson(JSON.parse(JSON.stringify(state.document.value)) as Project);
    const { start, end } = selectedFrames(store);
    refuseSampledRange(copy, { layerIds: tracks, start, end });
    applyRememberedOperation(copy, tracks, start, end, channelOperation(command), { validate: check });
    check();
    validateProject(copy);
    const resultStamp = contentStamp(copy);
    const text = JSON.stringify(copy);
    const parsed = JSON.parse(text) as Project;
    if (contentStamp(copy) !== resultStamp || contentStamp(parsed) !== resultStamp) throw new Error(prepared);
    check();
    if (JSON.stringify(parsed) === JSON.stringify(state.document.value)) return false;
    return commitPrepared(store, source, parsed, channelLabel(command), changed);
  } catch (error) {
    return refused(store, error);
  } finally {
    if (paint) {
      watch?.stop();
      delete store.editor.work.paintCommand;
    }
  }
}

/** The operation of a channel command: frames counted from 1 become document frames, a percentage a fraction. */
function channelOperation(command: ChannelCommand): RememberedOperation {
  switch (command.kind) {
    case 'opacityEasing':
    case 'paintEasing':
      return { kind: command.kind, ease: command.ease === null ? null : (normalizeMotionEasing(command.ease) ?? null) };
    case 'opacity':
      return { kind: 'opacity', frame: documentFrame(command.frame), value: command.percent === null ? null : command.percent / 100 };
    default:
      return { ...command, frame: documentFrame(command.frame) };
  }
}

// ------------------------------------------------------------ creation with separate paint easing

/**
 * "Create remembered motion" while "Use separate paint easing for new
 * remembered recipes" is ticked: the creation is proven on a copy of a plain
 * snapshot (only the chosen layers gain their spans) and committed without
 * the automatic endpoint refresh; any input or source change fails it.
 */
export function runPaintCreation(store: EditorStore, fields: () => MotionPanelFields, inputs: Omit<ChannelInputs, 'checkedLayers'>): boolean {
  if (inputs.busy() || store.editor.work.paintCreation) return false;
  const changed = 'Remembered paint creation source or inputs changed. Try again.';
  const state = store.state;
  const initial = fields();
  const tracks = commandTracks(store, initial.checkedLayers);
  const snapshotOf = () => {
    const now = fields();
    return [
      state.document.value,
      state.history.value,
      state.historyRevision.value,
      state.selection.value,
      state.frame.value,
      state.activeLayerId.value,
      JSON.stringify(selectedFrames(store)),
      JSON.stringify(commandTracks(store, now.checkedLayers)),
      contentStamp(now),
      now.separatePaint,
      inputs.fieldsCounter(),
    ];
  };
  const recorded = snapshotOf();
  const stamp = contentStamp(state.document.value);
  const source = capturePreparedSource(store);
  store.editor.work.paintCreation = true;
  const watch = watchPage(inputs.page);
  const check = () => {
    const now = snapshotOf();
    if (watch.interrupted() || inputs.busy() || !fields().separatePaint || now.some((value, index) => value !== recorded[index]) || contentStamp(state.document.value) !== stamp) {
      throw new Error(changed);
    }
  };
  try {
    check();
    const { start, end } = selectedFrames(store);
    refuseSampledRange(state.document.value, { layerIds: tracks, start, end });
    const recipe = creationRecipe(initial);
    const request: CreationRequest = { ids: tracks, start, end, ease: initial.ease, ...recipe };
    const snapshot = JSON.parse(JSON.stringify(state.document.value)) as Project;
    const copy = cloneJson(snapshot);
    if (contentStamp(copy) !== contentStamp(snapshot)) throw new Error('Remembered paint creation snapshot changed.');
    createRememberedMotion(copy, tracks, start, end, initial.ease, recipe);
    checkSymbolMotionCreation(snapshot, copy, request);
    if (JSON.stringify({ ...copy, layers: snapshot.layers }) !== JSON.stringify(snapshot)) throw new Error('Remembered creation changed document settings.');
    validateProject(copy);
    check();
    const text = JSON.stringify(copy);
    const parsed = JSON.parse(text) as Project;
    if (JSON.stringify(parsed) !== text) throw new Error('Prepared remembered paint creation changed.');
    check();
    return commitPrepared(store, source, parsed, 'Create remembered motion', changed);
  } catch (error) {
    return refused(store, error);
  } finally {
    watch.stop();
    delete store.editor.work.paintCreation;
  }
}

// ------------------------------------------------------------ remembered-motion preview

export const PREVIEW_CHANGED = 'Motion source changed. Close and reopen this preview.';

/**
 * Promotes a pose picked in the remembered-motion preview, moved by the
 * offset when one is given: "Promote picked preview pose" or "Promote and
 * move picked preview artwork". The preview's snapshot must still be the document.
 */
export function runPickedPromotion(store: EditorStore, snapshot: Project, picked: PickedPose, offset: { x: number; y: number } | undefined, busy: boolean): boolean {
  if (busy) return false;
  if (store.state.document.value !== snapshot) {
    setStatus(store, PREVIEW_CHANGED);
    return false;
  }
  const label = offset ? 'Promote and move picked preview artwork' : 'Promote picked preview pose';
  return runOnCopy(store, label, (copy) => {
    const promoted = promotePickedPose(copy, picked, offset ? { offset } : {});
    copy.layers = promoted.layers;
  });
}

// ------------------------------------------------------------ saved eases

function easeName(ease: MotionEasing): string {
  return typeof ease === 'string' ? ease : `${ease.x1}, ${ease.y1}, ${ease.x2}, ${ease.y2}`;
}

/** The saved opacity and paint eases of the selection's remembered spans, as the panel shows them. */
export function savedEaseTexts(project: Project, trackIds: readonly string[], start: number, end: number): [string, string] {
  if (trackIds.length === 0) return ['No remembered tracks selected', 'No remembered tracks selected'];
  const spans: RememberedMotionSpan[] = [];
  for (const id of trackIds) {
    const span = project.layers.find((layer) => layer.id === id)?.motionSpans?.find((candidate) => candidate.start === start && candidate.end === end);
    if (!span) return ['Select one complete remembered range', 'Select one complete remembered range'];
    spans.push(span);
  }
  const describe = (field: 'opacityEase' | 'paintEase', noun: 'opacity' | 'paint', Noun: 'Opacity' | 'Paint'): string => {
    if (field === 'paintEase' && spans.every((span) => span.options?.paint !== true)) return 'Paint interpolation disabled';
    if (field === 'paintEase' && spans.some((span) => span.options?.paint !== true)) return 'Mixed paint interpolation';
    const texts = new Set(spans.map((span) => JSON.stringify(span[field] ?? null)));
    if (texts.size > 1) return `Mixed ${noun} easing`;
    const ease = spans[0][field] as MotionRecipe['opacityEase'];
    if (ease === undefined) return `${Noun} inherits global easing`;
    try {
      normalizeMotionEasing(ease);
    } catch {
      return `Invalid saved ${noun} easing`;
    }
    return typeof ease === 'string' ? `Independent ${noun}: ${easeName(ease)}` : `Independent ${noun} cubic: ${easeName(ease)}`;
  };
  return [describe('opacityEase', 'opacity', 'Opacity'), describe('paintEase', 'paint', 'Paint')];
}
