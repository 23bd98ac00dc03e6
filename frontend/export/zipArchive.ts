// A ZIP writer for archives of already-compressed files (PNG, WAV, JSON,
// text): every entry is stored, with its CRC-32, in memory or streamed to a
// sink, with ZIP64 records on request, within a byte limit fixed at
// construction. Every check runs before the first byte of an entry is
// written, so a refused entry leaves the archive as it was.

export const ZIP_DEFAULT_LIMIT = 536_870_912;
export const ZIP_ENTRY_LIMIT = 65_534;
const SLICE = 1 << 20;

const CLOSED = 'PNG archive is closed or failed.';
const BAD_NAME = 'Invalid or duplicate archive filename.';
const TOO_LARGE = 'PNG sequence exceeds the archive size limit or ZIP entry limit.';

function crcTables(): Uint32Array[] {
  const tables = Array.from({ length: 4 }, () => new Uint32Array(256));
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    tables[0][n] = c >>> 0;
  }
  for (let n = 0; n < 256; n += 1) {
    for (let t = 1; t < 4; t += 1) tables[t][n] = (tables[0][tables[t - 1][n] & 0xff] ^ (tables[t - 1][n] >>> 8)) >>> 0;
  }
  return tables;
}
const [T0, T1, T2, T3] = crcTables();

/** Continues a CRC-32 (pass 0 to start; the answer is the finished CRC of everything so far). */
export function crc32(bytes: Uint8Array, previous = 0): number {
  let crc = ~previous >>> 0;
  let i = 0;
  const fours = bytes.length - (bytes.length % 4);
  for (; i < fours; i += 4) {
    crc ^= bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24);
    crc = T3[crc & 0xff] ^ T2[(crc >>> 8) & 0xff] ^ T1[(crc >>> 16) & 0xff] ^ T0[crc >>> 24];
  }
  for (; i < bytes.length; i += 1) crc = T0[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return ~crc >>> 0;
}

const FLAT_NAME = /^[A-Za-z0-9_.-]+$/;
const TREE_SEGMENT = /^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)*$/;
const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\.|$)/i;

/** A little-endian record builder. */
class Record {
  readonly bytes: Uint8Array;
  private readonly view: DataView;
  private at = 0;
  constructor(size: number) {
    this.bytes = new Uint8Array(size);
    this.view = new DataView(this.bytes.buffer);
  }
  u16(value: number): this {
    this.view.setUint16(this.at, value, true);
    this.at += 2;
    return this;
  }
  u32(value: number): this {
    this.view.setUint32(this.at, value >>> 0, true);
    this.at += 4;
    return this;
  }
  u64(value: number): this {
    this.view.setBigUint64(this.at, BigInt(value), true);
    this.at += 8;
    return this;
  }
  raw(bytes: Uint8Array): this {
    this.bytes.set(bytes, this.at);
    this.at += bytes.length;
    return this;
  }
}

const yieldToEvents = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function stopIfAborted(signal?: AbortSignal): void {
  if (signal?.aborted) throw signal.reason ?? new DOMException('The operation was aborted.', 'AbortError');
}

export type ZipSink = (block: Uint8Array) => Promise<void>;

export class ZipArchiveWriter {
  private readonly parts: Uint8Array[] = [];
  private directory: Uint8Array[] = [];
  private readonly names = new Set<string>();
  private readonly folders = new Set<string>();
  private lastCrc: { data: WeakRef<Uint8Array>; crc: number } | null = null;
  private offset = 0;
  private directorySize = 0;
  private failed = false;
  private ended = false;

  constructor(
    readonly limit = ZIP_DEFAULT_LIMIT,
    private readonly sink: ZipSink | null = null,
    readonly zip64 = false,
    readonly fileTree = false,
  ) {}

  static forFileTree(): ZipArchiveWriter {
    return new ZipArchiveWriter(ZIP_DEFAULT_LIMIT, null, false, true);
  }

  get entries(): number {
    return this.directory.length;
  }

  private checkName(name: string): string {
    if (!this.fileTree) {
      if (!FLAT_NAME.test(name) || this.names.has(name)) throw new Error(BAD_NAME);
      return name;
    }
    const segments = name.split('/');
    if (segments.some((segment) => !TREE_SEGMENT.test(segment) || RESERVED.test(segment))) throw new Error(BAD_NAME);
    const key = name.toLowerCase();
    if (this.names.has(key) || this.folders.has(key)) throw new Error(BAD_NAME);
    for (let i = 1; i < segments.length; i += 1) {
      if (this.names.has(segments.slice(0, i).join('/').toLowerCase())) throw new Error(BAD_NAME);
    }
    return key;
  }

