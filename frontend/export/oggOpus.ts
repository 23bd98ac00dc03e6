// The Ogg Opus soundtrack of an exported page (RFC 3533 pages, RFC 7845
// headers): the OpusHead on page 0, an OpusTags packet on page 1, then the
// audio packets, twenty to a page, each page's granule position counting the
// samples decoded up to its last packet (the priming included, the end trim
// taken off the last page).
import { encodeOpus, OPUS_RATE } from './opusEncoder';

const PACKETS_PER_PAGE = 20;
const MAX_SEGMENTS = 255;
const PACKET_SAMPLES = 960;

function crcTable(): Uint32Array {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n << 24;
    for (let k = 0; k < 8; k += 1) c = c & 0x80000000 ? (c << 1) ^ 0x04c11db7 : c << 1;
    table[n] = c >>> 0;
  }
  return table;
}
const CRC = crcTable();

/** The Ogg CRC-32: polynomial 0x04C11DB7, not reflected, initial value 0. */
export function oggCrc(bytes: Uint8Array): number {
  let crc = 0;
  for (const byte of bytes) crc = ((crc << 8) ^ CRC[((crc >>> 24) ^ byte) & 0xff]) >>> 0;
  return crc;
}

/** The lacing values of a packet: 255 for each full segment, then the rest (0 when the length is a multiple of 255). */
const lacing = (length: number) => [...Array<number>(Math.floor(length / 255)).fill(255), length % 255];

function page(packets: readonly Uint8Array[], flags: number, granule: number, sequence: number): Uint8Array {
  const segments = packets.flatMap((packet) => lacing(packet.length));
  const body = packets.reduce((sum, packet) => sum + packet.length, 0);
  const out = new Uint8Array(27 + segments.length + body);
  const view = new DataView(out.buffer);
  out.set([0x4f, 0x67, 0x67, 0x53], 0);
  out[5] = flags;
  view.setBigInt64(6, BigInt(granule), true);
  view.setUint32(14, 1, true);
  view.setUint32(18, sequence, true);
  out[26] = segments.length;
  out.set(segments, 27);
  let at = 27 + segments.length;
  for (const packet of packets) {
    out.set(packet, at);
    at += packet.length;
  }
  view.setUint32(22, oggCrc(out), true);
  return out;
}

function opusTags(): Uint8Array {
  const vendor = new TextEncoder().encode('Tavrin Animator');
  const out = new Uint8Array(8 + 4 + vendor.length + 4);
  const view = new DataView(out.buffer);
  out.set(new TextEncoder().encode('OpusTags'), 0);
  view.setUint32(8, vendor.length, true);
  out.set(vendor, 12);
  view.setUint32(12 + vendor.length, 0, true);
  return out;
}

/** The Ogg Opus file of an OpusHead and its packets (960 samples each), within the byte limit. */
export function oggOpusFile(head: Uint8Array, packets: readonly Uint8Array[], endTrim: number, maxBytes: number): Uint8Array {
  const pages = [page([head], 0x02, 0, 0), page([opusTags()], 0, 0, 1)];
  let done = 0;
  while (done < packets.length) {
    let count = 0;
    let segments = 0;
    while (count < PACKETS_PER_PAGE && done + count < packets.length && segments + lacing(packets[done + count].length).length <= MAX_SEGMENTS) {
      segments += lacing(packets[done + count].length).length;
      count += 1;
    }
    done += count;
    const last = done === packets.length;
    pages.push(page(packets.slice(done - count, done), last ? 0x04 : 0, PACKET_SAMPLES * done - (last ? endTrim : 0), pages.length));
  }
  const size = pages.reduce((sum, part) => sum + part.length, 0);
  if (size > maxBytes) throw new Error('Ogg Opus exceeds the output byte limit.');
  const out = new Uint8Array(size);
  let at = 0;
  for (const part of pages) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/** Encodes 48 kHz sound as an Ogg Opus file at 128 kbit/s. */
export async function encodeOggOpus(channels: readonly Float32Array[], options: { maxBytes: number; signal?: AbortSignal }): Promise<Uint8Array> {
  const opus = await encodeOpus(channels, { bitrate: 128_000, budget: options.maxBytes, signal: options.signal });
  return oggOpusFile(opus.track.opusHead, opus.packets, opus.track.endTrim, options.maxBytes);
}

export { OPUS_RATE };
