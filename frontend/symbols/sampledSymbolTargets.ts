// The target editors of the sampled symbol stage: each edits one point (or
// path) of the picked unit or complete group — a Bezier node or tangent, a
// compound contour anchor or tangent, the unit's pivot. An editor chooses its
// target through the capture (keeping the original values it read), holds
// typed drafts, previews the promoted result as an unapplied proposal checked
// by the opener's validation, and publishes one local edit through the
// stage's `promote`. Every editor runs the same steps; what tells them apart
// is one row of `TARGET_ROWS`.
//
// A row names its draft fields (a point editor has `x` and `y`; an editor of
// a path's cubic controls would have `startX`, `startY`, `endX`, `endY`), says
// whether it works on the picked unit or on its complete outer group, resolves
// its target from a `TargetRef` (a contour, a node, a handle part, or for
// route editors a waypoint `index`) into the owner the capture answers and the
// original field values, decides which drafts count as a change, and prepares
// the candidate with the capture's operation. Route and group pivot editors
// are rows of the same shape: a waypoint row resolves `index` and has offset
// fields, a trajectory row has the four control fields and no ref, and
// `clearsCanvasOptions` makes choosing them turn every canvas drag off.
import { signal } from '@preact/signals';
import type { Point, Shape, SymbolDefinition } from '../document/records';
import { sampledDocumentPoint, sampledPointRings } from '../motion/sampledPointRings';
import { currentPivot } from '../motion/sharedEndpointCurves';
import type { SampledHandle, SampledNode, SampledSymbolCapture, SampledUnit } from './sampledSymbol';
import { ROUTE_ROWS } from './sampledSymbolRoutes';
import type { ChosenTarget, PickedUnit, RouteTargetKind, TargetDrafts, TargetEditorState, TargetKind, TargetOptions, TargetRef, TargetRow, TargetSettings } from './sampledSymbolTargetRows';
import { MODE_CHANGED, type SampledOwner } from './sampledSymbolStage';
import { ORIGINAL_POSE, PICK_GONE, finiteChange } from './sampledSymbolView';

const POINT_FIELDS = ['x', 'y'] as const;

export const sampledShape = (capture: SampledSymbolCapture, pick: PickedUnit): Shape | undefined =>
  capture.scene.find((entry) => entry.layerId === pick.layerId)?.key.shapes.find((shape) => shape.id === pick.shapeId);

const pointDrafts = (point: Point): TargetDrafts => ({ x: point.x, y: point.y });

const draftPoint = (drafts: TargetDrafts): Point => ({ x: drafts.x, y: drafts.y });

const pointChange = (target: ChosenTarget, drafts: TargetDrafts) => finiteChange(POINT_FIELDS, target.original, drafts);
const handleChange = (target: ChosenTarget, drafts: TargetDrafts, settings: TargetSettings) => pointChange(target, drafts) && (!settings.coupled || target.paired === true);

const index = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

/** The anchor, or one of its handles, of a ring of the sampled shape; undefined when it does not exist. */
function ringPoint(shape: Shape | undefined, compound: boolean, ref: TargetRef) {
  const rings = sampledPointRings(shape, compound);
  const contour = compound ? ref.contour : 0;
  if (!rings || !index(contour) || !index(ref.node)) return undefined;
  const node = rings[contour]?.[ref.node];
  if (!node) return undefined;
  const local = ref.part === undefined ? node : node[ref.part];
  return local ? { point: sampledDocumentPoint(shape!, local), paired: Boolean(node.in && node.out) } : undefined;
}

/** A handle needs an explicit part; an anchor has none. */
const handleRef = (ref: TargetRef): ref is TargetRef & { part: 'in' | 'out' } => ref.part === 'in' || ref.part === 'out';

