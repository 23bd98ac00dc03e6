// "Create live tween": the opening of the command (its record, the snapshot
// and one span identity per root layer) and the publication of a request as
// one undo step. The motion engine admits the new spans on the snapshot; the
// editor's document changes only when everything captured at opening still
// holds and the dialog's choices are the ones the request was made from.
import { assertLiveData, assertPlainData, contentStamp, isPlainRecord } from '../base/plainData';
import type { MotionEasing } from '../document/easing';
import type { LiveMotionSpan, MotionSpanOptions } from '../document/motionRecords';
import type { Project } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import { validateProject } from '../document/validateProject';
import { addLiveMotionSpans } from '../motion/liveMotionAdmission';
import { keyShapeIds, openLiveCommand, publishLiveCandidate, type LiveCommandHost, type LiveCommandRecord } from './liveCommand';
import { callSynchronously } from '../presentation/liveStageSource';

export const CREATE_LIVE_TWEEN = 'Create live tween';

/** What the dialog hands to the command. */
export interface LiveTweenRequest {
  start: number;
  end: number;
  tracks: string[];
  ease: MotionEasing;
  options?: MotionSpanOptions;
  symbolContinuity?: LiveMotionSpan['symbolContinuity'];
  rotation?: MotionRotation;
  nestedGraphicMovies?: LiveMotionSpan['nestedGraphicMovies'];
}

const REQUEST_KEYS = new Set(['start', 'end', 'tracks', 'ease', 'options', 'rotation', 'symbolContinuity', 'nestedGraphicMovies']);
const SPAN_EXTRAS = ['options', 'rotation', 'symbolContinuity', 'nestedGraphicMovies'] as const;

export type LiveCreateRecheck = () => unknown;

/** The record of an open "Create live tween" command. */
export interface LiveCreateRecord extends LiveCommandRecord {
  /** The span identity drawn for every root layer of the snapshot. */
  spanIds: ReadonlyMap<string, string>;
  /** Publishes the request as one undo step; throws the first refusal. */
  apply(request: unknown, recheck: LiveCreateRecheck): void;
}

/** Opens "Create live tween" with one random span identity per root layer; the record's `apply` publishes. */
export function createLiveTween(host: LiveCommandHost): LiveCreateRecord | null {
  const record = openLiveCommand(host, {
    mode: 'liveCreate',
    available: () => true,
    check(project) {
      assertLiveData(project);
      validateProject(project);
    },
    contextMessage: 'Live creation source or editor context changed. Reopen the command.',
    snapshotMessage: 'Live creation original snapshot changed.',
    closedMessage: 'Live creation closed or original snapshot changed.',
    compareSnapshot: true,
    watchView: true,
  }) as LiveCreateRecord | null;
  if (!record) return null;
  record.spanIds = new Map(record.snapshot.layers.map((layer) => [layer.id, crypto.randomUUID()]));
  let running = false;
  record.apply = (request, recheck) => {
    if (running) throw new Error('Live tween creation cannot reenter.');
    running = true;
    try {
      applyCreation(host, record, request, recheck);
    } finally {
      running = false;
    }
  };
  return record;
}

function applyCreation(host: LiveCommandHost, record: LiveCreateRecord, request: unknown, recheck: LiveCreateRecheck): void {
  assertLiveData(request);
  const requestStamp = contentStamp(request);
  if (!isPlainRecord(request) || !Object.keys(request).every((key) => REQUEST_KEYS.has(key)) || !Array.isArray(request.tracks) || request.tracks.length === 0) {
    throw new Error('Choose complete original live tracks and endpoint data.');
  }
  const clone = structuredClone(request) as unknown as LiveTweenRequest;
  const admission = () => {
    callSynchronously(recheck, 'Live creation admission must be synchronous.');
    record.validate();
    if (contentStamp(request) !== requestStamp || contentStamp(clone) !== requestStamp) throw new Error('Live creation request changed.');
  };
  admission();
  if (clone.symbolContinuity !== undefined) {
    assertPlainData(host.store().state.document.peek());
    admission();
  }
  const requests = clone.tracks.map((layerId) => {
    const id = record.spanIds.get(layerId);
    if (id === undefined) throw new Error('Choose original root track identities.');
    const span: Record<string, unknown> = { id, start: clone.start, end: clone.end, ease: clone.ease };
    for (const key of SPAN_EXTRAS) if (clone[key] !== undefined) span[key] = clone[key];
    return { layerId, span };
  });
  const { snapshot } = record;
  const candidate: Project = addLiveMotionSpans(snapshot, requests, { validate: admission });
  const candidateStamp = contentStamp(candidate);
  validateProject(candidate);
  const candidateText = JSON.stringify(candidate);
  const focus = clone.tracks.includes(record.track) ? record.track : clone.tracks[0];
  const selection = keyShapeIds(candidate, focus, clone.start);
  if (selection.length === 0) throw new Error('Choose original authored endpoint artwork.');
  const before = structuredClone(snapshot);
  publishLiveCandidate(host, {
    record,
    candidate,
    label: CREATE_LIVE_TWEEN,
    frame: clone.start,
    layer: focus,
    selection,
    lastCheck() {
      admission();
      if (contentStamp(candidate) !== candidateStamp || JSON.stringify(candidate) !== candidateText || contentStamp(before) !== record.context.stamp) {
        throw new Error('Live creation publication data changed.');
      }
      record.validate();
      if (contentStamp(request) !== requestStamp || contentStamp(clone) !== requestStamp) throw new Error('Live creation request changed before publication.');
    },
  });
}
