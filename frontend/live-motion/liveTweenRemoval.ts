// Removing live tweens: the chosen spans (their recipes) leave their layers
// through the motion engine's removal admission; every authored key and its
// artwork stays, and nothing is sampled, so a span whose geometry no longer
// samples can still be removed.
import { contentStamp } from '../base/plainData';
import { checkLiveDataValues } from '../document/motionRecords';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { removeLiveMotionSpans } from '../motion/liveMotionAdmission';
import { callSynchronously } from '../presentation/liveStageSource';
import {
  keyShapeIds,
  openLiveCommand,
  publishLiveCandidate,
  type LiveCommandHost,
  type LiveCommandRecord,
} from './liveCommand';

export const REMOVE_LIVE_TWEEN = 'Remove live tween';

/** One live span of the snapshot as the removal dialog lists it. */
export interface RemovalRow {
  layerId: string;
  spanId: string;
  name: string;
  start: number;
  end: number;
  /** The layer is visible and unlocked. */
  enabled: boolean;
}

export interface RemovalRequest {
  layerId: string;
  spanId: string;
}

export type RemovalRecheck = () => unknown;

export interface RemovalRecord extends LiveCommandRecord {
  apply(requests: RemovalRequest[], recheck: RemovalRecheck): void;
}

/** Every live span of every layer, in layer order then span order. */
export function removalRows(project: Project): RemovalRow[] {
  return project.layers.flatMap((layer) =>
    (layer.liveMotionSpans ?? []).map((span) => ({
      layerId: layer.id,
      spanId: span.id,
      name: layer.name,
      start: span.start,
      end: span.end,
      enabled: layer.visible && !layer.locked,
    })),
  );
}

/** The row ticked at opening: the enabled span of the opening layer around the frame, else that layer's first, else the first enabled. */
export function initialRemovalRow(rows: readonly RemovalRow[], at: number, track: string): RemovalRow | undefined {
  const enabled = rows.filter((row) => row.enabled);
  const own = enabled.filter((row) => row.layerId === track);
  return own.find((row) => row.start <= at && at <= row.end) ?? own[0] ?? enabled[0];
}

/** Opens "Remove live tween"; the record's `apply` publishes the removal as one undo step. */
export function removeLiveTween(host: LiveCommandHost): RemovalRecord | null {
  const record = openLiveCommand(host, {
    mode: 'liveRemove',
    available: hasLiveMotionSpans,
    check(project) {
      checkLiveDataValues(project);
      validateProject(project);
    },
    contextMessage: 'Live removal source or editor context changed. Reopen the command.',
    snapshotMessage: 'Live removal original snapshot changed.',
    closedMessage: 'Live removal closed or original snapshot changed.',
    compareSnapshot: true,
  }) as RemovalRecord | null;
  if (!record) return null;
  let running = false;
  record.apply = (requests, recheck) => {
    if (running) throw new Error('Live tween removal cannot reenter.');
    running = true;
    try {
      applyRemoval(host, record, requests, recheck);
    } finally {
      running = false;
    }
  };
  return record;
}

function applyRemoval(host: LiveCommandHost, record: RemovalRecord, requests: RemovalRequest[], recheck: RemovalRecheck): void {
  checkLiveDataValues(requests);
  const requestStamp = contentStamp(requests);
  if (!Array.isArray(requests) || requests.length === 0) throw new Error('Choose existing complete live tween records.');
  const clone = structuredClone(requests);
  const admission = () => {
    callSynchronously(recheck, 'Live removal admission must be synchronous.');
    record.validate();
    if (contentStamp(requests) !== requestStamp || contentStamp(clone) !== requestStamp) throw new Error('Live removal request changed.');
  };
  const { snapshot } = record;
  const candidate = removeLiveMotionSpans(snapshot, clone, { validate: admission });
  validateProject(candidate);
  const candidateStamp = contentStamp(candidate);
  const candidateText = JSON.stringify(candidate);
  const focus = clone.find((request) => request.layerId === record.track) ?? clone[0];
  const span = snapshot.layers.find((layer) => layer.id === focus.layerId)?.liveMotionSpans?.find((entry) => entry.id === focus.spanId);
  const selection = span ? keyShapeIds(snapshot, focus.layerId, span.start) : [];
  if (!span || selection.length === 0) throw new Error('Choose original live tween endpoint artwork.');
  publishLiveCandidate(host, {
    record,
    candidate,
    label: REMOVE_LIVE_TWEEN,
    frame: span.start,
    layer: focus.layerId,
    selection,
    lastCheck() {
      admission();
      if (contentStamp(candidate) !== candidateStamp || JSON.stringify(candidate) !== candidateText || contentStamp(snapshot) !== record.context.stamp) {
        throw new Error('Live removal publication data changed.');
      }
      record.validate();
      if (contentStamp(requests) !== requestStamp || contentStamp(clone) !== requestStamp) throw new Error('Live removal request changed before publication.');
    },
  });
}