export const TARGET_ROWS: Record<TargetKind, TargetRow> = {
  node: {
    kind: 'node',
    group: false,
    fields: POINT_FIELDS,
    resolve(capture, pick, ref) {
      const owner = capture.resolveNode(pick.layerId, pick.shapeId, ref.node as number);
      return { owner, original: pointDrafts(ringPoint(sampledShape(capture, pick), false, { node: ref.node })!.point) };
    },
    changes: pointChange,
    prepare: (capture, target, drafts) => capture.prepareNodePosition(target.owner as SampledNode, draftPoint(drafts)),
    refused: 'Choose an original node and a changed finite document position.',
    targetChanged: 'Sampled symbol node or target changed.',
    ownerChanged: 'The original sampled node owner changed.',
    previewStatus: 'Unapplied node position. Picks retain original sampled artwork.',
    previewLabel: 'Preview sampled symbol node position',
    publishLabel: 'Promote and position sampled symbol node',
  },
  tangent: {
    kind: 'tangent',
    group: false,
    fields: POINT_FIELDS,
    resolve(capture, pick, ref) {
      const owner = capture.resolveTangent(pick.layerId, pick.shapeId, ref.node as number, ref.part as 'in' | 'out');
      const found = ringPoint(sampledShape(capture, pick), false, ref)!;
      return { owner, original: pointDrafts(found.point), paired: found.paired };
    },
    changes: handleChange,
    prepare: (capture, target, drafts, settings) => capture.prepareTangentPosition(target.owner as SampledHandle, draftPoint(drafts), settings.coupled),
    refused: 'Choose an existing original tangent and a changed finite position.',
    targetChanged: 'Sampled symbol tangent or target changed.',
    ownerChanged: 'The original sampled tangent owner changed.',
    previewStatus: 'Unapplied tangent position. Picks retain original sampled artwork.',
    previewLabel: 'Preview sampled symbol tangent position',
    publishLabel: 'Promote and position sampled symbol tangent',
    coupling: 'Couple sampled symbol tangent handles',
  },
  'compound-anchor': {
    kind: 'compound-anchor',
    group: false,
    fields: POINT_FIELDS,
    resolve(capture, pick, ref) {
      const found = ringPoint(sampledShape(capture, pick), true, { contour: ref.contour, node: ref.node });
      if (!found) throw new Error('Choose an original compound contour and anchor.');
      const owner = capture.resolveCompoundNode(pick.layerId, pick.shapeId, ref.contour as number, ref.node as number);
      return { owner, original: pointDrafts(found.point) };
    },
    changes: pointChange,
    prepare: (capture, target, drafts) => capture.prepareCompoundNodePosition(target.owner as SampledNode, draftPoint(drafts)),
    refused: 'Choose an original compound anchor and a changed finite position.',
    targetChanged: 'Sampled symbol compound anchor or target changed.',
    ownerChanged: 'The original sampled compound anchor owner changed.',
    previewStatus: 'Unapplied compound anchor position. Picks retain original sampled artwork.',
    previewLabel: 'Preview sampled symbol compound anchor position',
    publishLabel: 'Promote and position sampled symbol compound anchor',
  },
  'compound-tangent': {
    kind: 'compound-tangent',
    group: false,
    fields: POINT_FIELDS,
    resolve(capture, pick, ref) {
      const shape = sampledShape(capture, pick);
      if (!ringPoint(shape, true, { contour: ref.contour, node: ref.node })) throw new Error('Choose an original compound contour and node.');
      const owner = capture.resolveCompoundTangent(pick.layerId, pick.shapeId, ref.contour as number, ref.node as number, ref.part as 'in' | 'out');
      const found = ringPoint(shape, true, ref)!;
      return { owner, original: pointDrafts(found.point), paired: found.paired };
    },
    changes: handleChange,
    prepare: (capture, target, drafts, settings) => capture.prepareCompoundTangentPosition(target.owner as SampledHandle, draftPoint(drafts), settings.coupled),
    refused: 'Choose an original compound handle and a changed finite position.',
    targetChanged: 'Sampled symbol compound tangent or target changed.',
    ownerChanged: 'The original sampled compound tangent owner changed.',
    previewStatus: 'Unapplied compound tangent position. Picks retain original sampled artwork.',
    previewLabel: 'Preview sampled symbol compound tangent position',
    publishLabel: 'Promote and position sampled symbol compound tangent',
    coupling: 'Couple sampled symbol compound tangent handles',
  },
  pivot: {
    kind: 'pivot',
    group: false,
    fields: POINT_FIELDS,
    resolve(capture, pick) {
      const owner = capture.resolve(pick.layerId, pick.shapeId);
      const shape = sampledShape(capture, pick);
      if (!shape) throw new Error(PICK_GONE);
      return { owner, original: pointDrafts(currentPivot(shape)) };
    },
    changes: pointChange,
    prepare: (capture, target, drafts) => capture.preparePivotPosition(target.owner as SampledUnit, draftPoint(drafts)),
    refused: 'Choose an original pivot and changed finite document coordinates.',
    targetChanged: 'Sampled symbol pivot or target changed.',
    ownerChanged: 'The original sampled pivot owner changed.',
    selectionChanged: 'The original sampled pivot changed.',
    previewStatus: 'Unapplied pivot position. Artwork remains fixed.',
    previewLabel: 'Preview sampled symbol pivot position',
    publishLabel: 'Promote and position sampled symbol pivot',
    clearsCanvasOptions: true,
  },
  ...ROUTE_ROWS,
};

