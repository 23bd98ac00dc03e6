// The capture every live handle family shares: a guarded read of the
// original source, a validated deep snapshot of it, the family's eligible
// handle records keyed by their identity, and the frozen public handles that
// `resolve` hands out. Every step re-reads the source and refuses a changed
// project object, revision, frame or content stamp; a failed re-check
// disposes the capture.
import { contentKey, type ContentKey } from '../base/contentKeys';
import { adoptFrozenSnapshot, assertLiveData, assertPlainData, cloneSharingSnapshots, contentStamp, freezeSnapshot, isOwnDataField } from '../base/plainData';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project } from '../document/records';
import { checkProject } from '../document/validateProject';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';
import { compileMovieClockPlan } from '../motion/movieClock';
import { capitalised, type HandleFamily } from './handleFamily';
import type { LiveHandle, LiveHandleCapture, LiveHandleSource } from './liveHandleTypes';

/** A capture's private record of one eligible handle. */
export interface HandleRecord {
  readonly layerId: string;
  readonly spanId: string;
  /** The ids of every shape in the span's start key: the tween's roots. */
  readonly shapeIds: readonly string[];
}

/** What one family adds to the shared capture: its eligible handles, hints and resolution. */
export interface CaptureMember<R extends HandleRecord, C> {
  readonly family: HandleFamily;
  /** The family's eligible handles of the snapshot at the frame, keyed by the JSON text of their identity. */
  scan(snapshot: Project, frame: number): Map<string, R>;
  hint(record: R): C;
  /** Checks the pick arguments and answers the record with the public fields of its handle (pick keys and `point`, at least). */
  resolve(pick: unknown[], records: ReadonlyMap<string, R>): { record: R; fields: Record<string, unknown> & { point: { x: number; y: number } } };
}

/** What the preparation and the controller know of a capture behind its public face. */
export interface CaptureScope<R extends HandleRecord = HandleRecord> {
  readonly family: HandleFamily;
  /** The source project object of the first read. */
  readonly source: Project;
  readonly snapshot: Project;
  /** The content key of the source at the first read. */
  readonly stamp: ContentKey;
  readonly topologyStamp: string | undefined;
  readonly frame: number;
  readonly revision: number;
  readonly capture: LiveHandleCapture;
  assertCurrent(): void;
  /** The project the source answers now. */
  currentSource(): Project;
}

const owners = new WeakMap<object, { scope: CaptureScope; record: HandleRecord }>();

/** The capture and private record behind a public handle, or undefined for any other object. */
export function handleOwner(handle: unknown): { scope: CaptureScope; record: HandleRecord } | undefined {
  return typeof handle === 'object' && handle !== null ? owners.get(handle) : undefined;
}

const reading = new WeakMap<object, { invalid: boolean }>();

/** The guarded source read of a family: data fields, plain or live data, exact revision and frame. */
export function readOriginalSource(reader: () => unknown, family: HandleFamily): LiveHandleSource {
  const subject = family.capturePhrase;
  let result: unknown;
  if (family.strict) {
    const active = reading.get(reader);
    if (active) {
      active.invalid = true;
      throw new Error(family.sourceReentry ?? `Original ${subject} source cannot reenter.`);
    }
    const entry = { invalid: false };
    reading.set(reader, entry);
    try {
      result = reader();
      if (entry.invalid) throw new Error(family.sourceReentry ?? `Original ${subject} source reentered.`);
    } finally {
      reading.delete(reader);
    }
  } else {
    result = reader();
  }
  // A family with its own wording names the source read's subject apart.
  const source = family.wording?.source ?? subject;
  if (typeof result !== 'object' || result === null) throw new Error(family.wording ? `Invalid ${source} source.` : `Choose original ${subject} source data.`);
  for (const key of ['project', 'revision', 'frame']) {
    const descriptor = Object.getOwnPropertyDescriptor(result, key);
    const data = family.strict ? isOwnDataField(result, key) : descriptor !== undefined && 'value' in descriptor;
    if (!data) throw new Error(`${capitalised(source)} source requires original data fields.`);
  }
  const { project, revision, frame } = result as Record<string, unknown>;
  if (typeof project !== 'object' || project === null || Array.isArray(project)) throw new Error(family.wording ? `Invalid ${source} project.` : `Invalid ${subject} source.`);
  if (family.strict) assertPlainData(project);
  else assertLiveData(project);
  if (typeof revision !== 'number' || !Number.isSafeInteger(revision) || revision < 0) throw new Error(`Invalid ${source} revision.`);
  const duration = (project as { duration?: unknown }).duration;
  if (typeof frame !== 'number' || !Number.isSafeInteger(frame) || frame < 0 || typeof duration !== 'number' || frame >= duration) {
    throw new Error(`Invalid ${source} frame.`);
  }
  return { project: project as Project, revision, frame };
}

