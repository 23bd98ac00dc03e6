// A frame task runs preview work at most once per animation frame, latest
// request first: requests are admitted synchronously, only the newest pending
// one runs, never two at once, and a run can ask whether it is still current.

export interface FrameTaskDependencies<T> {
  /** Checks a request synchronously; its error goes to the caller of `request`. */
  admit: (input: T) => void;
  run: (input: T, isCurrent: () => boolean) => void;
  onError: (error: unknown, input: T, isCurrent: () => boolean) => void;
  requestFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
}

export interface FrameTask<T> {
  request(input: T): void;
  cancel(): void;
  dispose(): void;
}

interface Waiting {
  handle?: number;
  cancelled: boolean;
}

export function createFrameTask<T>(dependencies: FrameTaskDependencies<T>): FrameTask<T> {
  const { admit, run, onError, requestFrame, cancelFrame } = (dependencies ?? {}) as FrameTaskDependencies<T>;
  if ([admit, run, onError, requestFrame, cancelFrame].some((dependency) => typeof dependency !== 'function')) {
    throw new Error('Invalid frame task dependencies.');
  }
  let revision = 0;
  let pending: { input: T; revision: number } | undefined;
  let waiting: Waiting | undefined;
  let running = false;
  let disposed = false;

  const currentFor = (at: number) => () => !disposed && revision === at;

  const dropWaiting = () => {
    const record = waiting;
    waiting = undefined;
    if (!record) return;
    record.cancelled = true;
    if (record.handle !== undefined) cancelFrame(record.handle);
  };

  const report = (error: unknown, input: T, isCurrent: () => boolean) => {
    try {
      onError(error, input, isCurrent);
    } catch {
      dispose();
    }
  };

  const onFrame = (record: Waiting) => {
    if (waiting !== record || record.cancelled) return;
    waiting = undefined;
    const item = pending;
    pending = undefined;
    if (item && !disposed && item.revision === revision) {
      const isCurrent = currentFor(item.revision);
      running = true;
      try {
        run(item.input, isCurrent);
      } catch (error) {
        if (isCurrent()) {
          revision += 1;
          report(error, item.input, isCurrent);
        }
      } finally {
        running = false;
      }
    }
    schedule();
  };

  const schedule = () => {
    if (disposed || running || waiting || !pending) return;
    const record: Waiting = { cancelled: false };
    waiting = record;
    const item = pending;
    try {
      const handle = requestFrame(() => onFrame(record));
      if (typeof handle !== 'number' || !Number.isSafeInteger(handle) || handle < 0) throw new Error('Invalid animation frame handle.');
      if (record.cancelled) cancelFrame(handle);
      else record.handle = handle;
    } catch (error) {
      if (waiting === record) {
        waiting = undefined;
        record.cancelled = true;
        pending = undefined;
        report(error, item.input, () => false);
      }
    }
  };

  function cancel(): void {
    revision += 1;
    pending = undefined;
    dropWaiting();
  }

  function dispose(): void {
    if (disposed) return;
    cancel();
    disposed = true;
  }

  return {
    request(input: T): void {
      if (disposed) throw new Error('Frame task is disposed.');
      const before = revision;
      admit(input);
      if (disposed) throw new Error('Frame task is disposed.');
      if (revision !== before) throw new Error('Frame task changed during admission.');
      revision += 1;
      pending = { input, revision };
      schedule();
    },
    cancel,
    dispose,
  };
}
