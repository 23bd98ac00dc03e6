import { describe, expect, it } from 'vitest';
import { createMediaWritableDestination, type WritableFileLike } from './mediaDestination';

/** A stream that logs what reaches it; `hold` keeps the next write pending until released. */
function fakeStream(failing: { write?: boolean; close?: boolean; abort?: boolean } = {}) {
  const log: string[] = [];
  let release: (() => void) | undefined;
  const stream: WritableFileLike & { log: string[]; hold(): void; release(): void } = {
    log,
    hold() {
      release = undefined;
      stream.write = (chunk) => new Promise<void>((resolve) => (release = resolve)).then(() => void log.push(`write ${chunk.byteLength}`));
    },
    release: () => release?.(),
    write: async (chunk) => {
      if (failing.write) throw new Error('Disk full.');
      log.push(`write ${chunk.byteLength}`);
    },
    close: async () => {
      if (failing.close) throw new Error('Close failed.');
      log.push('close');
    },
    abort: async () => {
      if (failing.abort) throw new Error('Abort failed.');
      log.push('abort');
    },
  };
  return stream;
}

describe('the media destination', () => {
  it('writes within its budget and publishes the file only through a matching commit', async () => {
    const stream = fakeStream();
    const destination = createMediaWritableDestination(stream, 10);
    await destination.write(new Uint8Array(6));
    await expect(destination.write(new Uint8Array(5))).rejects.toThrow('Invalid or oversized Media destination chunk.');
    await expect(destination.write(new Uint8Array(0))).rejects.toThrow('Invalid or oversized Media destination chunk.');
    await destination.write(new Uint8Array(4));
    // A receipt of fewer bytes refuses, and the stream stays open until it is aborted or committed.
    await expect(destination.commit({ bytesWritten: 9 })).rejects.toThrow('Media destination receipt does not match written bytes.');
    await destination.commit({ bytesWritten: 10 });
    await destination.abort();
    await expect(destination.write(new Uint8Array(1))).rejects.toThrow('Media destination is closed or busy.');
    expect(stream.log).toEqual(['write 6', 'write 4', 'close']);
  });

  it.each([
    ['a failed write', { write: true }, 'Disk full.', ['abort']],
    ['a failed write whose abort fails too', { write: true, abort: true }, 'Media write and destination abort failed.', []],
  ])('aborts the stream on %s', async (_case, failing, message, log) => {
    const stream = fakeStream(failing);
    const destination = createMediaWritableDestination(stream);
    await expect(destination.write(new Uint8Array(1))).rejects.toThrow(message);
    expect(stream.log).toEqual(log);
  });

  it('aborts at once when the write is cancelled, and refuses an abort while committing', async () => {
    const stream = fakeStream();
    const destination = createMediaWritableDestination(stream);
    stream.hold();
    const cancel = new AbortController();
    const writing = destination.write(new Uint8Array(3), cancel.signal);
    await expect(destination.write(new Uint8Array(1))).rejects.toThrow('Media destination is closed or busy.');
    cancel.abort();
    await Promise.resolve();
    expect(stream.log).toEqual(['abort']);
    stream.release();
    await expect(writing).rejects.toThrow('Media destination was aborted.');

    const second = createMediaWritableDestination(fakeStream());
    await second.write(new Uint8Array(2));
    const committing = second.commit({ bytesWritten: 2 });
    await expect(second.abort()).rejects.toThrow('Media destination commit has already begun.');
    await committing;
    expect(() => createMediaWritableDestination(fakeStream(), 0)).toThrow('Invalid Media destination budget.');
  });
});
