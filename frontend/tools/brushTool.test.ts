import { describe, expect, it } from 'vitest';
import { createProject } from '../document/project';
import type { Project } from '../document/records';
import { brushFastPath, type BrushTarget } from './brushTool';

const plain = (): Project => createProject();
const withSymbol = (): Project => ({ ...plain(), symbols: [{ id: 's', name: 'Star', width: 10, height: 10, shapes: [] }] });
const twoKeys = (): Project => {
  const project = plain();
  project.layers[0].keys = [{ frame: 0, shapes: [] }, { frame: 4, shapes: [] }];
  return project;
};

describe('the Brush fast path', () => {
  const target = (change: Partial<BrushTarget>): BrushTarget => ({ document: plain(), mode: 'normal', merge: true, newLayer: false, scope: [], inPlace: false, ...change });

  it.each<[string, Partial<BrushTarget>, boolean]>([
    ['Normal merge paint on a plain one-key document', {}, true],
    ['while a symbol is edited in place', { inPlace: true }, false],
    ['inside an entered group', { scope: ['g'] }, false],
    ['in a document with symbols', { document: withSymbol() }, false],
    ['on a layer with two keys', { document: twoKeys() }, false],
    ['on a new layer', { newLayer: true }, false],
    ['in Behind artwork mode', { mode: 'behind' }, false],
    ['as separate objects', { merge: false }, false],
  ])('%s: %s', (_name, change, fast) => {
    expect(brushFastPath(target(change))).toBe(fast);
  });
});
