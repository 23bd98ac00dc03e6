import { describe, expect, it } from 'vitest';
import { applyEdit, undoEdit } from '../document/editPipeline';
import { setActiveLayer, setCurrentFrame } from '../document/editorView';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { createLiveTween, type LiveCreateRecord } from './createLiveTween';
import { testLiveHost } from './fixtures/liveHost';

/** Two layers, each moving its rectangle between keys at frames 10 and 12. */
function twoTracks(): Project {
  const project = minimalProject();
  for (const [index, layer] of project.layers.entries()) {
    layer.keys = [
      { frame: 0, shapes: [] },
      { frame: 10, shapes: [rectangle(`r${index + 1}`)] },
      { frame: 12, shapes: [rectangle(`r${index + 1}`, { x: 40 })] },
    ];
  }
  return project;
}

/** The command opened on layer 2 at frame 11. */
function editor(project = twoTracks()) {
  const host = testLiveHost(project);
  const store = host.store();
  setActiveLayer(store, 'layer-2');
  setCurrentFrame(store, 11);
  const record = createLiveTween(host) as LiveCreateRecord;
  return { host, store, record };
}

const request = (extra: Record<string, unknown> = {}) => ({ start: 10, end: 12, tracks: ['layer-1', 'layer-2'], ease: 'linear', ...extra });

describe('publishing a live tween', () => {
  it('adds one span per track, each with its layer\'s identity, as one undo step', () => {
    const { store, host, record } = editor();
    const before = store.state.document.value;
    record.apply(request({ ease: { kind: 'cubic', x1: 0.25, y1: 0.1, x2: 0.25, y2: 1 } }), () => undefined);
    const [one, two] = store.state.document.value.layers;
    const ease = { kind: 'cubic', x1: 0.25, y1: 0.1, x2: 0.25, y2: 1 };
    expect(one.liveMotionSpans).toEqual([{ id: record.spanIds.get('layer-1'), start: 10, end: 12, ease }]);
    expect(two.liveMotionSpans).toEqual([{ id: record.spanIds.get('layer-2'), start: 10, end: 12, ease }]);
    expect(record.spanIds.get('layer-1')).not.toBe(record.spanIds.get('layer-2'));
    expect(one.keys).toEqual(before.layers[0].keys);
    const view = store.state;
    expect([view.status.value, view.undoLabel.value, view.frame.value, view.activeLayerId.value, view.selection.value, view.dirty.value]).toEqual([
      'Create live tween',
      'Create live tween',
      10,
      'layer-2',
      ['r2'],
      true,
    ]);
    expect([host.mode(), host.tool(), host.stageFocus]).toEqual([null, 'select', 1]);
    undoEdit(store);
    expect(store.state.document.value.layers.every((layer) => layer.liveMotionSpans === undefined)).toBe(true);
  });

  it('writes the mode\'s fields into the span', () => {
    const rotation = { direction: 'clockwise', turns: 1, rigidGroups: true };
    const project = twoTracks();
    project.layers[0].keys[1].shapes = [rectangle('a', { groups: ['g'] }), rectangle('b', { groups: ['g'] })];
    project.layers[0].keys[2].shapes = [rectangle('a', { groups: ['g'], x: 40 }), rectangle('b', { groups: ['g'], x: 40 })];
    const grouped = editor(project);
    grouped.record.apply(request({ tracks: ['layer-1'], rotation, options: { paint: true } }), () => undefined);
    expect(grouped.store.state.document.value.layers[0].liveMotionSpans).toEqual([
      { id: grouped.record.spanIds.get('layer-1'), start: 10, end: 12, ease: 'linear', options: { paint: true }, rotation },
    ]);
    expect(grouped.store.state.selection.value).toEqual(['a', 'b']);
    expect(grouped.store.state.activeLayerId.value).toBe('layer-1');
  });

  const refusals: [string, (context: ReturnType<typeof editor>) => unknown, () => unknown, string][] = [
    ['a request with another key', () => request({ note: 1 }), () => undefined, 'Choose complete original live tracks and endpoint data.'],
    ['a request without tracks', () => request({ tracks: [] }), () => undefined, 'Choose complete original live tracks and endpoint data.'],
    ['a track the snapshot does not have', () => request({ tracks: ['layer-9'] }), () => undefined, 'Choose original root track identities.'],
    [
      'choices that moved after pressing the button',
      () => request(),
      () => {
        throw new Error('Live tween choices changed. Try again.');
      },
      'Live tween choices changed. Try again.',
    ],
    ['an asynchronous recheck', () => request(), () => Promise.reject(new Error('late')), 'Live creation admission must be synchronous.'],
    [
      'an edit of the document after opening',
      ({ store }) => {
        applyEdit(store, 'Rename layer', (document) => void (document.layers[0].name = 'Moved'));
        return request();
      },
      () => undefined,
      'Live creation source or editor context changed. Reopen the command.',
    ],
    [
      'a tool change after opening',
      ({ host }) => {
        host.currentTool.value = 'oval';
        return request();
      },
      () => undefined,
      'Live creation source or editor context changed. Reopen the command.',
    ],
    [
      'a closed command',
      ({ host }) => {
        host.close(false);
        return request();
      },
      () => undefined,
      'Live creation closed or original snapshot changed.',
    ],
    ['a range the motion engine refuses', () => request({ end: 13 }), () => undefined, 'Live motion requires two nonempty authored endpoints without interior keys.'],
  ];

  it.each(refusals)('refuses %s and changes nothing', (_name, make, recheck, message) => {
    const context = editor();
    const payload = make(context);
    const { store } = context;
    const document = store.state.document.value;
    const history = store.state.undoLabel.value;
    expect(() => context.record.apply(payload, recheck)).toThrow(message);
    expect(store.state.document.value).toBe(document);
    expect(store.state.undoLabel.value).toBe(history);
    expect(context.host.stageFocus).toBe(0);
  });

  it('refuses a second publication while one runs', () => {
    const { record } = editor();
    const inner = () => record.apply(request(), () => undefined);
    expect(() => record.apply(request(), inner)).toThrow('Live tween creation cannot reenter.');
  });
});

describe('an open live command', () => {
  it.each([
    ['the playhead moves', (store: ReturnType<typeof editor>['store']) => setCurrentFrame(store, 3)],
    ['the selected layer changes', (store: ReturnType<typeof editor>['store']) => setActiveLayer(store, 'layer-1')],
  ])('closes with the context sentence when %s', (_name, change) => {
    const { host, store } = editor();
    expect(host.mode()).toBe('liveCreate');
    change(store);
    expect([host.mode(), store.state.notice.value]).toEqual([null, 'Error: Live creation source or editor context changed. Reopen the command.']);
  });
});
