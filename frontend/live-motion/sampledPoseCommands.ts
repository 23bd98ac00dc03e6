// The single-unit commands of the sampled motion stage: the typed drafts of a
// move, rotation, scale and skew, their preparation on a plain copy of the
// document (the picked root or complete outer group promoted at the frame
// with the draft applied), the standing proposal that the stage draws instead
// of the sampled poses, and the promote commands that publish one edit as one
// undo step and leave the stage.
import { batch, computed, effect, signal, type ReadonlySignal } from '@preact/signals';
import { cloneJson } from '../base/plainData';
import type { EditorStore } from '../document/editorStore';
import type { Project } from '../document/records';
import { jsonText, keepsJsonText } from '../document/documentValues';
import { validateProject } from '../document/validateProject';
import { captureSampledGroups, captureSampledRoots, type SampledStageSample } from '../motion/sampledCapture';
import type { SampledGroupOwner, SampledOwner } from '../motion/sampledUnits';
import { promoteSampledPose, sampledPoseEditor, type SampledPoseEdit, type SampledPoseEditor } from '../motion/sampledPosePromotion';
import { publishSampledPose, type PreparedSampledPose } from './sampledPosePublication';

export type SampledPoseKind = 'move' | 'rotation' | 'scale' | 'skew';

/** The typed values: offsets in document units, degrees, scales in percent, the skew axis and angle. */
export interface SampledPoseDrafts {
  x: number;
  y: number;
  angle: number;
  sx: number;
  sy: number;
  skewAxis: 'x' | 'y';
  skewAngle: number;
}

export type SampledPoseDraft = keyof SampledPoseDrafts;

/**
 * What one drag keeps between its previews of a sampled root: the document it
 * was made for, the owner resolved on its copy and the promotion split there.
 * Another document, frame or pick prepares everything again.
 */
export interface SampledPoseDragMemo {
  entry: { document: Project; text: string | undefined; frame: number; pick: string; snapshot: Project; owner: SampledOwner; editor: SampledPoseEditor } | null;
}

export const DEFAULT_POSE_DRAFTS: Readonly<SampledPoseDrafts> = { x: 0, y: 0, angle: 0, sx: 100, sy: 100, skewAxis: 'x', skewAngle: 0 };

/** The picked unit as the stage holds it. */
export interface SampledPosePick {
  stamp: string;
  layerId: string;
  shapeId: string;
  groupId?: string;
  shapeIds?: string[];
}

/** A previewed edit: the drafts and pick it was made from and the re-sampled pose of its candidate. */
export interface SampledPoseProposal extends SampledPoseDrafts {
  kind: SampledPoseKind;
  pick: SampledPosePick;
  stamp: string;
  pose: SampledStageSample;
}

/** What the commands read of the sampled stage. */
export interface SampledPoseStage {
  readonly shown: ReadonlySignal<boolean>;
  readonly options: ReadonlySignal<{ multiple: boolean; groups: boolean }>;
  readonly pick: ReadonlySignal<SampledPosePick | null>;
  readonly presentation: ReadonlySignal<{ stamp: string } | null>;
  readonly handleSessionOpen: ReadonlySignal<boolean>;
  /** Turns the stage off. */
  leave(): void;
  /** Tells of every toggle and option change of the stage; answers the disposer. */
  listen(listener: (change: string) => void): () => void;
}

export interface SampledPoseHost {
  store(): EditorStore;
  stage: SampledPoseStage;
  /** Something holds the editor: an operation, playback or its preparation, a gesture, a modal session, a pen path or queued work. */
  blocked(): boolean;
  /** Playback runs or is being prepared. */
  playing(): boolean;
  /** The stage's artwork of a project at a frame (complete groups or roots). */
  sample(project: Project, frame: number, groups: boolean): SampledStageSample;
  showError(error: unknown): void;
  clearError(): void;
}

/** A handle gesture of the stage that prepares and publishes its edit: its kind, whether it drags a complete group, and the owner it captured at the press. */
export interface SampledPoseGesture {
  kind: SampledPoseKind;
  group: boolean;
  owner: SampledOwner | SampledGroupOwner;
}

export const RELEASE_LABELS: Record<SampledPoseKind, string> = {
  move: 'Promote and move sampled group on release',
  rotation: 'Promote and rotate sampled group on release',
  scale: 'Promote and scale sampled group on release',
  skew: 'Promote and skew sampled group on release',
};

