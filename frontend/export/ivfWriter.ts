// The IVF container of a VP8 stream: a 32-byte file header and each packet
// behind a 12-byte frame header, all numbers little-endian. The writer checks
// the byte budget before the header and before every packet, keeping at least
// 13 bytes for each frame still to come.
import { VIDEO_BUDGET, type VideoTimebase } from './videoTiming';

export interface IvfSettings extends VideoTimebase {
  width: number;
  height: number;
  frameCount: number;
  budget?: number;
}

const HEADER = 32;
const FRAME_HEADER = 12;
const OVER_BUDGET = 'IVF output exceeds the byte budget.';

export class IvfWriter {
  private readonly parts: Uint8Array[] = [];
  private written = 0;
  private frames = 0;
  private readonly budget: number;

  constructor(private readonly settings: IvfSettings) {
    const { width, height, frameCount, rate, scale } = settings;
    const side = (value: number) => Number.isSafeInteger(value) && value >= 1 && value <= 65_535;
    const u32 = (value: number) => Number.isSafeInteger(value) && value >= 1 && value <= 4_294_967_295;
    this.budget = settings.budget ?? VIDEO_BUDGET;
    if (!side(width) || !side(height) || !u32(frameCount) || !u32(rate) || !u32(scale) || !Number.isSafeInteger(this.budget) || this.budget < 1 || this.budget > VIDEO_BUDGET) {
      throw new Error('Invalid IVF settings.');
    }
    if (HEADER + 13 * frameCount > this.budget) throw new Error(OVER_BUDGET);
    const header = new Uint8Array(HEADER);
    const view = new DataView(header.buffer);
    header.set([0x44, 0x4b, 0x49, 0x46], 0);
    view.setUint16(4, 0, true);
    view.setUint16(6, HEADER, true);
    header.set([0x56, 0x50, 0x38, 0x30], 8);
    view.setUint16(12, width, true);
    view.setUint16(14, height, true);
    view.setUint32(16, rate, true);
    view.setUint32(20, scale, true);
    view.setUint32(24, frameCount, true);
    view.setUint32(28, 0, true);
    this.push(header);
  }

  private push(bytes: Uint8Array): void {
    this.parts.push(bytes);
    this.written += bytes.length;
  }

  /** Appends the next frame's packet; its timestamp is its index in the file. */
  addFrame(packet: Uint8Array): void {
    if (!(packet instanceof Uint8Array) || packet.length === 0) throw new Error('IVF requires a nonempty unshared encoded packet.');
    if (this.frames >= this.settings.frameCount) throw new Error('IVF frame count exceeded.');
    const later = this.settings.frameCount - this.frames - 1;
    if (this.written + FRAME_HEADER + packet.length + 13 * later > this.budget) throw new Error(OVER_BUDGET);
    const header = new Uint8Array(FRAME_HEADER);
    const view = new DataView(header.buffer);
    view.setUint32(0, packet.length, true);
    view.setBigUint64(4, BigInt(this.frames), true);
    this.push(header);
    this.push(packet.slice());
    this.frames += 1;
  }

  /** The whole file, once every declared frame was added. */
  finish(): Uint8Array {
    if (this.frames !== this.settings.frameCount) throw new Error('IVF frame count is incomplete.');
    return joinBytes(this.parts, this.written);
  }
}

/** The parts one after another in one new buffer. */
export function joinBytes(parts: readonly Uint8Array[], total = parts.reduce((sum, part) => sum + part.length, 0)): Uint8Array {
  const out = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}
