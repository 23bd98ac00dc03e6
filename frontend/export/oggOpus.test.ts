import { describe, expect, it } from 'vitest';
import { oggCrc, oggOpusFile } from './oggOpus';

/** The pages of an Ogg file: flags, granule, sequence, lacing values and whether the CRC holds. */
function pages(file: Uint8Array) {
  const found = [];
  for (let at = 0; at < file.length; ) {
    const view = new DataView(file.buffer, file.byteOffset + at);
    const count = file[at + 26];
    const lacing = [...file.subarray(at + 27, at + 27 + count)];
    const size = 27 + count + lacing.reduce((sum, value) => sum + value, 0);
    const copy = file.slice(at, at + size);
    copy.fill(0, 22, 26);
    found.push({
      magic: String.fromCharCode(...file.subarray(at, at + 4)), flags: file[at + 5], granule: Number(view.getBigInt64(6, true)),
      serial: view.getUint32(14, true), sequence: view.getUint32(18, true), lacing, crcHolds: oggCrc(copy) === view.getUint32(22, true),
    });
    at += size;
  }
  return found;
}

describe('Ogg Opus soundtrack', () => {
  const head = new Uint8Array(19);
  it('puts the head and the tags on their own pages and 20 packets on each later page, the last flagged and trimmed', () => {
    const packets = Array.from({ length: 21 }, (_, n) => new Uint8Array(n === 0 ? 255 : 3));
    const found = pages(oggOpusFile(head, packets, 500, 1 << 20));
    expect(found.map(({ magic, flags, granule, serial, sequence }) => [magic, flags, granule, serial, sequence])).toEqual([
      ['OggS', 0x02, 0, 1, 0],
      ['OggS', 0, 0, 1, 1],
      ['OggS', 0, 960 * 20, 1, 2],
      ['OggS', 0x04, 960 * 21 - 500, 1, 3],
    ]);
    // A packet of 255 bytes takes a full segment and an empty one.
    expect(found[2].lacing.slice(0, 3)).toEqual([255, 0, 3]);
    expect(found.every((page) => page.crcHolds)).toBe(true);
  });

  it('computes the Ogg CRC of a known text', () => {
    expect(oggCrc(new TextEncoder().encode('123456789')).toString(16)).toBe('89a1897f');
  });

  it('refuses a file over the byte limit', () => {
    expect(() => oggOpusFile(head, [new Uint8Array(100)], 0, 150)).toThrow('Ogg Opus exceeds the output byte limit.');
  });
});
