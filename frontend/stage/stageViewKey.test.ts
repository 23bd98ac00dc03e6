import { describe, expect, it } from 'vitest';
import { minimalProject, symbolsProject } from '../document/fixtures/fixtures';
import { stageSourceKey, stageViewKey, strokeSourceKey, symbolTimelineFrame, type StageViewKeyInputs } from './stageViewKey';

const base: StageViewKeyInputs = {
  width: 800, height: 600, matrix: [1, 0, 0, 1, 0, 0], frame: 0, activeLayerId: 'a', selection: [], groupScope: [],
  grid: null, onion: null, playing: false, previews: null, masks: undefined, symbolFrame: null, devicePixelRatio: 1,
  fitPreview: null, enclosingMask: null, unstable: false,
};

describe('stage cache keys', () => {
  it.each<[string, Partial<StageViewKeyInputs>]>([
    ['the canvas size', { width: 801 }],
    ['the view matrix (pan)', { matrix: [1, 0, 0, 1, 5, 0] }],
    ['the frame', { frame: 1 }],
    ['the selection', { selection: ['s'] }],
    ['the isolation scope', { groupScope: ['g'] }],
    ['the grid', { grid: { width: 10 } }],
    ['the onion settings', { onion: { before: 2 } }],
    ['playback', { playing: true }],
    ['the layer masks', { masks: [{ maskLayerId: 'm', layerIds: ['a'] }] }],
    ['the symbol frame', { symbolFrame: 3 }],
    ['the device pixel ratio', { devicePixelRatio: 2 }],
    ['the fit preview', { fitPreview: 'x' }],
    ['the enclosing mask', { enclosingMask: '1' }],
  ])('a change of %s changes the view key', (_name, change) => {
    const key = stageViewKey(base);
    expect(typeof key).toBe('string');
    expect(stageViewKey({ ...base, ...change })).not.toBe(key);
  });

  it('is stable for equal inputs and null while a gesture is active', () => {
    expect(stageViewKey({ ...base })).toBe(stageViewKey({ ...base, selection: [] }));
    expect(stageViewKey({ ...base, unstable: true })).toBeNull();
  });

  it('the source key follows the document object and its revision', () => {
    const project = minimalProject();
    const first = stageSourceKey(project, 0);
    expect(stageSourceKey(project, 0)).toBe(first);
    expect(stageSourceKey(project, 1)).not.toBe(first);
    expect(stageSourceKey(minimalProject(), 0)).not.toBe(first);
  });

  it('names the frame only when a symbol has a timeline of its own', () => {
    const project = minimalProject();
    expect(symbolTimelineFrame(project, 4)).toBeNull();
    const symbols = symbolsProject();
    const expected = (symbols.symbols ?? []).some((symbol) => symbol.timeline) ? 4 : null;
    expect(symbolTimelineFrame(symbols, 4)).toBe(expected);
  });
});

describe('the artwork kept during a stroke inside an enclosing mask', () => {
  const transform = [2, 0, 0, 2, 10, 20];
  const smoothing = { enabled: true, quality: 'low' };
  const key = strokeSourceKey(transform, 'view', smoothing);

  it.each<[string, string | null]>([
    ['the transform', strokeSourceKey([2, 0, 0, 2, 11, 20], 'view', smoothing)],
    ['the view', strokeSourceKey(transform, 'other view', smoothing)],
    ['image smoothing', strokeSourceKey(transform, 'view', { enabled: false, quality: 'low' })],
    ['the smoothing quality', strokeSourceKey(transform, 'view', { enabled: true, quality: 'high' })],
  ])('is painted again when %s changes', (_name, changed) => {
    expect(changed).not.toBe(key);
  });

  it('is kept while nothing it depends on changes, and never kept without a view key', () => {
    expect(strokeSourceKey([...transform], 'view', { ...smoothing })).toBe(key);
    expect(strokeSourceKey(transform, null, smoothing)).toBeNull();
  });
});
