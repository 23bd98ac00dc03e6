import { afterEach, describe, expect, it, vi } from 'vitest';
import { encodeInOrder, openPngEncoder, pngEncodePlatform, type EncodedPng, type PngFrameEncoder, type PngWorkerLike } from './pngEncoding';
import type { PngEncodeRequest } from './pngEncodeWorker';

const original = { ...pngEncodePlatform };
afterEach(() => {
  Object.assign(pngEncodePlatform, original);
  vi.unstubAllGlobals();
});

async function* numbers(count: number) {
  for (let n = 0; n < count; n += 1) yield n;
}

describe('frames encoded while the next ones render', () => {
  it('hands the frames over in order whatever order their encodings finish in, with at most the depth in flight', async () => {
    const jobs: { n: number; finish: () => void }[] = [];
    let inFlight = 0;
    let most = 0;
    const encoder: PngFrameEncoder = { depth: 3, encode: vi.fn(), dispose: vi.fn() };
    const encode = (n: number): Promise<EncodedPng> | null => {
      // Frame 4 repeats frame 3: nothing to encode.
      if (n === 4) return null;
      inFlight += 1;
      most = Math.max(most, inFlight);
      return new Promise((resolve) => jobs.push({ n, finish: () => ((inFlight -= 1), resolve({ png: new Uint8Array([n]) })) }));
    };
    const taken: string[] = [];
    const consuming = (async () => {
      for await (const { item, encoded } of encodeInOrder(encoder, numbers(7), encode)) taken.push(`${item}:${encoded ? encoded.png[0] : 'same'}`);
    })();
    // Finishes the newest waiting encoding first, every time.
    while (taken.length < 7) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      jobs.pop()?.finish();
    }
    await consuming;
    expect(taken).toEqual(['0:0', '1:1', '2:2', '3:3', '4:same', '5:5', '6:6']);
    expect(most).toBeLessThanOrEqual(3);
    expect(encoder.dispose).toHaveBeenCalledOnce();
  });

  it('spreads frames over the workers and ends them all at the first failure, with its sentence', async () => {
    const workers: (PngWorkerLike & { requests: PngEncodeRequest[] })[] = [];
    pngEncodePlatform.workers = () => true;
    pngEncodePlatform.agree = async () => true;
    pngEncodePlatform.cores = () => 3;
    pngEncodePlatform.start = () => {
      const worker = { requests: [] as PngEncodeRequest[], onmessage: null, onerror: null, terminate: vi.fn(), postMessage: (request: PngEncodeRequest) => worker.requests.push(request) };
      workers.push(worker);
      return worker;
    };
    vi.stubGlobal('createImageBitmap', async () => ({ close: vi.fn() }));
    const encoder = await openPngEncoder(64, 48);
    const canvas = {} as HTMLCanvasElement;
    const first = encoder.encode(canvas);
    const second = encoder.encode(canvas);
    const third = encoder.encode(canvas);
    await vi.waitFor(() => expect(workers.map((worker) => worker.requests.length)).toEqual([2, 1]));
    const [a, b] = workers;
    b.onmessage!({ data: { id: b.requests[0].id, ok: true, png: new Uint8Array([2]), crc: 7 } });
    await expect(second).resolves.toEqual({ png: new Uint8Array([2]), crc: 7 });
    a.onmessage!({ data: { id: a.requests[0].id, ok: false, error: 'PNG encoding failed.' } });
    await expect(first).rejects.toThrow('PNG encoding failed.');
    a.onerror!(new Event('error'));
    await expect(third).rejects.toThrow('PNG encoding failed.');
    expect(workers.every((worker) => vi.mocked(worker.terminate).mock.calls.length === 1)).toBe(true);
    await expect(encoder.encode(canvas)).rejects.toThrow('PNG encoding failed.');
  });

  it('encodes on the page from the first frame a worker cannot draw, that frame included', async () => {
    const workers: (PngWorkerLike & { requests: PngEncodeRequest[] })[] = [];
    pngEncodePlatform.workers = () => true;
    pngEncodePlatform.agree = async () => true;
    pngEncodePlatform.cores = () => 2;
    pngEncodePlatform.start = () => {
      const worker = { requests: [] as PngEncodeRequest[], onmessage: null, onerror: null, terminate: vi.fn(), postMessage: (request: PngEncodeRequest) => worker.requests.push(request) };
      workers.push(worker);
      return worker;
    };
    const bitmap = { width: 2, height: 1, close: vi.fn() };
    vi.stubGlobal('createImageBitmap', async () => bitmap);
    // The page's canvases answer a PNG of one byte: 1 for the frame handed back, 2 for the export canvas.
    const pageCanvas = (byte: number) => ({
      width: 0, height: 0, getContext: () => ({ drawImage: vi.fn() }),
      toBlob: (done: (blob: Blob) => void) => done(new Blob([new Uint8Array([byte])], { type: 'image/png' })),
    });
    vi.stubGlobal('document', { createElement: () => pageCanvas(1) });
    const encoder = await openPngEncoder(2, 1);
    const first = encoder.encode(pageCanvas(2) as unknown as HTMLCanvasElement);
    await vi.waitFor(() => expect(workers[0].requests).toHaveLength(1));
    workers[0].onmessage!({ data: { id: workers[0].requests[0].id, ok: false, error: 'PNG encoding failed.', bitmap: bitmap as unknown as ImageBitmap } });
    await expect(first).resolves.toEqual({ png: new Uint8Array([1]) });
    expect(bitmap.close).toHaveBeenCalled();
    await expect(encoder.encode(pageCanvas(2) as unknown as HTMLCanvasElement)).resolves.toEqual({ png: new Uint8Array([2]) });
    expect(workers[0].requests).toHaveLength(1);
    encoder.dispose();
  });

  it("keeps encoding on the page when the workers do not make the page's bytes", async () => {
    const start = vi.fn();
    pngEncodePlatform.workers = () => true;
    pngEncodePlatform.agree = async () => false;
    pngEncodePlatform.start = start;
    const canvas = { toBlob: (done: (blob: Blob) => void) => done(new Blob([new Uint8Array([9])], { type: 'image/png' })) };
    const encoder = await openPngEncoder(2, 1);
    await expect(encoder.encode(canvas as unknown as HTMLCanvasElement)).resolves.toEqual({ png: new Uint8Array([9]) });
    expect(start).not.toHaveBeenCalled();
  });
});
