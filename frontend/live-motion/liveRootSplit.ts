// The root live split: an editable key inserted inside plain live spans at a
// chosen frame, each span cut there into two live spans that show exactly
// the animation it showed ("Insert live tween key…").
import { contentStamp } from '../base/plainData';
import { checkLiveDataValues, type LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { splitLiveMotionSpan } from '../motion/liveTweenSplit';
import { openLiveCommand, publishLiveCandidate, type LiveCommandHost, type LiveCommandRecord } from './liveCommand';
import { captureLiveSplit, type LiveSplitCapture, type SplitCaptureRules } from './liveSplitCapture';
import { prepareLiveSplit, type LiveSplitRequest, type SplitPreparationRules } from './liveSplitPreparation';

export const INSERT_PRESERVED_LIVE_KEY = 'Insert preserved live tween key';

const ROOT_OWNER = 'Choose one original sampled live root artwork item with split space on both sides.';

/** A plain live span: no symbol continuity, no rigid groups. */
export const ROOT_SPAN = (span: LiveMotionSpan) => span.symbolContinuity === undefined && span.rotation?.rigidGroups !== true;

const rootCapture: SplitCaptureRules = {
  subject: 'Live root',
  readerMessage: 'Choose a live root source reader.',
  dataCheck: checkLiveDataValues,
  spanTest: ROOT_SPAN,
  membershipMessage: 'Live root artwork membership changed.',
  choices: (track) => track.shapeIds.map((shapeId) => ({ layerId: track.layerId, shapeId })),
  owner(track, id) {
    if (!track || !track.shapeIds.includes(id)) throw new Error(ROOT_OWNER);
    return { shapeId: id };
  },
};

const rootPreparation: SplitPreparationRules = {
  dataCheck: checkLiveDataValues,
  emptyMessage: 'Choose original live root split requests.',
  ownerMessage: 'Choose an original private live root owner.',
  onceMessage: 'Choose each complete root track once.',
  cut: splitLiveMotionSpan,
};

/** Captures the plain live root spans of the frame the reader names ({project, revision, frame}). */
export function captureLiveRootSplit(reader: unknown): LiveSplitCapture {
  return captureLiveSplit(reader, rootCapture);
}

/** The candidate in which every requested root track is split, validated, as a fresh clone. */
export function prepareLiveRootSplit(requests: unknown, options: unknown): Project {
  return prepareLiveSplit(requests, options, rootPreparation);
}

export type SplitKind = 'root' | 'group' | 'graphic' | 'movie' | 'movie-tree';

/**
 * A track the dialog lets the user choose for a 1-based frame: visible,
 * unlocked, with a span (of the kind, when given) that keeps three frames on
 * each side of the frame.
 */
export function splitTrackEligible(layer: Layer, frame: number, spanTest: (span: LiveMotionSpan) => boolean = () => true): boolean {
  const at = frame - 1;
  return layer.visible && !layer.locked && (layer.liveMotionSpans ?? []).some((span) => spanTest(span) && at - span.start >= 2 && span.end - at >= 2);
}

/** The tracks chosen at opening: the opening layer when it qualifies, else the first that does, else none. */
export function initialSplitTracks(project: Project, track: string, qualifies: (layer: Layer) => boolean): string[] {
  const chosen = project.layers.find((layer) => layer.id === track && qualifies(layer)) ?? project.layers.find(qualifies);
  return chosen ? [chosen.id] : [];
}

export interface RootSplitRecord extends LiveCommandRecord {
  apply(frame: number, tracks: string[], recheck: () => unknown): void;
}

/** Opens "Insert live tween key"; the record's `apply` publishes the split as one undo step. */
export function insertPreservedLiveKey(host: LiveCommandHost): RootSplitRecord | null {
  const record = openLiveCommand(host, {
    mode: 'liveSplit',
    subMode: 'root',
    available: hasLiveMotionSpans,
    check: validateProject,
    contextMessage: 'Live split source or editor context changed. Reopen the command.',
    snapshotMessage: 'Live split snapshot changed.',
    closedMessage: 'Live split command closed.',
    compareSnapshot: false,
  }) as RootSplitRecord | null;
  if (!record) return null;
  record.apply = (frame, tracks, recheck) => applyRootSplit(host, record, frame, tracks, recheck);
  return record;
}

function applyRootSplit(host: LiveCommandHost, record: RootSplitRecord, frame: number, tracks: string[], recheck: () => unknown): void {
  const chosen = [...tracks];
  const chosenStamp = contentStamp(chosen);
  const ids = new Map(chosen.map((layerId) => [layerId, crypto.randomUUID()]));
  const admission = () => {
    recheck();
    if (contentStamp(chosen) !== chosenStamp) throw new Error('Live split tracks changed.');
    record.validate();
  };
  admission();
  const { snapshot } = record;
  let capture: LiveSplitCapture | undefined;
  try {
    capture = captureLiveRootSplit(() => {
      admission();
      return { project: snapshot, revision: record.context.revision, frame };
    });
    const choices = capture.choices;
    const requests: LiveSplitRequest[] = chosen.map((layerId) => {
      const choice = choices.find((entry) => entry.layerId === layerId);
      if (!choice) throw new Error('Choose an original live track with split space on both sides.');
      return { owner: capture!.resolve(layerId, choice.shapeId!), rightSpanId: ids.get(layerId)! };
    });
    const candidate = prepareLiveRootSplit(requests, { validate: admission });
    validateProject(candidate);
    const candidateStamp = contentStamp(candidate);
    const candidateText = JSON.stringify(candidate);
    const focus = requests.find((request) => request.owner.layerId === record.track)?.owner ?? requests[0]?.owner;
    if (!focus) throw new Error('Choose at least one complete original live track.');
    publishLiveCandidate(host, {
      record,
      candidate,
      label: INSERT_PRESERVED_LIVE_KEY,
      frame,
      layer: focus.layerId,
      selection: focus.shapeIds,
      lastCheck() {
        if (contentStamp(snapshot) !== record.context.stamp || contentStamp(candidate) !== candidateStamp || JSON.stringify(candidate) !== candidateText) {
          throw new Error('Live split publication data changed.');
        }
        admission();
      },
    });
  } finally {
    capture?.dispose();
  }
}
