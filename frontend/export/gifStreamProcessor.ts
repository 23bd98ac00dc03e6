// The GIF stream's worker side: palette analysis, indexing and file writing,
// one request at a time. The processor is the worker's state machine (plain
// code, also run by tests in place).
import { checkGifBudget, GIF_BUDGET, GifBuffer, GifPalette, GifWriter, gifFrameDelays, type GifOutput, type GifSettings } from './gifEncoder';

export const CHUNK_BYTES = 65_536;
const PENDING_LIMIT = 16 * 1024 * 1024;

type Phase = 'init' | 'analyze' | 'index' | 'done' | 'closed';

export type GifRequest =
  | { kind: 'init'; seq: number; settings: GifSettings; maxBytes: number; maxIndexedBytes: number; chunked?: boolean }
  | { kind: 'analyze' | 'index'; seq: number; frame: Uint8ClampedArray }
  | { kind: 'seal' | 'finish'; seq: number }
  | { kind: 'ack-chunk'; seq: number; chunkId: number };

export type GifAnswer =
  | { ok: true; seq: number; phase: Phase; accepted: number; bytes?: Uint8Array; quantized?: boolean }
  | { ok: false; error: string }
  | { kind: 'chunk'; seq: number; chunkId: number; bytes: Uint8Array };

/** Output that hands the file out in chunks of at most 64 KiB. */
class ChunkOutput implements GifOutput {
  size = 0;
  readonly pending: Uint8Array[] = [];
  private pendingBytes = 0;
  private buffer = new Uint8Array(CHUNK_BYTES);
  private filled = 0;
  constructor(private readonly budget: number) {}
  private room(): void {
    if (this.filled < CHUNK_BYTES) return;
    this.flush();
  }
  flush(): void {
    if (this.filled === 0) return;
    this.pending.push(this.buffer.slice(0, this.filled));
    this.pendingBytes += this.filled;
    this.filled = 0;
    if (this.pendingBytes > PENDING_LIMIT) throw new Error('GIF pending chunks exceed the byte budget.');
  }
  take(): Uint8Array | undefined {
    const chunk = this.pending.shift();
    if (chunk) this.pendingBytes -= chunk.length;
    return chunk;
  }
  push(byte: number): void {
    if (this.size >= this.budget) throw new Error('GIF LZW exceeds output budget.');
    this.room();
    this.buffer[this.filled++] = byte;
    this.size += 1;
  }
  pushAll(bytes: ArrayLike<number>): void {
    for (let i = 0; i < bytes.length; i += 1) this.push(bytes[i]);
  }
}

/** The worker's side: answers each request, and (chunked) the chunks to send before the answer. */
export class GifStreamProcessor {
  private phase: Phase = 'init';
  private seq = 0;
  private accepted = 0;
  private settings!: GifSettings;
  private maxBytes = 0;
  private palette!: GifPalette;
  private writer!: GifWriter;
  private memory: GifBuffer | null = null;
  private chunks: ChunkOutput | null = null;
  private indices!: Uint8Array;
  private chunkId = 0;
  private held: GifAnswer | null = null;

  get closed(): boolean {
    return this.phase === 'done' || this.phase === 'closed';
  }

  /** Handles one message; answers the messages to post, in order (a chunk holds back everything after it until acknowledged). */
  handle(request: GifRequest): GifAnswer[] {
    try {
      if (this.closed) throw new Error('GIF stream is closed.');
      if (request.kind === 'ack-chunk') return this.acknowledged(request);
      if (this.held || request.seq !== this.seq) throw new Error('Invalid GIF stream sequence.');
      this.seq += 1;
      return this.answer(this.step(request));
    } catch (failure) {
      this.phase = 'closed';
      return [{ ok: false, error: (failure instanceof Error ? failure.message : String(failure)).slice(0, 2000) }];
    }
  }

  private acknowledged(request: { seq: number; chunkId: number }): GifAnswer[] {
    if (!this.held || request.chunkId !== this.chunkId - 1) throw new Error('Invalid GIF stream acknowledgment.');
    const answer = this.held;
    this.held = null;
    return this.answer(answer);
  }

  /** Sends the next pending chunk first, keeping the answer until it is written. */
  private answer(answer: GifAnswer): GifAnswer[] {
    const chunk = this.chunks?.take();
    if (chunk) {
      this.held = answer;
      return [{ kind: 'chunk', seq: (answer as { seq?: number }).seq ?? this.seq - 1, chunkId: this.chunkId++, bytes: chunk }];
    }
    if ('phase' in answer && answer.phase === 'done') this.phase = 'done';
    return [answer];
  }

  private step(request: Exclude<GifRequest, { kind: 'ack-chunk' }>): GifAnswer {
    const seq = request.seq;
    const expectPhase = (phase: Phase) => {
      if (this.phase !== phase) throw new Error('Invalid GIF stream phase.');
    };
    switch (request.kind) {
      case 'init': {
        expectPhase('init');
        const { settings, maxBytes, maxIndexedBytes } = request;
        if (![maxBytes, maxIndexedBytes].every((budget) => Number.isSafeInteger(budget) && budget >= 1 && budget <= GIF_BUDGET)) throw new Error('Invalid GIF stream budget.');
        this.palette = new GifPalette(settings);
        if (settings.width * settings.height * settings.frameCount > maxIndexedBytes) throw new Error('GIF indexed frames exceed the allocation budget.');
        checkGifBudget(settings, maxBytes);
        gifFrameDelays(settings.fps, settings.frameCount, settings.startFrame);
        this.settings = settings;
        this.maxBytes = maxBytes;
        if (request.chunked) this.chunks = new ChunkOutput(maxBytes);
        this.phase = 'analyze';
        this.accepted = 0;
        return { ok: true, seq, phase: 'analyze', accepted: 0 };
      }
      case 'analyze':
      case 'index': {
        expectPhase(request.kind);
        if (this.accepted >= this.settings.frameCount) throw new Error('GIF stream has no remaining frames.');
        if (request.kind === 'analyze') this.palette.analyze(request.frame);
        else {
          this.palette.index(request.frame, this.indices);
          this.writer.addFrame(this.indices);
          this.chunks?.flush();
        }
        this.accepted += 1;
        return { ok: true, seq, phase: this.phase, accepted: this.accepted };
      }
      case 'seal': {
        expectPhase('analyze');
        if (this.accepted !== this.settings.frameCount) throw new Error('GIF analysis is incomplete.');
        const table = this.palette.seal();
        const { width, height } = this.settings;
        if (!this.chunks) this.memory = new GifBuffer(1 << 16, this.maxBytes);
        this.writer = new GifWriter(this.settings, table, this.chunks ?? this.memory!);
        this.chunks?.flush();
        this.indices = new Uint8Array(width * height);
        this.phase = 'index';
        this.accepted = 0;
        return { ok: true, seq, phase: 'index', accepted: 0 };
      }
      case 'finish': {
        expectPhase('index');
        if (this.accepted !== this.settings.frameCount) throw new Error('GIF encoding is incomplete.');
        this.writer.finish();
        this.chunks?.flush();
        const bytes = this.memory?.result();
        return { ok: true, seq, phase: 'done', accepted: this.accepted, bytes, quantized: this.palette.quantized };
      }
    }
  }
}
