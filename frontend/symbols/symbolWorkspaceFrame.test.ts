import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import { createProject } from '../document/project';
import type { SymbolDefinition } from '../document/records';
import { plainSymbolContext } from './symbolEditContext';
import { workspaceFrameContext, workspaceSimplifyRoad } from './symbolWorkspaceFrame';

const still: SymbolDefinition = { id: 'still', name: 'Still', width: 40, height: 40, shapes: [rectangle('a')] };
/** Base keys at 0 and 4 of an 8-frame timeline; layer "top" keyed at 0. */
const walk: SymbolDefinition = {
  ...still,
  id: 'walk',
  timeline: {
    duration: 8,
    keys: [{ frame: 4, shapes: [rectangle('b')] }],
    layers: [{ id: 'top', name: 'Top', visible: true, locked: false, keys: [{ frame: 0, shapes: [rectangle('t')] }] }],
  },
};

describe('the symbol workspace frame', () => {
  // A project without the symbol makes each road refuse with its own sentence, which tells the roads apart.
  const empty = () => ({ project: createProject(), history: {}, session: {}, revision: 1 });
  it.each([
    ['a static symbol’s base artwork takes the library road', still, '@base', 0, false, 'Choose an existing static Library symbol.'],
    ['a static symbol past frame 0 has none', still, '@base', 1, false, undefined],
    ['a new definition has none', still, '@base', 0, true, undefined],
    ['a timeline symbol’s key takes the frame road', walk, '@base', 4, false, 'Choose an existing Library definition.'],
    ['a key of another layer takes the frame road', walk, 'top', 0, false, 'Choose an existing Library definition.'],
    ['a held frame has none', walk, '@base', 5, false, undefined],
    ['a layer the symbol lacks has none', walk, 'gone', 0, false, undefined],
  ])('%s', (_name, draft, layerId, frame, newDefinition, refusal) => {
    const road = workspaceSimplifyRoad({ draft, layerId, frame, newDefinition, source: empty, currentDraft: () => draft });
    if (refusal === undefined) expect(road).toBeUndefined();
    else expect(() => road!(() => [])).toThrow(refusal);
  });

  it('draws the other visible layers around a frame inside the timeline, and the bare context past it', () => {
    expect(workspaceFrameContext(undefined, walk, '@base', 2, []).over.map((shape) => shape.id)).toEqual(['t']);
    expect(workspaceFrameContext(undefined, walk, '@base', 8, [])).toEqual(plainSymbolContext(walk));
    const given = { ...plainSymbolContext(walk), background: '#123456' };
    expect(workspaceFrameContext(given, walk, 'gone', 2, [])).toBe(given);
  });
});
