import { describe, expect, it } from 'vitest';
import { crc32, ZipArchiveWriter } from './zipArchive';
import { run, tempFile } from './testing/outsideTools';

const bytes = (text: string) => new TextEncoder().encode(text);
const blobBytes = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

/** Python's own ZIP reader: entry names, sizes and the first bad entry (None when all CRCs match). */
function pythonCheck(path: string): { names: string[]; sizes: number[]; bad: string | null } {
  const script = 'import sys,json,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nprint(json.dumps({"names":z.namelist(),"sizes":[i.file_size for i in z.infolist()],"bad":z.testzip()}))';
  return JSON.parse(run('python3', ['-c', script, path]));
}

async function streamed(zip64: boolean, entries: [string, Uint8Array][]): Promise<Uint8Array> {
  const blocks: Uint8Array[] = [];
  const writer = new ZipArchiveWriter(Number.MAX_SAFE_INTEGER, async (block) => void blocks.push(block.slice()), zip64);
  for (const [name, data] of entries) await writer.add(name, data);
  await writer.finishToSink();
  return blobBytes(new Blob(blocks as BlobPart[]));
}

describe('ZIP archives', () => {
  it('computes the IEEE CRC-32 four bytes at a time and across pieces', () => {
    expect(crc32(bytes('123456789'))).toBe(0xcbf43926);
    expect(crc32(bytes('56789'), crc32(bytes('1234')))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array(0))).toBe(0);
  });

  it.each([
    ['in memory', false],
    ['streamed with ZIP64', true],
  ])('writes archives that Python and unzip read back (%s)', async (_label, zip64) => {
    const image = new Uint8Array(70_000).map((_, i) => (i * 31) & 0xff);
    const entries: [string, Uint8Array][] = [
      ['sequence.json', bytes('{\n  "fps": 24\n}')],
      ['frame-000001.png', image],
      ['frame-000002.png', image],
      ['empty.txt', new Uint8Array(0)],
    ];
    let archive: Uint8Array;
    if (zip64) archive = await streamed(true, entries);
    else {
      const writer = new ZipArchiveWriter();
      for (const [name, data] of entries) await writer.add(name, data, undefined, true);
      archive = await blobBytes(writer.finish());
    }
    const path = tempFile('frames.zip', archive);
    expect(pythonCheck(path)).toEqual({ names: entries.map(([name]) => name), sizes: [15, 70_000, 70_000, 0], bad: null });
    expect(run('unzip', ['-t', path])).toContain('No errors detected');
  });

  it('writes the end records alone for an archive of no entries', async () => {
    expect((await blobBytes(new ZipArchiveWriter().finish())).length).toBe(22);
    expect((await streamed(true, [])).length).toBe(98);
  });

  it.each([
    ['a flat name with a folder', false, 'frames/frame.png'],
    ['a flat name with a space', false, 'frame 1.png'],
    ['a reserved device name', true, 'assets/AUX.TXT'],
    ['a COM device name', true, 'COM1'],
    ['two dots in a row', true, 'data/animation..js'],
    ['a leading dot', true, '.hidden'],
  ])('refuses %s', async (_label, tree, name) => {
    const writer = new ZipArchiveWriter(undefined, null, false, tree);
    await expect(writer.add(name, bytes('x'))).rejects.toThrow('Invalid or duplicate archive filename.');
  });

  it('finds duplicates case-insensitively in file-tree mode and accepts LPT10', async () => {
    const writer = ZipArchiveWriter.forFileTree();
    await writer.add('scripts/player.js', bytes('a'));
    await writer.add('LPT10', bytes('b'));
    await expect(writer.add('Scripts/Player.js', bytes('c'))).rejects.toThrow('Invalid or duplicate archive filename.');
    await expect(writer.add('scripts', bytes('c'))).rejects.toThrow('Invalid or duplicate archive filename.');
    await expect(writer.add('scripts/player.js/x', bytes('c'))).rejects.toThrow('Invalid or duplicate archive filename.');
  });

  it('refuses the entry that would pass the limit by one byte and keeps the archive as it was', async () => {
    // One entry "a" of n bytes: 30 + 1 + n + 46 + 1 + 22 = 100 + n bytes.
    const writer = new ZipArchiveWriter(110);
    await expect(writer.add('a', new Uint8Array(11))).rejects.toThrow('PNG sequence exceeds the archive size limit or ZIP entry limit.');
    await writer.add('a', new Uint8Array(10));
    expect((await blobBytes(writer.finish())).length).toBe(110);
  });

  it('accepts 65,534 entries and refuses the next', async () => {
    const writer = new ZipArchiveWriter(Number.MAX_SAFE_INTEGER, async () => undefined, true);
    const data = new Uint8Array(0);
    for (let i = 0; i < 65_534; i += 1) await writer.add(`f${i}`, data);
    await expect(writer.add('last', data)).rejects.toThrow('PNG sequence exceeds the archive size limit or ZIP entry limit.');
  });

  it('is closed after finishing and after a failing sink', async () => {
    const writer = new ZipArchiveWriter();
    writer.finish();
    await expect(writer.add('a', bytes('x'))).rejects.toThrow('PNG archive is closed or failed.');
    const failing = new ZipArchiveWriter(1000, async () => {
      throw new Error('The disk is full.');
    });
    await expect(failing.add('a', bytes('x'))).rejects.toThrow('The disk is full.');
    await expect(failing.add('b', bytes('x'))).rejects.toThrow('PNG archive is closed or failed.');
    expect(() => failing.finish()).toThrow('Use streaming archive completion.');
    await expect(new ZipArchiveWriter().finishToSink()).rejects.toThrow('PNG archive has no output stream.');
  });
});
