import { describe, expect, it } from 'vitest';
import { createProject } from '../document/project';
import type { Project, SymbolDefinition } from '../document/records';
import { createIsolatedSymbolFrameSourceOwner, createSymbolFrameSourceOwner, plainDataFingerprint } from './symbolFrameSourceOwner';

const square = () => ({ id: 'sq', kind: 'rectangle' as const, x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', points: [] });

function walker(): SymbolDefinition {
  return {
    id: 'walker',
    name: 'Walker',
    width: 20,
    height: 20,
    shapes: [square()],
    timeline: { duration: 4, keys: [], frameScripts: [{ frame: 1, source: 'timeline.stop();' }] },
  };
}

function documentWithWalker(): { capture: { project: Project; revision: number } } {
  const project = createProject();
  project.symbols = [walker(), { id: 'still', name: 'Still', width: 5, height: 5, shapes: [square()] }];
  return { capture: { project, revision: 3 } };
}

const failure = (run: () => unknown) => {
  try {
    run();
  } catch (error) {
    return (error as Error).message;
  }
  return 'no failure';
};

describe('plain data fingerprint', () => {
  const shared = { a: 1 };
  const cyclic: Record<string, unknown> = {};
  cyclic.self = cyclic;
  const withGetter = Object.defineProperty({}, 'x', { get: () => 1, enumerable: true });
  it.each([
    ['a getter property', { symbols: [withGetter] }, 'Executable original frame source data.'],
    ['a value named toJSON', { toJSON: 'text' }, 'Executable original frame source data.'],
    ['a date', { when: new Date(0) }, 'Frame source preparation requires plain saved data.'],
    ['an array with a hole', { list: [1, , 3] }, 'Sparse original frame source data.'],
    ['an infinite number', { x: Infinity }, 'Invalid original frame source data.'],
    ['a function', { run: () => 1 }, 'Invalid original frame source data.'],
    ['a record that contains itself', cyclic, 'Invalid original frame source data.'],
  ])('refuses %s', (_, value, message) => {
    expect(failure(() => plainDataFingerprint(value))).toBe(message);
  });

  it('passes undefined values and a record shared by two fields', () => {
    expect(plainDataFingerprint({ a: shared, b: shared, c: undefined })).toBe('{"a":{"a":1},"b":{"a":1}}');
  });
});

describe('plain symbol frame source owner', () => {
  it('prepares a validated copy with the changes applied and leaves the document as it was', () => {
    const { capture } = documentWithWalker();
    const owner = createSymbolFrameSourceOwner(() => capture);
    const prepared = owner.prepare([
      { symbolId: 'walker', frame: 3, source: 'timeline.play();' },
      { symbolId: 'walker', frame: 0, source: 'state.n = 1;' },
    ]);
    expect(prepared.symbols![0].timeline!.frameScripts).toEqual([
      { frame: 0, source: 'state.n = 1;' },
      { frame: 1, source: 'timeline.stop();' },
      { frame: 3, source: 'timeline.play();' },
    ]);
    expect(capture.project.symbols![0].timeline!.frameScripts).toHaveLength(1);
    owner.assertCurrent();
  });

  it('deletes the frame script table when its last script is removed', () => {
    const { capture } = documentWithWalker();
    const prepared = createSymbolFrameSourceOwner(() => capture).prepare([{ symbolId: 'walker', frame: 1, source: null }]);
    expect('frameScripts' in prepared.symbols![0].timeline!).toBe(false);
  });

  it.each([
    ['no request', [], 'Invalid symbol frame source request count.'],
    ['a request that is not a record', [null], 'Invalid symbol frame source request.'],
    ['a symbol without a timeline', [{ symbolId: 'still', frame: 0, source: '' }], 'Choose an existing original symbol timeline.'],
    ['a missing symbol', [{ symbolId: 'gone', frame: 0, source: '' }], 'Choose an existing original symbol timeline.'],
    ['a frame past the timeline', [{ symbolId: 'walker', frame: 4, source: '' }], 'Invalid symbol-local frame source position.'],
    ['a fractional frame', [{ symbolId: 'walker', frame: 1.5, source: '' }], 'Invalid symbol-local frame source position.'],
    ['a body that is not text', [{ symbolId: 'walker', frame: 0, source: 7 }], 'Invalid symbol frame source body.'],
    ['a body over 262,144 UTF-8 bytes', [{ symbolId: 'walker', frame: 0, source: 'é'.repeat(131_073) }], 'Invalid symbol frame source body.'],
    [
      'the same symbol frame twice',
      [
        { symbolId: 'walker', frame: 2, source: 'a' },
        { symbolId: 'walker', frame: 2, source: 'b' },
      ],
      'Duplicate symbol frame source target.',
    ],
  ])('refuses %s and changes nothing', (_, requests, message) => {
    const { capture } = documentWithWalker();
    const before = JSON.stringify(capture.project);
    expect(failure(() => createSymbolFrameSourceOwner(() => capture).prepare(requests as never))).toBe(message);
    expect(JSON.stringify(capture.project)).toBe(before);
  });

  it('refuses to prepare once another edit changed the revision or the document', () => {
    const { capture } = documentWithWalker();
    const owner = createSymbolFrameSourceOwner(() => capture);
    capture.revision = 4;
    expect(failure(() => owner.prepare([{ symbolId: 'walker', frame: 0, source: '' }]))).toBe('Symbol frame source changed. Capture it again.');
    capture.revision = 3;
    capture.project.symbols![0].name = 'Runner';
    expect(failure(() => owner.assertCurrent())).toBe('Symbol frame source changed. Capture it again.');
  });

  it('refuses a bad revision, a re-entered getter and use after disposal', () => {
    const { capture } = documentWithWalker();
    expect(failure(() => createSymbolFrameSourceOwner(() => ({ ...capture, revision: -1 })))).toBe('Invalid frame source revision.');
    let owner: ReturnType<typeof createSymbolFrameSourceOwner> | undefined;
    let reenter = false;
    owner = createSymbolFrameSourceOwner(() => {
      if (reenter) owner!.prepare([{ symbolId: 'walker', frame: 0, source: '' }]);
      return capture;
    });
    reenter = true;
    expect(failure(() => owner!.prepare([{ symbolId: 'walker', frame: 0, source: '' }]))).toBe('Frame source owner is unavailable or reentered.');
    reenter = false;
    owner.dispose();
    expect(failure(() => owner!.prepare([{ symbolId: 'walker', frame: 0, source: '' }]))).toBe('Frame source owner is unavailable or reentered.');
    let disposeWhileReading = false;
    const late = createSymbolFrameSourceOwner(() => {
      if (disposeWhileReading) late.dispose();
      return capture;
    });
    disposeWhileReading = true;
    expect(failure(() => late.assertCurrent())).toBe('Frame source owner was disposed during admission.');
  });
});

describe('isolated symbol frame source owner', () => {
  function isolated(edit: (definition: SymbolDefinition) => void = () => undefined) {
    const { capture } = documentWithWalker();
    const definition = structuredClone(capture.project.symbols![0]);
    edit(definition);
    const state = { definition, frame: 2, enclosing: () => undefined as unknown };
    const owner = createIsolatedSymbolFrameSourceOwner(() => ({ ...capture, definition: state.definition, frame: state.frame, validateEnclosing: () => state.enclosing() }));
    return { capture, state, owner };
  }

  it('prepares the edited definition, not the stored one, and snapshots the document with it in place', () => {
    const { owner, capture } = isolated((definition) => (definition.timeline!.duration = 6));
    const prepared = owner.prepare('timeline.gotoAndPlay(0);');
    expect(prepared.timeline!.duration).toBe(6);
    expect(prepared.timeline!.frameScripts).toEqual([
      { frame: 1, source: 'timeline.stop();' },
      { frame: 2, source: 'timeline.gotoAndPlay(0);' },
    ]);
    const snapshot = owner.snapshot();
    expect([snapshot.frame, snapshot.revision, snapshot.definition.timeline!.duration]).toEqual([2, 3, 6]);
    expect(capture.project.symbols![0].timeline!.duration).toBe(4);
  });

  it.each([
    ['the definition was replaced', (s: { state: { definition: SymbolDefinition } }) => (s.state.definition = structuredClone(s.state.definition)), 'Isolated symbol frame source changed. Reopen the source editor.'],
    ['the edited frame moved', (s: { state: { frame: number } }) => (s.state.frame = 1), 'Isolated symbol frame source changed. Reopen the source editor.'],
    ['the document moved on', (s: { capture: { revision: number } }) => (s.capture.revision = 9), 'Isolated symbol frame source changed. Reopen the source editor.'],
    ['the enclosing check fails', (s: { state: { enclosing: () => unknown } }) => (s.state.enclosing = () => { throw new Error('Symbol source editing context changed. Close and reopen the source editor.'); }), 'Symbol source editing context changed. Close and reopen the source editor.'],
    ['the enclosing check answers a promise', (s: { state: { enclosing: () => unknown } }) => (s.state.enclosing = () => Promise.resolve()), 'Isolated source admission must be synchronous.'],
  ])('refuses to prepare when %s', (_, change, message) => {
    const setup = isolated();
    change(setup as never);
    expect(failure(() => setup.owner.prepare('x'))).toBe(message);
  });

  it('refuses a frame outside the timeline, a symbol missing from the document and use after disposal', () => {
    const { capture } = documentWithWalker();
    const definition = capture.project.symbols![0];
    const base = { ...capture, validateEnclosing: () => undefined };
    expect(failure(() => createIsolatedSymbolFrameSourceOwner(() => ({ ...base, definition, frame: 4 })))).toBe('Choose an existing original symbol timeline frame.');
    const stranger = { ...definition, id: 'other' };
    expect(failure(() => createIsolatedSymbolFrameSourceOwner(() => ({ ...base, definition: stranger, frame: 0 })))).toBe('Missing enclosing symbol definition.');
    expect(failure(() => createIsolatedSymbolFrameSourceOwner(() => ({ ...capture, validateEnclosing: 'no' as never, definition, frame: 0 })))).toBe('Invalid isolated frame source ownership.');
    const owner = createIsolatedSymbolFrameSourceOwner(() => ({ ...base, definition, frame: 0 }));
    owner.dispose();
    expect(failure(() => owner.snapshot())).toBe('Isolated frame source owner unavailable or reentered.');
  });
});