/** The clock topology stamp: the content stamp of the document's movie clock plan. */
export function clockTopologyStamp(project: Project): string {
  return contentStamp(compileMovieClockPlan(project));
}

function spanOf(project: Project, layerId: string, spanId: string): LiveMotionSpan | undefined {
  return project.layers.find((layer) => layer.id === layerId)?.liveMotionSpans?.find((span) => span.id === spanId);
}

/** Captures one document snapshot for a family; any failure while capturing disposes it and rethrows. */
export function captureHandles<R extends HandleRecord, C, H extends LiveHandle>(member: CaptureMember<R, C>, reader: unknown): LiveHandleCapture<H, C> {
  const { family } = member;
  const subject = family.capturePhrase;
  const Subject = capitalised(subject);
  if (typeof reader !== 'function') throw new Error(`Choose an original ${subject} source reader.`);
  const read = reader as () => unknown;

  let disposed = false;
  let checking = false;
  let records = new Map<string, R>();
  let proven = new Set<string>();

  const first = readOriginalSource(read, family);
  adoptFrozenSnapshot(first.project);
  const stamp = contentKey(first.project);
  let snapshot: Project | undefined;
  let topologyStamp: string | undefined;

  const dispose = () => {
    disposed = true;
    records = new Map();
    proven = new Set();
  };

  const assertCurrent = () => {
    if (disposed) throw new Error(`${Subject} capture is stale or disposed.`);
    if (checking) {
      dispose();
      throw new Error(`${Subject} source cannot reenter.`);
    }
    checking = true;
    try {
      const again = readOriginalSource(read, family);
      if (disposed) throw new Error(`${Subject} capture is stale or disposed.`);
      if (again.project !== first.project) throw new Error(`${Subject} original source changed.`);
      if (again.revision !== first.revision) throw new Error(`${Subject} original revision changed.`);
      if (again.frame !== first.frame) throw new Error(`${Subject} original frame changed.`);
      if (contentKey(again.project) !== stamp) throw new Error(`${Subject} original source changed.`);
      if (snapshot && contentKey(snapshot) !== stamp) throw new Error(`${Subject} original source changed.`);
    } catch (error) {
      dispose();
      throw error;
    } finally {
      checking = false;
    }
  };

  const capture: LiveHandleCapture<H, C> = {
    get choices(): C[] {
      assertCurrent();
      const list = [...records.values()].map((record) => member.hint(record));
      const listStamp = contentStamp(list);
      const copy = structuredClone(list);
      if (contentStamp(copy) !== listStamp) throw new Error(`${Subject} public hints clone changed.`);
      return copy;
    },
    resolve(...pick: unknown[]): H {
      assertCurrent();
      const { record, fields } = member.resolve(pick, records);
      const spanKey = JSON.stringify([record.layerId, record.spanId]);
      if (!proven.has(spanKey)) {
        const span = spanOf(scope.snapshot, record.layerId, record.spanId);
        if (!span) throw new Error(`${Subject} capture is stale or disposed.`);
        createLiveMotionSampler(scope.snapshot, record.layerId, span).dispose();
        assertCurrent();
        proven.add(spanKey);
      }
      const handle = Object.freeze({
        ...fields,
        frame: first.frame,
        revision: first.revision,
        shapeIds: record.shapeIds,
        point: Object.freeze({ x: fields.point.x, y: fields.point.y }),
      }) as unknown as H;
      owners.set(handle, { scope, record });
      assertCurrent();
      return handle;
    },
    assertCurrent,
    dispose,
  };

  const scope: CaptureScope<R> = {
    family,
    source: first.project,
    get snapshot() {
      if (disposed && family.wording) throw new Error(`${capitalised(family.wording.short)} capture is stale.`);
      if (!snapshot) throw new Error(`${Subject} capture is stale or disposed.`);
      return snapshot;
    },
    stamp,
    get topologyStamp() {
      return topologyStamp;
    },
    frame: first.frame,
    revision: first.revision,
    capture: capture as unknown as LiveHandleCapture,
    assertCurrent,
    currentSource: () => readOriginalSource(read, family).project,
  };

  try {
    checkProject(first.project);
    assertCurrent();
    // Frozen records of the source serve as their own copies, with what was proven of them before.
    const copy = cloneSharingSnapshots(first.project);
    assertPlainData(copy);
    snapshot = freezeSnapshot(copy);
    assertCurrent();
    if (family.topology) {
      topologyStamp = clockTopologyStamp(snapshot);
      assertCurrent();
    }
    records = member.scan(snapshot, first.frame);
    assertCurrent();
    return capture;
  } catch (error) {
    dispose();
    throw error;
  }
}