export const TARGET_KINDS = Object.keys(TARGET_ROWS) as TargetKind[];

/** Canvas dragging of an editor's target, authoring a valid release, authoring a coupled release, and coupling. */
/** An unapplied candidate shown on the canvas: the layer it redraws (every layer when absent) and the editor that made it. */
export interface StageProposal {
  definition: SymbolDefinition;
  layerId?: string;
  kind?: string;
}

/** A target editor's unapplied candidate. */
export interface TargetProposal extends StageProposal {
  layerId: string;
  kind: TargetKind;
}

/** The stage panel as the editors see it: its capture, pick and mode, its lines and proposal, and the stage's admission. */
export interface TargetEditorHost {
  capture(): SampledSymbolCapture | undefined;
  /** The pick, JSON [layer id, shape id], or ''. */
  pick(): string;
  groups(): boolean;
  /** Selection-set mode is on. */
  multiple(): boolean;
  /** The editing-mode counter, raised by every mode switch. */
  mode(): number;
  proposal(): StageProposal | null;
  setProposal(proposal: StageProposal | null): void;
  status(): string;
  setStatus(text: string): void;
  alert(): string;
  setAlert(text: string): void;
  validateCandidate(candidate: SymbolDefinition): void;
  /** Admits one prepared edit into the draft (the stage's `promote`); throws its refusal. */
  promote(owner: SampledOwner, prepare: () => SymbolDefinition): void;
  /** Turns off the stage's own canvas drag and handle options. */
  clearCanvasOptions(): void;
}

const NO_OPTIONS: TargetOptions = { drag: false, author: false, paired: false, coupled: false };

const emptyEditor = (options = NO_OPTIONS, policy = 0): TargetEditorState => ({ target: null, drafts: {}, inputs: 0, options, policy });

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export const pickedUnit = (pick: string): PickedUnit => {
  const [layerId, shapeId] = JSON.parse(pick) as [string, string];
  return { layerId, shapeId };
};

const sameDrafts = (a: TargetDrafts, b: TargetDrafts) => JSON.stringify(a) === JSON.stringify(b);

/** A preparation bound to the editor's state at its start; `prepare` re-checks that state around the capture's work. */
export interface PreparedTarget {
  target: ChosenTarget;
  prepare(): SymbolDefinition;
}

export class SampledTargetEditors {
  readonly state = signal<Record<TargetKind, TargetEditorState>>(Object.fromEntries(TARGET_KINDS.map((kind) => [kind, emptyEditor()])) as Record<TargetKind, TargetEditorState>);

  constructor(readonly host: TargetEditorHost) {}

  editor(kind: TargetKind): TargetEditorState {
    return this.state.peek()[kind];
  }

  private update(kind: TargetKind, change: Partial<TargetEditorState>): void {
    const now = this.state.peek();
    this.state.value = { ...now, [kind]: { ...now[kind], ...change } };
  }

  /** A new pick or mode: every target and draft goes; the options stay. */
  reset(): void {
    const now = this.state.peek();
    this.state.value = Object.fromEntries(TARGET_KINDS.map((kind) => [kind, emptyEditor(now[kind].options, now[kind].policy)])) as Record<TargetKind, TargetEditorState>;
  }

  private dropOwnProposal(kind: TargetKind): void {
    if (this.host.proposal()?.kind !== kind) return;
    this.host.setProposal(null);
    this.host.setStatus(ORIGINAL_POSE);
  }

  /**
   * Chooses the target `ref` of the pick and sets the drafts to its original values. From the form, a route or pivot
   * target turns every canvas drag and handle option off; a press on a canvas marker leaves them on.
   */
  choose(kind: TargetKind, ref: TargetRef, from: 'form' | 'canvas' = 'form'): boolean {
    const row = TARGET_ROWS[kind];
    const { host } = this;
    const capture = host.capture();
    const pick = host.pick();
    const groups = host.groups();
    try {
      if (!capture || !pick) throw new Error(row.wrongMode ?? PICK_GONE);
      if (groups !== row.group) throw new Error(row.wrongMode ?? row.refused);
      const resolved = row.resolve(capture, pickedUnit(pick), ref);
      if (host.pick() !== pick || host.groups() !== groups) throw new Error(row.selectionChanged ?? row.targetChanged);
      const editor = this.editor(kind);
      this.update(kind, { target: { kind, pick, groups, ref: { ...ref }, ...resolved }, drafts: { ...resolved.original }, inputs: editor.inputs + 1 });
      this.dropOwnProposal(kind);
      if (from === 'form' && row.clearsCanvasOptions) this.clearCanvasOptions();
      host.setAlert('');
      return true;
    } catch (error) {
      host.setAlert(errorText(error));
      return false;
    }
  }