  private async checksum(data: Uint8Array, reuse: boolean, signal?: AbortSignal, known?: number): Promise<number> {
    if (reuse && this.lastCrc?.data.deref() === data) return this.lastCrc.crc;
    if (known !== undefined) {
      this.lastCrc = { data: new WeakRef(data), crc: known };
      return known;
    }
    let crc = 0;
    for (let at = 0; at < data.length; at += SLICE) {
      crc = crc32(data.subarray(at, Math.min(data.length, at + SLICE)), crc);
      if (data.length > SLICE) await yieldToEvents();
      stopIfAborted(signal);
    }
    this.lastCrc = { data: new WeakRef(data), crc };
    return crc;
  }

  /**
   * Appends one stored entry. `reuseCrc` takes the CRC of the previous entry
   * when it had the same bytes; `knownCrc` is the CRC-32 of `data` already
   * computed elsewhere (by the worker that made the file).
   */
  async add(name: string, data: Uint8Array, signal?: AbortSignal, reuseCrc = false, knownCrc?: number): Promise<void> {
    if (this.failed || this.ended) throw new Error(CLOSED);
    stopIfAborted(signal);
    const key = this.checkName(name);
    const encoded = new TextEncoder().encode(name);
    if (encoded.length > 65_535 || this.directory.length >= ZIP_ENTRY_LIMIT) throw new Error(TOO_LARGE);
    const extra = this.zip64 ? 124 : 0;
    const projected = this.offset + 30 + encoded.length + data.length + this.directorySize + 46 + encoded.length + 22 + extra;
    if (!Number.isSafeInteger(projected) || projected > this.limit || (!this.zip64 && projected > 0xffffffff)) throw new Error(TOO_LARGE);
    const crc = await this.checksum(data, reuseCrc, signal, knownCrc);
    if (this.failed || this.ended) throw new Error(CLOSED);
    const version = this.zip64 ? 45 : 20;
    const size32 = this.zip64 ? 0xffffffff : data.length;
    const local = new Record(30 + encoded.length + (this.zip64 ? 20 : 0))
      .u32(0x04034b50).u16(version).u16(0).u16(0).u16(0).u16(33).u32(crc).u32(size32).u32(size32)
      .u16(encoded.length).u16(this.zip64 ? 20 : 0).raw(encoded);
    if (this.zip64) local.u16(1).u16(16).u64(data.length).u64(data.length);
    const central = new Record(46 + encoded.length + (this.zip64 ? 28 : 0))
      .u32(0x02014b50).u16(version).u16(version).u16(0).u16(0).u16(0).u16(33).u32(crc).u32(size32).u32(size32)
      .u16(encoded.length).u16(this.zip64 ? 28 : 0).u16(0).u16(0).u16(0).u32(0).u32(this.zip64 ? 0xffffffff : this.offset).raw(encoded);
    if (this.zip64) central.u16(1).u16(24).u64(data.length).u64(data.length).u64(this.offset);
    if (this.sink) {
      try {
        await this.sink(local.bytes);
        stopIfAborted(signal);
        if (data.length > 0) await this.sink(data);
        stopIfAborted(signal);
      } catch (failure) {
        this.failed = true;
        throw failure;
      }
    } else {
      this.parts.push(local.bytes, data);
    }
    this.directory.push(central.bytes);
    this.names.add(key);
    if (this.fileTree) {
      const segments = key.split('/');
      for (let i = 1; i < segments.length; i += 1) this.folders.add(segments.slice(0, i).join('/'));
    }
    this.offset += local.bytes.length + data.length;
    this.directorySize += central.bytes.length;
  }

  /** The central directory, the ZIP64 records (if any) and the end record as one block. */
  private ending(): Uint8Array {
    const count = this.directory.length;
    const tail = new Record(this.directorySize + (this.zip64 ? 76 : 0) + 22);
    for (const record of this.directory) tail.raw(record);
    if (this.zip64) {
      tail.u32(0x06064b50).u64(44).u16(45).u16(45).u32(0).u32(0).u64(count).u64(count).u64(this.directorySize).u64(this.offset);
      tail.u32(0x07064b50).u32(0).u64(this.offset + this.directorySize).u32(1);
    }
    tail.u32(0x06054b50).u16(0).u16(0).u16(count).u16(count)
      .u32(this.zip64 ? 0xffffffff : this.directorySize).u32(this.zip64 ? 0xffffffff : this.offset).u16(0);
    return tail.bytes;
  }

  /** The complete archive of an in-memory writer. */
  finish(): Blob {
    if (this.sink) throw new Error('Use streaming archive completion.');
    if (this.failed || this.ended) throw new Error(CLOSED);
    this.ended = true;
    return new Blob([...this.parts, this.ending()] as BlobPart[], { type: 'application/zip' });
  }

  /** Writes the directory and end records to the sink and ends the writer. */
  async finishToSink(signal?: AbortSignal): Promise<void> {
    if (!this.sink) throw new Error('PNG archive has no output stream.');
    if (this.failed || this.ended) throw new Error(CLOSED);
    stopIfAborted(signal);
    try {
      await this.sink(this.ending());
    } catch (failure) {
      this.failed = true;
      throw failure;
    }
    this.ended = true;
    this.directory = [];
  }
}
