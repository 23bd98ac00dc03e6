// A budgeted, transactional sink over a writable file stream from the
// platform's save-file picker: chunks count against a byte budget, the file
// is completed only by a commit whose receipt matches the bytes written, and
// every failure aborts the stream so that no partial file is published.

/** The parts of a `FileSystemWritableFileStream` a destination uses. */
export interface WritableFileLike {
  write(chunk: Uint8Array): Promise<void>;
  close(): Promise<void>;
  abort(reason?: unknown): Promise<void>;
}

export interface MediaDestination {
  write(chunk: Uint8Array, signal?: AbortSignal): Promise<void>;
  commit(receipt: { bytesWritten: number }, signal?: AbortSignal): Promise<void>;
  abort(reason?: unknown): Promise<void>;
  readonly bytesWritten: number;
}

const MEDIA_DESTINATION_MAX_BUDGET = 536_870_912;

type State = 'open' | 'busy' | 'closing' | 'aborting' | 'closed' | 'failed';

const asError = (value: unknown) => (value instanceof Error ? value : new Error(String(value)));

function throwIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw signal.reason !== undefined ? signal.reason : new DOMException('The operation was aborted.', 'AbortError');
}

export function createMediaWritableDestination(stream: WritableFileLike, budget = MEDIA_DESTINATION_MAX_BUDGET): MediaDestination {
  if (!Number.isSafeInteger(budget) || budget < 1 || budget > MEDIA_DESTINATION_MAX_BUDGET) throw new Error('Invalid Media destination budget.');
  let state: State = 'open';
  let written = 0;
  let aborted: Promise<void> | undefined;

  /** Aborts the stream once; every later call answers the same outcome. */
  const abortStream = (reason?: unknown): Promise<void> => {
    if (!aborted) {
      state = 'aborting';
      aborted = Promise.resolve()
        .then(() => stream.abort(reason))
        .then(
          () => {
            state = 'closed';
          },
          (error: unknown) => {
            state = 'failed';
            throw asError(error);
          },
        );
    }
    return aborted;
  };
  /** Passes `error` on after aborting the stream, or both when the abort fails too. */
  const failWith = async (error: unknown, bothMessage: string): Promise<never> => {
    try {
      await abortStream(error);
    } catch (abortError) {
      throw new AggregateError([error, abortError], bothMessage);
    }
    throw error;
  };

  return {
    get bytesWritten() {
      return written;
    },
    async write(chunk, signal) {
      if (state !== 'open') throw new Error('Media destination is closed or busy.');
      if (!(chunk instanceof Uint8Array) || chunk.byteLength < 1 || written + chunk.byteLength > budget) throw new Error('Invalid or oversized Media destination chunk.');
      state = 'busy';
      const onAbort = () => void abortStream(signal?.reason).catch(() => undefined);
      try {
        throwIfAborted(signal);
        signal?.addEventListener('abort', onAbort, { once: true });
        await stream.write(chunk);
        if (state !== 'busy') throw new Error('Media destination was aborted.');
        throwIfAborted(signal);
        written += chunk.byteLength;
        state = 'open';
      } catch (error) {
        if (state === 'busy') state = 'open';
        return failWith(error, 'Media write and destination abort failed.');
      } finally {
        signal?.removeEventListener('abort', onAbort);
      }
    },
    async commit(receipt, signal) {
      if (state !== 'open') throw new Error('Media destination is closed or busy.');
      const bytes = receipt?.bytesWritten;
      if (!Number.isSafeInteger(bytes) || bytes < 1 || bytes !== written) throw new Error('Media destination receipt does not match written bytes.');
      throwIfAborted(signal);
      state = 'closing';
      try {
        await stream.close();
        state = 'closed';
      } catch (error) {
        state = 'open';
        return failWith(error, 'Media commit and abort failed.');
      }
    },
    async abort(reason) {
      if (state === 'closing') throw new Error('Media destination commit has already begun.');
      if (state === 'closed' && !aborted) return;
      return abortStream(reason);
    },
  };
}
