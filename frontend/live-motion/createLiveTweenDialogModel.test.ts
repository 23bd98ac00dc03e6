import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import {
  authoredKeyList,
  createChoicesReady,
  createRequestOrError,
  createTrackChecks,
  initialCreateChoices,
  initialLiveTweenRange,
  type CreateChoices,
} from './createLiveTweenDialogModel';

/** Layer 1 moves a rectangle over 2→4 and 10→12; layer 2 over 10→12, after a blank key at 0. */
function project(): Project {
  const document = minimalProject();
  document.duration = 30;
  const [one, two] = document.layers;
  one.keys = [
    { frame: 2, shapes: [rectangle('a')] },
    { frame: 4, shapes: [rectangle('a', { x: 20 })] },
    { frame: 10, shapes: [rectangle('a', { x: 40 })] },
    { frame: 12, shapes: [rectangle('a', { x: 60 })] },
  ];
  two.keys = [
    { frame: 12, shapes: [rectangle('b', { x: 40 })] },
    { frame: 0, shapes: [] },
    { frame: 10, shapes: [rectangle('b')] },
  ];
  return document;
}

const choices = (extra: Partial<CreateChoices> = {}): CreateChoices => ({ ...initialCreateChoices(project(), 0, 'layer-1'), ...extra });

describe('the range the create dialog opens with', () => {
  it.each([
    ['the pair of the active track around the current frame', 11, 'layer-1', { layerId: 'layer-1', start: 10, end: 12 }],
    ['the first pair of the active track when none holds the frame', 20, 'layer-1', { layerId: 'layer-1', start: 2, end: 4 }],
    ['a pair on another track when the active one has none', 0, 'missing', { layerId: 'layer-1', start: 2, end: 4 }],
    ['the other track’s own pair', 11, 'layer-2', { layerId: 'layer-2', start: 10, end: 12 }],
  ])('is %s', (_, at, track, expected) => {
    expect(initialLiveTweenRange(project(), at, track)).toEqual(expected);
  });

  it('opens on a short range from the current frame with no track when no pair qualifies', () => {
    const empty = minimalProject();
    empty.duration = 5;
    for (const layer of empty.layers) layer.keys = [{ frame: 0, shapes: [] }];
    expect(initialCreateChoices(empty, 3, undefined)).toMatchObject({ start: '4', end: '5', tracks: [] });
    expect(initialCreateChoices(project(), 11, 'layer-2')).toMatchObject({ start: '11', end: '13', tracks: ['layer-2'] });
  });
});

describe('when the create choices are ready', () => {
  it.each<[string, Partial<CreateChoices>, boolean]>([
    ['a faultless track with whole frames', { start: '11', end: '13', tracks: ['layer-1'] }, true],
    ['an empty start frame', { start: ' ', end: '13', tracks: ['layer-1'] }, false],
    ['a fractional end frame', { start: '11', end: '12.5', tracks: ['layer-1'] }, false],
    ['no track', { start: '11', end: '13', tracks: [] }, false],
    ['a track whose range has no authored key at the start', { start: '12', end: '13', tracks: ['layer-1'] }, false],
  ])('%s → %s', (_, extra, ready) => {
    const chosen = choices(extra);
    expect(createChoicesReady(chosen, createTrackChecks(project(), chosen))).toBe(ready);
  });
});

describe('the create request', () => {
  it.each<[string, Partial<CreateChoices>, Record<string, unknown>]>([
    ['keeps layer order and writes only ticked options', { tracks: ['layer-2', 'layer-1'], options: ['affine'] }, { tracks: ['layer-1', 'layer-2'], options: { affine: true } }],
    ['writes the group rotation for groups', { mode: 'groups', direction: 'clockwise', turns: 2, axisGroupScale: true }, { rotation: { direction: 'clockwise', turns: 2, rigidGroups: true, axisGroupScale: true } }],
    ['names the symbol continuity of a symbol mode', { mode: 'movies' }, { symbolContinuity: 'movies' }],
  ])('%s', (_, extra, expected) => {
    const outcome = createRequestOrError(choices({ start: '11', end: '13', ...extra }), ['layer-1', 'layer-2']);
    expect(outcome).toMatchObject({ request: { start: 10, end: 12, ...expected } });
  });

  it('leaves out every mode field for a plain tween and refuses an unknown mode', () => {
    const plain = createRequestOrError(choices(), ['layer-1', 'layer-2']);
    expect('request' in plain && Object.keys(plain.request).sort()).toEqual(['ease', 'end', 'start', 'tracks']);
    expect(createRequestOrError(choices({ mode: 'orbit' }), ['layer-1'])).toEqual({ error: 'Choose a supported motion mode.' });
  });
});

it('lists authored keys 1-based in frame order, marking blank keys', () => {
  expect(authoredKeyList(project().layers[1])).toBe('1 (blank), 11, 13');
});
