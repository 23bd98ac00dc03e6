import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { damagedDeviceRectangle, noteDamagedArea, takeDamagedArea } from './stageDamage';

const documentNamed = (name: string) => ({ name }) as unknown as Project;
const box = { left: 10, top: 20, right: 30, bottom: 40 };

describe('damaged area handed from an edit to the stage', () => {
  it('is used once, and only by a stage that painted the document before the edit and shows the one after it', () => {
    const before = documentNamed('before');
    const after = documentNamed('after');
    const owner = {};
    noteDamagedArea(owner, before, after, box);
    expect(takeDamagedArea(owner, before, after)).toEqual(box);
    expect(takeDamagedArea(owner, before, after)).toBeUndefined();

    const cases: [string, Project | undefined, Project][] = [
      ['nothing painted yet', undefined, after],
      ['the raster holds another document', documentNamed('older'), after],
      ['a later edit replaced the document', before, documentNamed('later')],
    ];
    for (const [name, painted, current] of cases) {
      noteDamagedArea(owner, before, after, box);
      expect(takeDamagedArea(owner, painted, current), name).toBeUndefined();
      // A mismatch drops the record: the repaint that follows is a full one.
      expect(takeDamagedArea(owner, before, after), name).toBeUndefined();
    }
  });

  it.each([
    ['no box', undefined],
    ['a box with a missing side', { left: 0, top: 0, right: 1 }],
    ['a box with an infinite side', { left: 0, top: 0, right: Infinity, bottom: 1 }],
    ['a turned-over box', { left: 5, top: 0, right: 1, bottom: 1 }],
  ])('is not kept for %s, and replaces an earlier record', (_name, bounds) => {
    const owner = {};
    const first = documentNamed('first');
    const second = documentNamed('second');
    const third = documentNamed('third');
    noteDamagedArea(owner, first, second, box);
    noteDamagedArea(owner, second, third, bounds);
    expect(takeDamagedArea(owner, first, second)).toBeUndefined();
    noteDamagedArea(owner, first, second, box);
    noteDamagedArea(owner, second, third, bounds);
    expect(takeDamagedArea(owner, second, third)).toBeUndefined();
  });
});

describe('device rectangle of a damaged box', () => {
  it.each([
    ['identity, grown by the padding', [1, 0, 0, 1, 0, 0], 2, { x: 8, y: 18, width: 24, height: 24 }],
    ['zoomed and panned, rounded outwards', [2, 0, 0, 2, 5.5, -3.25], 0, { x: 25, y: 36, width: 41, height: 41 }],
    ['rotated a quarter turn', [0, 1, -1, 0, 100, 0], 0, { x: 60, y: 10, width: 20, height: 20 }],
    ['cut to the canvas', [4, 0, 0, 4, 0, 0], 0, { x: 40, y: 80, width: 60, height: 20 }],
    ['wholly off the canvas: empty', [1, 0, 0, 1, 500, 0], 0, { x: 0, y: 0, width: 0, height: 0 }],
  ])('%s', (_name, device, padding, expected) => {
    expect(damagedDeviceRectangle(box, device, 100, 100, padding)).toEqual(expected);
  });
});
