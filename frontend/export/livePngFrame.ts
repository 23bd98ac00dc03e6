// One frame of a document with live motion prepared for a PNG capture: the
// frame's live motion is sampled and written into a detached copy of the
// document as plain keys, which the frame rasteriser can draw like any other
// document. Every admission step is synchronous and re-proves that neither
// the source nor the prepared copy changed.
import { cloneJson, contentStamp, freezeSnapshot } from '../base/plainData';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { captureLiveFrames, placeKey } from '../motion/liveFrameCapture';
import { rasterSize } from './exportMedia';

export interface LivePngOptions {
  signal?: AbortSignal;
  /** The caller's synchronous check of its source; throws its refusal. */
  validate?: () => void;
}

export interface PreparedLivePng {
  /** The detached, frozen document whose frame holds the evaluated live motion as plain keys. */
  readonly project: Project;
  /** Proves again that the source and the prepared document are unchanged; throws otherwise. */
  check(): void;
}

const STALE = 'Live PNG capture is stale. Capture again.';

function checkOptions(options: unknown): LivePngOptions {
  if (options === undefined) return {};
  const record = options as Record<string, unknown>;
  const valid =
    typeof options === 'object' &&
    options !== null &&
    Object.keys(record).every((key) => key === 'signal' || key === 'validate') &&
    (record.signal === undefined || record.signal instanceof AbortSignal) &&
    (record.validate === undefined || typeof record.validate === 'function');
  if (!valid) throw new Error('Invalid live PNG admission.');
  return record as LivePngOptions;
}

/** Prepares `frame` of the project at `scale`; answers the frozen prepared document with its check. */
export function prepareLivePNGFrame(project: Project, frame: number, scale: number, options?: LivePngOptions): PreparedLivePng {
  const { signal, validate } = checkOptions(options);
  let stale = false;
  let admitting = false;
  const sourceStamp = contentStamp(project);

  /** One synchronous admission step: not reentered, not cancelled, the caller's source and ours unchanged. */
  const admit = (step: () => void) => {
    if (stale) throw new Error(STALE);
    if (admitting) {
      stale = true;
      throw new Error('Live PNG admission cannot reenter.');
    }
    admitting = true;
    try {
      if (signal?.aborted) throw signal.reason;
      const answer: unknown = validate?.();
      if (answer !== undefined && typeof (answer as { then?: unknown })?.then === 'function') throw new Error('Live PNG admission must be synchronous.');
      if (contentStamp(project) !== sourceStamp) throw new Error('Live PNG source changed. Capture again.');
      step();
    } catch (error) {
      stale = true;
      throw error;
    } finally {
      admitting = false;
    }
  };

  let prepared: Project | undefined;
  let preparedStamp = '';
  admit(() => {
    const source = validateProject(cloneJson(project));
    if (!(Number.isSafeInteger(frame) && frame >= 0 && frame < source.duration)) throw new Error('Choose a frame within the existing timeline.');
    rasterSize(source, scale);
    const frozen = freezeSnapshot(source);
    const capture = captureLiveFrames(() => ({ project: frozen, revision: 0 }));
    let entries;
    try {
      entries = capture.sample(frame);
    } finally {
      capture.dispose();
    }
    const detached = cloneJson(frozen);
    for (const layer of detached.layers) delete layer.liveMotionSpans;
    for (const entry of entries) {
      if (!entry.sampled) continue;
      const layer = detached.layers.find((candidate) => candidate.id === entry.layerId)!;
      placeKey(layer, cloneJson(entry.key));
    }
    prepared = freezeSnapshot(validateProject(detached));
    preparedStamp = contentStamp(prepared);
  });

  return {
    project: prepared!,
    check() {
      admit(() => {
        if (contentStamp(prepared) !== preparedStamp) throw new Error('Live PNG prepared artwork changed.');
      });
    },
  };
}
