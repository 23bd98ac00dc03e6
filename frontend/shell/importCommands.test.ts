import { describe, expect, it } from 'vitest';
import { unreadDropMessage } from './importCommands';

describe('files dropped from another program', () => {
  it.each([
    ['every file whole', [{ name: 'a.png', base64: 'AA==' }], null],
    [
      'one file without its bytes',
      [{ name: 'a.png', base64: 'AA==' }, { name: 'big.wav', base64: '' }],
      '"big.wav" could not be taken from the drop: a dropped file must be readable and at most 4 MB. Choose larger files with File › Import to library… instead.',
    ],
    [
      'three files without their bytes',
      [{ name: 'a.wav', base64: '' }, { name: 'b.wav', base64: '' }, { name: 'c.wav', base64: '' }],
      '"a.wav", "b.wav" and "c.wav" could not be taken from the drop: a dropped file must be readable and at most 4 MB. Choose larger files with File › Import to library… instead.',
    ],
  ])('%s', (_case, files, message) => {
    expect(unreadDropMessage(files)).toBe(message);
  });
});
