// The group and symbol live splits: a preserved key inside live spans of
// complete outer groups, graphic symbols, movie clips or nested movie clips.
// Each kind captures the frame, picks one owner per chosen track (the first
// symbol instance or outer group of the span's start key), lets the motion
// engine cut the span with the kind's own procedure, and offers the candidate
// for a preview before one labelled undo step publishes it.
import { assertPlainData, contentStamp } from '../base/plainData';
import { checkLiveDataValues, type LiveMotionSpan } from '../document/motionRecords';
import type { Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { splitLiveGraphicSpan, splitLiveGroupSpan, splitLiveMovieSpan, splitLiveNestedMovieSpan } from '../motion/liveTweenSplit';
import { compileMovieClockPlan } from '../motion/movieClock';
import { outerGroups } from './liveGroupCubic';
import { openLiveCommand, publishLiveCandidate, type LiveCommandHost, type LiveCommandRecord } from './liveCommand';
import { callSynchronously } from '../presentation/liveStageSource';
import { captureLiveSplit, type LiveSplitCapture, type LiveSplitOwner, type SplitCaptureRules, type SplitTrack } from './liveSplitCapture';
import { prepareLiveSplit, type LiveSplitRequest, type SplitPreparationRules } from './liveSplitPreparation';

export type LiveSplitKind = 'group' | 'graphic' | 'movie' | 'movie-tree';

const isInstance = (shape: Shape) => shape.kind === 'symbol' && typeof shape.symbolId === 'string';
const isMovieInstance = (shape: Shape) => isInstance(shape) && shape.symbolPlayback?.mode === 'movie';

function instanceRules(
  word: 'graphic' | 'movie',
  picks: (shape: Shape) => boolean,
): Pick<SplitCaptureRules, 'choices' | 'owner' | 'identityMessage'> {
  return {
    identityMessage: `Choose original ${word} string identities.`,
    choices: (track: SplitTrack, startShapes: readonly Shape[]) =>
      startShapes.filter(picks).map((shape) => ({ layerId: track.layerId, spanId: track.spanId, shapeId: shape.id, symbolId: shape.symbolId })),
    owner(track, id, startShapes) {
      const shape = startShapes.find((candidate) => candidate.id === id);
      if (!track || !shape || !picks(shape)) throw new Error(`Choose an original ${word} instance with split space on both sides.`);
      return { shapeId: id, symbolId: shape.symbolId };
    },
  };
}

const clockStamp = (project: Project) => contentStamp(compileMovieClockPlan(project));

export const GROUP_SPAN = (span: LiveMotionSpan) => span.rotation?.rigidGroups === true;

export const CAPTURE_RULES: Record<LiveSplitKind, SplitCaptureRules> = {
  graphic: {
    subject: 'Live graphic split',
    readerMessage: 'Choose a live graphic split source reader.',
    enumerableMessage: 'Live graphic split source requires original data fields.',
    dataCheck: assertPlainData,
    spanTest: (span) => span.symbolContinuity === 'graphics',
    membershipMessage: 'Live graphic split artwork membership changed.',
    ...instanceRules('graphic', isInstance),
  },
  movie: {
    subject: 'Live movie split',
    readerMessage: 'Choose a live movie split source reader.',
    enumerableMessage: 'Live movie split source requires original data fields.',
    dataCheck: assertPlainData,
    readerGuard: { cannot: 'Original movie split source cannot reenter.', reentered: 'Original movie split source reentered.' },
    spanTest: (span) => span.symbolContinuity === 'movies',
    membershipMessage: 'Live movie split artwork membership changed.',
    clockStamp,
    ...instanceRules('movie', isMovieInstance),
  },
  'movie-tree': {
    subject: 'Live nested movie split',
    readerMessage: 'Choose a live nested movie split source reader.',
    enumerableMessage: 'Live nested movie split source requires original data fields.',
    dataCheck: assertPlainData,
    checkEveryRead: true,
    readerGuard: { cannot: 'Original nested movie split source cannot reenter.', reentered: 'Original nested movie split source reentered.' },
    spanTest: (span) => span.symbolContinuity === 'movie-trees',
    membershipMessage: 'Live nested movie split artwork membership changed.',
    clockStamp,
    ...instanceRules('movie', isMovieInstance),
  },
  group: {
    subject: 'Live group split',
    readerMessage: 'Choose a live group split source reader.',
    dataCheck: checkLiveDataValues,
    spanTest: GROUP_SPAN,
    membershipMessage: 'Live group split artwork membership changed.',
    identityMessage: 'Choose original group string identities.',
    choices: (track, startShapes) => [...outerGroups(startShapes).keys()].map((groupId) => ({ layerId: track.layerId, spanId: track.spanId, groupId })),
    owner(track, id, startShapes) {
      const members = outerGroups(startShapes).get(id)?.map((shape) => shape.id);
      if (!track || !members) throw new Error('Choose an original complete outer group with split space on both sides.');
      return { shapeId: members[0], groupId: id, groupShapeIds: Object.freeze(members) };
    },
  },
};

/** Group distance timing: plain, the original distance timing, or continued saved distance timing. */
export type GroupTiming = 'plain' | 'original' | 'continued';

function preparationRules(kind: LiveSplitKind, timing: GroupTiming = 'plain'): SplitPreparationRules {
  const word = kind === 'movie-tree' ? 'nested movie' : kind;
  const Word = word.charAt(0).toUpperCase() + word.slice(1);
  // The dense, enumerable, own, synchronous and once sentences of nested movies use the word movie.
  const plainWord = kind === 'movie-tree' ? 'movie' : kind;
  const strict = {
    denseMessage: `Choose original dense ${plainWord} split requests.`,
    fieldsMessage: `Choose original enumerable ${plainWord} split owner/identity data.`,
    ownFieldMessage: `Choose an own ${plainWord} split admission field.`,
    synchronousFieldMessage: `Choose a synchronous ${plainWord} split admission data field.`,
    crossedMessage: `${Word} split requests changed, reentered or crossed capture scopes.`,
    sourceMessage: `${Word} split original source changed.`,
  };
  const base = {
    dataCheck: kind === 'group' ? checkLiveDataValues : assertPlainData,
    emptyMessage: `Choose original live ${word} split requests.`,
    ownerMessage: `Choose an original private live ${word} split owner.`,
    onceMessage: `Choose each complete ${plainWord} recipe once.`,
    strict,
  };
  switch (kind) {
    case 'graphic':
      return { ...base, cut: splitLiveGraphicSpan };
    case 'movie':
    case 'movie-tree':
      return {
        ...base,
        cut: kind === 'movie' ? splitLiveMovieSpan : splitLiveNestedMovieSpan,
        clock: {
          stamp: clockStamp,
          candidateMessage: `${Word} split complete candidate changed original clock topology.`,
          outputMessage: `${Word} split complete output changed original clock topology.`,
        },
      };
    case 'group':
      return {
        ...base,
        detachedMessage: timing === 'plain' ? undefined : 'Restricted split clone is not detached from original data.',
        cut: (project, layer, span, frame, id) =>
          timing === 'plain'
            ? splitLiveGroupSpan(project, layer, span, frame, id)
            : splitLiveGroupSpan(project, layer, span, frame, id, true, false, timing === 'continued'),
      };
  }
}

/** Captures the frame for the splits of a kind. */
export function captureKindSplit(kind: LiveSplitKind, reader: unknown): LiveSplitCapture {
  return captureLiveSplit(reader, CAPTURE_RULES[kind]);
}

export const captureLiveGraphicSplit = (reader: unknown) => captureKindSplit('graphic', reader);
export const captureLiveMovieSplit = (reader: unknown) => captureKindSplit('movie', reader);
export const captureLiveNestedMovieSplit = (reader: unknown) => captureKindSplit('movie-tree', reader);
export const captureLiveGroupSplit = (reader: unknown) => captureKindSplit('group', reader);

export const prepareLiveGraphicSplit = (requests: unknown, options: unknown) => prepareLiveSplit(requests, options, preparationRules('graphic'));
export const prepareLiveMovieSplit = (requests: unknown, options: unknown) => prepareLiveSplit(requests, options, preparationRules('movie'));
export const prepareLiveNestedMovieSplit = (requests: unknown, options: unknown) => prepareLiveSplit(requests, options, preparationRules('movie-tree'));
/** The group preparation in its timing variant. */
export const prepareLiveGroupSplit = (requests: unknown, options: unknown, timing: GroupTiming = 'plain') =>
  prepareLiveSplit(requests, options, preparationRules('group', timing));

// ------------------------------------------------------------ the commands

interface KindCommand {
  word: string;
  Word: string;
  undoLabel: string;
  spanTest(span: LiveMotionSpan): boolean;
  openingCheck(value: unknown): void;
  trackMessage: string;
}

export const KIND_COMMANDS: Record<LiveSplitKind, KindCommand> = {
  group: {
    word: 'group',
    Word: 'Group',
    undoLabel: 'Insert preserved live group tween key',
    spanTest: GROUP_SPAN,
    openingCheck: checkLiveDataValues,
    trackMessage: 'Choose an original visible unlocked complete-group track with split space.',
  },
  graphic: {
    word: 'graphic',
    Word: 'Graphic',
    undoLabel: 'Insert preserved live graphic tween key',
    spanTest: CAPTURE_RULES.graphic.spanTest,
    openingCheck: assertPlainData,
    trackMessage: 'Choose an original visible unlocked graphic track with split space.',
  },
  movie: {
    word: 'movie',
    Word: 'Movie',
    undoLabel: 'Insert preserved live movie tween key',
    spanTest: CAPTURE_RULES.movie.spanTest,
    openingCheck: assertPlainData,
    trackMessage: 'Choose an original visible unlocked movie track with split space.',
  },
  'movie-tree': {
    word: 'nested movie',
    Word: 'Nested movie',
    undoLabel: 'Insert preserved live nested movie tween key',
    spanTest: CAPTURE_RULES['movie-tree'].spanTest,
    openingCheck: assertPlainData,
    trackMessage: 'Choose an original visible unlocked nested movie track with split space.',
  },
};

/** Group distance timing flags of a split request. */
export interface GroupClockFlags {
  originalClock: boolean;
  recursiveClock: boolean;
}

export interface KindSplitRecord extends LiveCommandRecord {
  kind: LiveSplitKind;
  /** A candidate document for a preview; nothing changes. */
  prepare(target: number, ids: string[], validate: () => unknown, clock?: GroupClockFlags): Project;
  /** Publishes the split as one undo step. */
  apply(target: number, ids: string[], validate: () => unknown, clock?: GroupClockFlags): void;
}

/** Opens the split command of a kind; refused while no layer has a span of the kind. */
export function openKindSplit(host: LiveCommandHost, kind: LiveSplitKind): KindSplitRecord | null {
  const command = KIND_COMMANDS[kind];
  const record = openLiveCommand(host, {
    mode: 'liveSplit',
    subMode: kind,
    available: (project) => project.layers.some((layer) => (layer.liveMotionSpans ?? []).some(command.spanTest)),
    check(project) {
      command.openingCheck(project);
      validateProject(project);
    },
    contextMessage: `Original live ${command.word} split source or editor context changed.`,
    snapshotMessage: `Original ${command.word} split snapshot changed.`,
    closedMessage: `Live ${command.word} split command closed or changed.`,
    compareSnapshot: true,
    watchView: true,
  }) as KindSplitRecord | null;
  if (!record) return null;
  record.kind = kind;
  // One right-hand span id per layer for the life of the command: previews show the ids the insertion writes.
  const spanIds = new Map<string, string>();
  const spanId = (layerId: string) => {
    if (!spanIds.has(layerId)) spanIds.set(layerId, crypto.randomUUID());
    return spanIds.get(layerId)!;
  };
  let preparing = false;
  let publishing = false;

  const preparation = (target: number, ids: string[], validate: () => unknown, clock: GroupClockFlags | undefined) => {
    if (preparing) throw new Error(`${command.Word} split preparation cannot reenter.`);
    preparing = true;
    try {
      const inputs = kind === 'group' ? { target, ids, ...(clock ?? {}) } : { target, ids };
      command.openingCheck(inputs);
      const inputStamp = contentStamp(inputs);
      const clone = structuredClone(inputs);
      const admission = () => {
        callSynchronously(validate, `${command.Word} split admission must be synchronous.`);
        record.validate();
        if (contentStamp(inputs) !== inputStamp || contentStamp(clone) !== inputStamp) throw new Error(`${command.Word} split inputs changed.`);
      };
      admission();
      const integerMessage = `Choose an integer frame and distinct original ${command.word} tracks.`;
      if (
        !Number.isSafeInteger(clone.target) ||
        !Array.isArray(clone.ids) ||
        clone.ids.length === 0 ||
        clone.ids.some((id) => typeof id !== 'string' || id === '') ||
        new Set(clone.ids).size !== clone.ids.length
      ) {
        throw new Error(integerMessage);
      }
      let timing: GroupTiming = 'plain';
      if (kind === 'group') {
        const flags = clone as { originalClock?: unknown; recursiveClock?: unknown };
        if (typeof flags.recursiveClock !== 'boolean' || (flags.recursiveClock && flags.originalClock === true)) throw new Error('Choose one explicit group distance timing mode.');
        if (typeof flags.originalClock !== 'boolean') throw new Error(integerMessage);
        timing = flags.recursiveClock ? 'continued' : flags.originalClock ? 'original' : 'plain';
      }
      const capture = captureKindSplit(kind, () => {
        admission();
        return { project: record.snapshot, revision: record.context.revision, frame: clone.target };
      });
      try {
        const choices = capture.choices;
        const requests: LiveSplitRequest[] = clone.ids.map((layerId) => {
          const choice = choices.find((entry) => entry.layerId === layerId);
          if (!choice) throw new Error(command.trackMessage);
          return { owner: capture.resolve(layerId, (kind === 'group' ? choice.groupId : choice.shapeId)!), rightSpanId: spanId(layerId) };
        });
        const candidate = prepareLiveSplit(requests, { validate: admission }, preparationRules(kind, timing));
        const primary = requests.find((request) => request.owner.layerId === record.track)?.owner ?? requests[0].owner;
        return { candidate, capture, primary, admission };
      } catch (error) {
        capture.dispose();
        throw error;
      }
    } finally {
      preparing = false;
    }
  };

  record.prepare = (target, ids, validate, clock) => {
    if (publishing) throw new Error(`${command.Word} split publication is active.`);
    const prepared = preparation(target, ids, validate, clock);
    try {
      prepared.admission();
      return prepared.candidate;
    } finally {
      prepared.capture.dispose();
    }
  };

  record.apply = (target, ids, validate, clock) => {
    if (publishing) throw new Error(`${command.Word} split publication cannot reenter.`);
    publishing = true;
    let capture: LiveSplitCapture | undefined;
    try {
      const prepared = preparation(target, ids, validate, clock);
      capture = prepared.capture;
      const { candidate, primary, admission } = prepared;
      const candidateStamp = contentStamp(candidate);
      validateProject(candidate);
      const candidateText = JSON.stringify(candidate);
      const selection = [...primary.shapeIds];
      const selectionStamp = contentStamp(selection);
      const before = structuredClone(record.snapshot);
      const unchanged = () =>
        contentStamp(candidate) === candidateStamp &&
        JSON.stringify(candidate) === candidateText &&
        contentStamp(before) === record.context.stamp &&
        contentStamp(selection) === selectionStamp;
      publishLiveCandidate(host, {
        record,
        candidate,
        label: command.undoLabel,
        frame: target,
        layer: primary.layerId,
        selection,
        lastCheck() {
          admission();
          resolveAgain(capture!, primary);
          if (!unchanged()) throw new Error(`${command.Word} split publication data changed.`);
          if (kind === 'movie-tree') {
            admission();
            assertPlainData(candidate);
            assertPlainData(before);
            assertPlainData(selection);
            if (!unchanged()) throw new Error('Nested movie split final publication data changed.');
          }
          admission();
        },
      });
    } finally {
      capture?.dispose();
      publishing = false;
    }
  };
  return record;
}

/** The primary owner resolves again: its capture is still current. */
function resolveAgain(capture: LiveSplitCapture, owner: LiveSplitOwner): void {
  capture.resolve(owner.layerId, owner.groupId ?? owner.shapeId);
}

export const insertPreservedLiveGroupKey = (host: LiveCommandHost) => openKindSplit(host, 'group');
export const insertPreservedLiveGraphicKey = (host: LiveCommandHost) => openKindSplit(host, 'graphic');
export const insertPreservedLiveMovieKey = (host: LiveCommandHost) => openKindSplit(host, 'movie');
export const insertPreservedLiveNestedMovieKey = (host: LiveCommandHost) => openKindSplit(host, 'movie-tree');
