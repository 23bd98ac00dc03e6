// The GIF stream: palette analysis, indexing and file writing in a module
// worker, one request at a time. The client drives the worker's processor
// from the page and, for file destinations, writes the worker's chunks one by one.
import { endWorker } from '../base/workerEnd';
import { CHUNK_BYTES, type GifAnswer, type GifRequest } from './gifStreamProcessor';

/** How a page reaches the worker; tests run the processor in place. */
export interface GifWorkerLike {
  postMessage(message: GifRequest, transfer?: Transferable[]): void;
  onmessage: ((event: { data: GifAnswer }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  terminate(): void;
}

export const gifStreamWorker = {
  start: (): GifWorkerLike => new Worker(new URL('./gifStreamWorker.ts', import.meta.url), { type: 'module', name: 'Tavrin GIF stream' }) as unknown as GifWorkerLike,
};

export interface GifStreamClient {
  send(request: Omit<Extract<GifRequest, { kind: 'init' }>, 'seq'> | { kind: 'seal' } | { kind: 'finish' }): Promise<Extract<GifAnswer, { ok: true }>>;
  sendFrame(kind: 'analyze' | 'index', frame: Uint8ClampedArray): Promise<Extract<GifAnswer, { ok: true }>>;
  dispose(): void;
}

/**
 * The page's side: one request in flight, a deadline and cancellation on
 * every wait; chunks go to the writer and are acknowledged after it wrote them.
 */
export function openGifStream(writeChunk: ((bytes: Uint8Array) => Promise<void>) | null, signal: AbortSignal | undefined, deadline: number): GifStreamClient {
  const worker = gifStreamWorker.start();
  let seq = 0;
  let disposed = false;
  let inFlight: { resolve: (answer: Extract<GifAnswer, { ok: true }>) => void; reject: (error: Error) => void; seq: number } | null = null;
  let writing = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const fail = (error: Error) => {
    const pending = inFlight;
    inFlight = null;
    clearTimeout(timer);
    dispose();
    pending?.reject(error);
  };
  const dispose = () => {
    if (disposed) return;
    disposed = true;
    endWorker(worker);
    signal?.removeEventListener('abort', onAbort);
  };
  const onAbort = () => fail(signal!.reason instanceof Error ? signal!.reason : new Error('GIF stream cancelled.'));
  signal?.addEventListener('abort', onAbort, { once: true });
  worker.onerror = () => fail(new Error('GIF stream worker failed.'));
  worker.onmessage = ({ data }) => {
    if (!inFlight) return fail(new Error('Unexpected GIF stream response.'));
    if (writing) return fail(new Error('GIF response arrived while destination write is pending.'));
    if (typeof data !== 'object' || data === null) return fail(new Error('GIF stream response could not be read.'));
    if ('kind' in data && data.kind === 'chunk') {
      if (!writeChunk || !(data.bytes instanceof Uint8Array) || data.bytes.length < 1 || data.bytes.length > CHUNK_BYTES) return fail(new Error('Invalid GIF output chunk.'));
      writing = true;
      writeChunk(data.bytes).then(
        () => {
          writing = false;
          if (!disposed) worker.postMessage({ kind: 'ack-chunk', seq: data.seq, chunkId: data.chunkId });
        },
        (error) => fail(error instanceof Error ? error : new Error(String(error))),
      );
      return;
    }
    if ('ok' in data && data.ok === false) return fail(new Error(data.error || 'GIF stream worker failed.'));
    if (!('ok' in data) || data.seq !== inFlight.seq) return fail(new Error('Invalid GIF stream response.'));
    const pending = inFlight;
    inFlight = null;
    clearTimeout(timer);
    pending.resolve(data);
  };
  const post = (message: GifRequest, transfer: Transferable[] = []) => {
    if (disposed) return Promise.reject(new Error('GIF stream disposed.'));
    if (inFlight) return Promise.reject(new Error('GIF stream request already in flight.'));
    const remaining = deadline - performance.now();
    if (remaining <= 0) return Promise.reject(new Error('GIF stream timed out.'));
    return new Promise<Extract<GifAnswer, { ok: true }>>((resolve, reject) => {
      inFlight = { resolve, reject, seq: message.seq };
      timer = setTimeout(() => fail(new Error('GIF stream timed out.')), remaining);
      worker.postMessage(message, transfer);
    });
  };
  return {
    send: (request) => post({ ...request, seq: seq++ } as GifRequest),
    sendFrame(kind, frame) {
      if (frame.byteOffset !== 0 || frame.byteLength !== frame.buffer.byteLength || !(frame.buffer instanceof ArrayBuffer)) {
        return Promise.reject(new Error('GIF transfer requires full nonshared frame buffers.'));
      }
      return post({ kind, seq: seq++, frame }, [frame.buffer]);
    },
    dispose,
  };
}