  /** Every editor's drag off, and the stage's own canvas options. */
  clearCanvasOptions(): void {
    for (const kind of TARGET_KINDS) if (this.editor(kind).options.drag) this.setOption(kind, 'drag', false);
    this.host.clearCanvasOptions();
  }

  /** A typed draft: the input counter rises and this editor's proposal goes. */
  type(kind: TargetKind, field: string, value: number): void {
    const editor = this.editor(kind);
    this.update(kind, { drafts: { ...editor.drafts, [field]: value }, inputs: editor.inputs + 1 });
    this.dropOwnProposal(kind);
  }

  /** Drafts set by a drag step; they are not typed, so the input counter stays. */
  setDrafts(kind: TargetKind, drafts: TargetDrafts): void {
    this.update(kind, { drafts });
  }

  setOption(kind: TargetKind, option: Exclude<keyof TargetOptions, 'role'>, on: boolean): void {
    const editor = this.editor(kind);
    this.update(kind, { options: { ...editor.options, [option]: on }, policy: editor.policy + 1 });
  }

  /** The cubic control a trajectory editor's drag moves; a switch counts as an option switch. */
  chooseRole(kind: TargetKind, role: 'start' | 'end'): void {
    const editor = this.editor(kind);
    this.update(kind, { options: { ...editor.options, role }, policy: editor.policy + 1 });
  }

  settings(kind: TargetKind): TargetSettings {
    return { coupled: this.editor(kind).options.coupled };
  }

  /** Preview and publish act: a target of the current pick and mode with a changed finite draft. */
  can(kind: TargetKind): boolean {
    const { target, drafts } = this.editor(kind);
    return target !== null && target.pick === this.host.pick() && target.groups === this.host.groups() && TARGET_ROWS[kind].changes(target, drafts, this.settings(kind));
  }

  /**
   * Binds a preparation of `drafts` to the editor's present state. `prepare` first and last proves the stage mode,
   * pick, target, drafts and settings unchanged (and whatever `guard` checks), then the owner unchanged.
   */
  prepared(kind: TargetKind, drafts: TargetDrafts, guard?: () => void): PreparedTarget {
    const row = TARGET_ROWS[kind];
    const { host } = this;
    const capture = host.capture();
    const { target } = this.editor(kind);
    const settings = this.settings(kind);
    if (!capture || !target || target.pick !== host.pick() || target.groups !== host.groups() || !row.changes(target, drafts, settings)) throw new Error(row.refused);
    const mode = host.mode();
    const same = () => {
      if (host.multiple() || host.mode() !== mode) throw new Error(MODE_CHANGED);
      guard?.();
      const now = this.editor(kind);
      if (now.target !== target || host.pick() !== target.pick || host.groups() !== target.groups || !sameDrafts(now.drafts, drafts) || now.options.coupled !== settings.coupled) {
        throw new Error(row.targetChanged);
      }
    };
    return {
      target,
      prepare: () => {
        same();
        const candidate = row.prepare(capture, target, drafts, settings);
        same();
        const again = row.resolve(capture, pickedUnit(target.pick), target.ref);
        if (JSON.stringify([again.owner, again.original]) !== JSON.stringify([target.owner, target.original])) throw new Error(row.ownerChanged);
        return candidate;
      },
    };
  }

  /** A candidate checked by the opener's validation, for a proposal. */
  candidate(kind: TargetKind, drafts: TargetDrafts, guard?: () => void): TargetProposal {
    const { target, prepare } = this.prepared(kind, drafts, guard);
    const definition = prepare();
    this.host.validateCandidate(definition);
    return { definition, layerId: target.owner.layerId, kind };
  }

  /** Preview: the candidate becomes the unapplied proposal; the draft of the dialog does not change. */
  preview(kind: TargetKind): boolean {
    try {
      const proposal = this.candidate(kind, this.editor(kind).drafts);
      this.host.setProposal(proposal);
      this.host.setStatus(TARGET_ROWS[kind].previewStatus);
      this.host.setAlert('');
      return true;
    } catch (error) {
      this.host.setAlert(errorText(error));
      return false;
    }
  }

  /** Publishes the drafts as one local edit through the stage's admission; throws the refusal. */
  admit(kind: TargetKind, drafts: TargetDrafts, guard?: () => void): void {
    const { target, prepare } = this.prepared(kind, drafts, guard);
    this.host.promote(target.owner, prepare);
  }

  publish(kind: TargetKind): boolean {
    try {
      this.admit(kind, this.editor(kind).drafts);
      return true;
    } catch (error) {
      this.host.setAlert(errorText(error));
      return false;
    }
  }
}