export const RELEASE_MEMBERSHIP_CHANGED: Record<SampledPoseKind, string> = {
  move: 'The original sampled translation membership changed.',
  rotation: 'The original rotation membership changed.',
  scale: 'The original scale membership changed.',
  skew: 'The original skew membership changed.',
};

export const CHOOSE_COMPLETE_GROUP = 'Choose the original complete sampled group.';
export const DRAGGED_GROUP_CHANGED = 'The dragged sampled group changed.';
export const FINISH_CURRENT_EDIT = 'Finish the current edit before preparing a sampled pose.';
export const CHOOSE_SAMPLED_POSE = 'Choose a sampled stage pose.';
export const SAMPLED_POSE_CHANGED = 'The sampled stage pose changed. Select it again before promoting.';
export const SAMPLED_GROUP_CHANGED = 'The complete sampled group changed. Pick it again.';

/** The drafts each kind reads. */
const KIND_DRAFTS: Record<SampledPoseKind, SampledPoseDraft[]> = {
  move: ['x', 'y'],
  rotation: ['angle'],
  scale: ['sx', 'sy'],
  skew: ['skewAxis', 'skewAngle'],
};

export const PROMOTE_LABELS: Record<SampledPoseKind | 'none', string> = {
  skew: 'Promote and skew sampled stage pose',
  scale: 'Promote and scale sampled stage pose',
  rotation: 'Promote and rotate sampled stage pose',
  move: 'Promote and move sampled stage pose',
  none: 'Promote sampled stage pose',
};

/** The edit a kind makes of the drafts. */
export function draftEdit(kind: SampledPoseKind, drafts: SampledPoseDrafts): SampledPoseEdit {
  switch (kind) {
    case 'move':
      return { offset: { x: drafts.x, y: drafts.y } };
    case 'rotation':
      return { degrees: drafts.angle };
    case 'scale':
      return { scale: { x: drafts.sx / 100, y: drafts.sy / 100 } };
    case 'skew':
      return { skew: { axis: drafts.skewAxis, degrees: drafts.skewAngle } };
  }
}

/** Whether the drafts of a kind make an edit: finite, and neither nothing nor a whole turn. */
export function draftUsable(kind: SampledPoseKind, drafts: SampledPoseDrafts): boolean {
  const finite = (...values: number[]) => values.every(Number.isFinite);
  switch (kind) {
    case 'move':
      return finite(drafts.x, drafts.y) && (drafts.x !== 0 || drafts.y !== 0);
    case 'rotation':
      return finite(drafts.angle) && drafts.angle % 360 !== 0;
    case 'scale':
      return finite(drafts.sx, drafts.sy) && drafts.sx !== 0 && drafts.sy !== 0 && (drafts.sx !== 100 || drafts.sy !== 100);
    case 'skew':
      return finite(drafts.skewAngle) && drafts.skewAngle % 180 !== 0;
  }
}

export interface SampledPoseCommands {
  readonly drafts: ReadonlySignal<SampledPoseDrafts>;
  /** One counter per draft, bumped on every typed change. */
  readonly revisions: ReadonlySignal<Readonly<Record<SampledPoseDraft, number>>>;
  /** The standing proposal while it still matches the stage, pick and drafts, else null. */
  readonly proposal: ReadonlySignal<SampledPoseProposal | null>;
  setDraft<K extends SampledPoseDraft>(draft: K, value: SampledPoseDrafts[K]): void;
  resetDrafts(): void;
  /**
   * The pick promoted with the drafts of the kinds; a calling gesture may hold the handle session.
   * A drag's previews pass its memo, and answer a frozen candidate.
   */
  prepareSampledPose(kinds: readonly SampledPoseKind[], gesture?: SampledPoseGesture, memo?: SampledPoseDragMemo): PreparedSampledPose;
  previewSampledPose(kind: SampledPoseKind): void;
  /** Promotes the pick with at most one edit; with none it promotes without editing. */
  promoteSampledStagePose(kind?: SampledPoseKind): void;
  /** Publishes a gesture's release from the drafts it wrote; throws when the owner differs from the press's. */
  releaseSampledPose(gesture: SampledPoseGesture): void;
  discardProposal(): void;
  /** Writes drafts a handle drag computed; unlike typing it leaves the typing counters alone. */
  writeDrafts(values: Partial<SampledPoseDrafts>): void;
  /** Shows a proposal a handle drag prepared, or puts back the one that stood before it. */
  restoreProposal(proposal: SampledPoseProposal): void;
  /** Drops the proposal and resets the drafts on a new pick; answers the disposer. */
  install(): () => void;
}

