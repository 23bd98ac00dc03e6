// "Edit live tween": the command opens on a snapshot when some layer has a
// live span, and its `apply` publishes the dialog's change requests through
// the motion engine's update admission as one undo step.
import { assertLiveData, contentStamp } from '../base/plainData';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { updateLiveMotionSpans } from '../motion/liveMotionAdmission';
import { keyShapeIds, openLiveCommand, publishLiveCandidate, type LiveCommandHost, type LiveCommandRecord } from './liveCommand';
import { callSynchronously } from '../presentation/liveStageSource';
import type { LiveEditRequest } from './liveTweenEdit';

export const EDIT_LIVE_TWEEN = 'Edit live tween';

export type LiveEditRecheck = () => unknown;

export interface LiveEditRecord extends LiveCommandRecord {
  /** Publishes the requests as one undo step; throws the first refusal. */
  apply(requests: unknown, recheck: LiveEditRecheck, includeNested: unknown): void;
}


/** Opens "Edit live tween"; the record's `apply` publishes. */
export function editLiveTween(host: LiveCommandHost): LiveEditRecord | null {
  const record = openLiveCommand(host, {
    mode: 'liveEdit',
    available: hasLiveMotionSpans,
    check(project) {
      assertLiveData(project);
      validateProject(project);
    },
    contextMessage: 'Live edit source or editor context changed. Reopen the command.',
    snapshotMessage: 'Live edit original snapshot changed.',
    closedMessage: 'Live edit closed or original snapshot changed.',
    compareSnapshot: true,
    watchView: true,
  }) as LiveEditRecord | null;
  if (!record) return null;
  let running = false;
  record.apply = (requests, recheck, includeNested) => {
    if (running) throw new Error('Live tween editing cannot reenter.');
    running = true;
    try {
      applyEdit(host, record, requests, recheck, includeNested);
    } finally {
      running = false;
    }
  };
  return record;
}

function applyEdit(host: LiveCommandHost, record: LiveEditRecord, input: unknown, recheck: LiveEditRecheck, includeNested: unknown): void {
  if (typeof includeNested !== 'boolean') throw new Error('Choose explicit nested movie edit scope.');
  assertLiveData(input);
  const stamp = contentStamp({ input, includeNested });
  if (!Array.isArray(input) || input.length === 0) throw new Error('Choose existing complete live tween records.');
  const requests = input as LiveEditRequest[];
  const clone = structuredClone(requests);
  const admission = () => {
    callSynchronously(recheck, 'Live edit admission must be synchronous.');
    record.validate();
    if (contentStamp({ input, includeNested }) !== stamp || contentStamp({ input: clone, includeNested }) !== stamp) throw new Error('Live edit request changed.');
  };
  admission();
  const { snapshot } = record;
  const spanOf = (request: LiveEditRequest) =>
    snapshot.layers.find((layer) => layer.id === request.layerId)?.liveMotionSpans?.find((span) => span.id === request.spanId);
  if (!includeNested && clone.some((request) => spanOf(request)?.symbolContinuity === 'movie-trees')) {
    throw new Error('Nested movie tween editing requires separate explicit controls.');
  }
  const candidate = updateLiveMotionSpans(snapshot, clone, { validate: admission });
  validateProject(candidate);
  const candidateStamp = contentStamp(candidate);
  if (candidateStamp === record.context.stamp) throw new Error('Live tween settings are unchanged.');
  const candidateText = JSON.stringify(candidate);
  const focus = clone.find((request) => request.layerId === record.track) ?? clone[0];
  const span = spanOf(focus);
  const selection = span ? keyShapeIds(snapshot, focus.layerId, span.start) : [];
  if (!span || selection.length === 0) throw new Error('Choose original live tween endpoint artwork.');
  const before = structuredClone(snapshot);
  publishLiveCandidate(host, {
    record,
    candidate,
    label: EDIT_LIVE_TWEEN,
    frame: span.start,
    layer: focus.layerId,
    selection,
    lastCheck() {
      admission();
      if (contentStamp(candidate) !== candidateStamp || JSON.stringify(candidate) !== candidateText || contentStamp(before) !== record.context.stamp) {
        throw new Error('Live edit publication data changed.');
      }
      record.validate();
      if (contentStamp({ input, includeNested }) !== stamp || contentStamp({ input: clone, includeNested }) !== stamp) {
        throw new Error('Live edit request changed before publication.');
      }
    },
  });
}