const ZERO_REVISIONS: Record<SampledPoseDraft, number> = { x: 0, y: 0, angle: 0, sx: 0, sy: 0, skewAxis: 0, skewAngle: 0 };

export function createSampledPoseCommands(host: SampledPoseHost): SampledPoseCommands {
  const drafts = signal<SampledPoseDrafts>({ ...DEFAULT_POSE_DRAFTS });
  const revisions = signal<Record<SampledPoseDraft, number>>({ ...ZERO_REVISIONS });
  const standing = signal<SampledPoseProposal | null>(null);
  const { stage } = host;

  /** A proposal belongs to the shown stage, its pick and stamp, and the drafts it was made from. */
  const holds = (proposal: SampledPoseProposal): boolean => {
    const pick = stage.pick.value;
    const now = drafts.value;
    return (
      stage.shown.value &&
      !host.playing() &&
      pick !== null &&
      JSON.stringify(pick) === JSON.stringify(proposal.pick) &&
      stage.presentation.value?.stamp === proposal.stamp &&
      (Object.keys(DEFAULT_POSE_DRAFTS) as SampledPoseDraft[]).every((draft) => now[draft] === proposal[draft])
    );
  };
  const proposal = computed(() => {
    const current = standing.value;
    return current !== null && holds(current) ? current : null;
  });

  function prepareSampledPose(kinds: readonly SampledPoseKind[], gesture?: SampledPoseGesture, memo?: SampledPoseDragMemo): PreparedSampledPose {
    if (stage.options.peek().multiple || host.blocked() || (gesture === undefined && stage.handleSessionOpen.peek())) throw new Error(FINISH_CURRENT_EDIT);
    const pick = stage.pick.peek();
    if (!stage.shown.peek() || pick === null) throw new Error(CHOOSE_SAMPLED_POSE);
    if (gesture !== undefined && stage.options.peek().groups && !gesture.group) throw new Error(CHOOSE_COMPLETE_GROUP);
    const store = host.store();
    const state = store.state;
    const document = state.document.peek();
    const frame = state.frame.peek();
    const kept = memo?.entry;
    const text = kept && keepsJsonText(document, kept.document, kept.text) ? kept.text : jsonText(document);
    const groups = stage.options.peek().groups;
    const given = kinds.flatMap((kind) => KIND_DRAFTS[kind]);
    const values = JSON.stringify(given.map((draft) => [drafts.peek()[draft], revisions.peek()[draft]]));
    const validate = () => {
      const now = stage.pick.peek();
      const same =
        host.store() === store &&
        stage.shown.peek() &&
        state.document.peek() === document &&
        state.frame.peek() === frame &&
        stage.options.peek().groups === groups &&
        now !== null &&
        JSON.stringify(now) === JSON.stringify(pick) &&
        JSON.stringify(given.map((draft) => [drafts.peek()[draft], revisions.peek()[draft]])) === values &&
        keepsJsonText(state.document.peek(), document, text);
      if (!same) throw new Error(SAMPLED_POSE_CHANGED);
    };
    const edit: SampledPoseEdit = Object.assign({}, ...kinds.map((kind) => draftEdit(kind, drafts.peek())));
    if (!groups && kept && kept.document === document && kept.frame === frame && kept.pick === JSON.stringify(pick)) {
      validate();
      const candidate = kept.editor.edit(edit);
      validate();
      return { snapshot: kept.snapshot, candidate, owner: kept.owner, pick, validate };
    }
    const snapshot = validateProject(cloneJson(document));
    validate();
    if (groups) {
      const capture = captureSampledGroups(() => ({ project: snapshot, revision: 0, frame }));
      try {
        const owner = capture.resolveGroup(pick.layerId, pick.shapeId);
        if (owner.groupId !== pick.groupId || JSON.stringify(owner.shapeIds) !== JSON.stringify(pick.shapeIds)) throw new Error(SAMPLED_GROUP_CHANGED);
        if (gesture !== undefined && (owner.spanId !== gesture.owner.spanId || owner.start !== gesture.owner.start || owner.end !== gesture.owner.end || owner.frame !== gesture.owner.frame)) {
          throw new Error(DRAGGED_GROUP_CHANGED);
        }
        const candidate = capture.prepareGroupPromotion(pick.layerId, pick.shapeId, edit);
        validate();
        return { snapshot, candidate, owner, pick, validate };
      } finally {
        capture.dispose();
      }
    }
    const capture = captureSampledRoots(() => ({ project: snapshot, revision: 0 }), frame);
    try {
      const owner = capture.resolve(pick.layerId, pick.shapeId);
      if (memo === undefined) {
        const candidate = promoteSampledPose(snapshot, owner, edit);
        validate();
        return { snapshot, candidate, owner, pick, validate };
      }
      const poses = sampledPoseEditor(snapshot, owner);
      memo.entry = { document, text, frame, pick: JSON.stringify(pick), snapshot, owner, editor: poses };
      const candidate = poses.edit(edit);
      validate();
      return { snapshot, candidate, owner, pick, validate };
    } finally {
      capture.dispose();
    }
  }

  const editor = {
    store: host.store,
    selectionSetOpen: () => stage.options.peek().multiple,
    leaveSampledStage: () => {
      standing.value = null;
      stage.leave();
    },
    clearError: host.clearError,
  };

  const commands: SampledPoseCommands = {
    drafts,
    revisions,
    proposal,
    setDraft(draft, value) {
      batch(() => {
        drafts.value = { ...drafts.peek(), [draft]: value };
        revisions.value = { ...revisions.peek(), [draft]: revisions.peek()[draft] + 1 };
      });
    },
    resetDrafts() {
      batch(() => {
        drafts.value = { ...DEFAULT_POSE_DRAFTS };
        standing.value = null;
      });
    },
    prepareSampledPose,
    previewSampledPose(kind) {
      try {
        const prepared = prepareSampledPose([kind]);
        const { frame } = prepared.owner;
        const pose = host.sample(prepared.candidate, frame, stage.options.peek().groups);
        validateProject(prepared.candidate);
        prepared.validate();
        const stamp = stage.presentation.peek()?.stamp;
        if (stamp === undefined) throw new Error(SAMPLED_POSE_CHANGED);
        standing.value = { ...drafts.peek(), kind, pick: prepared.pick as SampledPosePick, stamp, pose };
        host.clearError();
      } catch (error) {
        host.showError(error);
      }
    },
    promoteSampledStagePose(kind) {
      if (host.blocked() || stage.handleSessionOpen.peek() || !stage.shown.peek() || stage.pick.peek() === null) return;
      try {
        const prepared = prepareSampledPose(kind === undefined ? [] : [kind]);
        publishSampledPose(editor, prepared, PROMOTE_LABELS[kind ?? 'none']);
      } catch (error) {
        host.showError(error);
      }
    },
    releaseSampledPose(gesture) {
      const prepared = prepareSampledPose([gesture.kind], gesture);
      const identity = (owner: SampledOwner | SampledGroupOwner) =>
        JSON.stringify([owner.layerId, owner.shapeId, owner.spanId, owner.start, owner.end, owner.frame, 'groupId' in owner ? [owner.groupId, owner.shapeIds] : null]);
      if (identity(prepared.owner) !== identity(gesture.owner)) throw new Error(RELEASE_MEMBERSHIP_CHANGED[gesture.kind]);
      publishSampledPose(editor, prepared, gesture.group ? RELEASE_LABELS[gesture.kind] : PROMOTE_LABELS[gesture.kind]);
    },
    discardProposal() {
      standing.value = null;
    },
    writeDrafts(values) {
      if (Object.keys(values).length > 0) drafts.value = { ...drafts.peek(), ...values };
    },
    restoreProposal(proposal) {
      standing.value = proposal;
    },
    install() {
      let last = stage.pick.peek();
      const stopPick = effect(() => {
        const pick = stage.pick.value;
        if (JSON.stringify(pick) === JSON.stringify(last)) return;
        last = pick;
        if (pick !== null) commands.resetDrafts();
        else standing.value = null;
      });
      // Once the proposal stops matching, it is gone for good.
      const stopProposal = effect(() => {
        const current = standing.value;
        if (current !== null && !holds(current)) standing.value = null;
      });
      // Every stage change drops the proposal; a switch of complete groups also resets the drafts.
      const stopStage = stage.listen((change) => {
        if (change === 'groups') commands.resetDrafts();
        else standing.value = null;
      });
      return () => {
        stopPick();
        stopProposal();
        stopStage();
      };
    },
  };
  return commands;
}
