import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { freezeDocument } from '../document/documentValues';
import { applyEdit, undoEdit } from '../document/editPipeline';
import { setActiveLayer, setCurrentFrame } from '../document/editorView';
import type { Layer, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';
import { testLiveHost } from './fixtures/liveHost';
import { liveCommandRecord } from './liveCommand';
import { initialRemovalRow, removalRows, removeLiveTween, type RemovalRecord } from './liveTweenRemoval';

const layer = (id: string, name: string, keys: Layer['keys'], spans: [string, number, number][], extra: Partial<Layer> = {}): Layer => ({
  id,
  name,
  visible: true,
  locked: false,
  keys,
  liveMotionSpans: spans.map(([spanId, start, end]) => ({ id: spanId, start, end, ease: 'linear' })),
  ...extra,
});

/**
 * "Ink" moves a from x 0 (frame 0) to x 60 (frame 6) to y 60 (frame 12) in spans s1 and s2; "Wash" moves b from x 0 to
 * x 80 over w (0–8); "Shut" is locked, with c moving over k (0–4).
 */
function removalProject(): Project {
  const project = minimalProject();
  project.layers = [
    layer('ink', 'Ink', [
      { frame: 0, shapes: [rectangle('a')] },
      { frame: 6, shapes: [rectangle('a', { x: 60 })] },
      { frame: 12, shapes: [rectangle('a', { x: 60, y: 60 })] },
    ], [['s1', 0, 6], ['s2', 6, 12]]),
    layer('wash', 'Wash', [
      { frame: 0, shapes: [rectangle('b')] },
      { frame: 8, shapes: [rectangle('b', { x: 80 })] },
    ], [['w', 0, 8]]),
    layer('shut', 'Shut', [
      { frame: 0, shapes: [rectangle('c')] },
      { frame: 4, shapes: [rectangle('c', { x: 40 })] },
    ], [['k', 0, 4]], { locked: true }),
  ];
  validateProject(project);
  return project;
}

function open(project = removalProject(), frame = 0, track = 'ink') {
  const host = testLiveHost(project);
  setCurrentFrame(host.store(), frame);
  setActiveLayer(host.store(), track);
  const record = removeLiveTween(host) as RemovalRecord;
  return { host, record, store: host.store() };
}

describe('removal rows', () => {
  it('lists every live span in layer order, a locked layer\'s disabled', () => {
    expect(removalRows(removalProject())).toEqual([
      { layerId: 'ink', spanId: 's1', name: 'Ink', start: 0, end: 6, enabled: true },
      { layerId: 'ink', spanId: 's2', name: 'Ink', start: 6, end: 12, enabled: true },
      { layerId: 'wash', spanId: 'w', name: 'Wash', start: 0, end: 8, enabled: true },
      { layerId: 'shut', spanId: 'k', name: 'Shut', start: 0, end: 4, enabled: false },
    ]);
  });

  it.each([
    ['the span around the frame on the opening layer', 9, 'ink', 's2'],
    ['the first span of the layer when none holds the frame', 20, 'wash', 'w'],
    ['a shared end frame picks the earlier span', 6, 'ink', 's1'],
    ['the first enabled row when the opening layer is locked', 2, 'shut', 's1'],
  ])('ticks %s', (_, at, track, spanId) => {
    expect(initialRemovalRow(removalRows(removalProject()), at, track)?.spanId).toBe(spanId);
  });
});

describe('removing live tweens', () => {
  it('removes spans of two layers as one undo step; keys stay and undo brings both back', () => {
    const { host, record, store } = open(removalProject(), 3, 'wash');
    const before = store.state.document.value;
    record.apply([{ layerId: 'ink', spanId: 's2' }, { layerId: 'wash', spanId: 'w' }], () => undefined);
    const after = store.state.document.value;
    expect(after.layers.map((entry) => [entry.id, entry.keys.map((key) => key.frame), entry.liveMotionSpans?.map((span) => span.id)])).toEqual([
      ['ink', [0, 6, 12], ['s1']],
      ['wash', [0, 8], undefined],
      ['shut', [0, 4], ['k']],
    ]);
    expect('liveMotionSpans' in after.layers[1]).toBe(false);
    // The focus is the request on the opening layer: its span's start frame and start key artwork.
    expect([store.state.frame.value, store.state.activeLayerId.value, store.state.selection.value]).toEqual([0, 'wash', ['b']]);
    expect([store.state.status.value, store.state.undoLabel.value, host.mode(), host.tool(), host.stageFocus]).toEqual(['Remove live tween', 'Remove live tween', null, 'select', 1]);
    expect(liveCommandRecord(host).value).toBeNull();
    expect(before.layers[1].liveMotionSpans).toHaveLength(1);
  });

  it('undo restores the removed spans', () => {
    const { record, store } = open();
    const before = JSON.stringify(store.state.document.value);
    record.apply([{ layerId: 'ink', spanId: 's1' }, { layerId: 'wash', spanId: 'w' }], () => undefined);
    expect(store.state.undoLabel.value).toBe('Remove live tween');
    expect(undoEdit(store)).toBe(true);
    expect(JSON.stringify(store.state.document.value)).toBe(before);
  });

  it('removes a span whose geometry no longer samples', () => {
    const project = removalProject();
    // Matching path nodes between a rectangle and an ellipse cannot be sampled.
    project.layers[1].keys[1].shapes = [rectangle('b', { kind: 'ellipse', x: 80 })];
    project.layers[1].liveMotionSpans![0].options = { nodes: true };
    expect(() => createLiveMotionSampler(project, 'wash', project.layers[1].liveMotionSpans![0])).toThrow();
    const { record, store } = open(project, 0, 'wash');
    record.apply([{ layerId: 'wash', spanId: 'w' }], () => undefined);
    expect(store.state.document.value.layers[1].liveMotionSpans).toBeUndefined();
  });

  it.each<[string, unknown[], () => unknown, string]>([
    ['an empty list', [], () => undefined, 'Choose existing complete live tween records.'],
    ['a span on a locked layer', [{ layerId: 'shut', spanId: 'k' }], () => undefined, 'Choose a distinct existing live motion span on a visible unlocked root track.'],
    ['the same span twice', [{ layerId: 'ink', spanId: 's1' }, { layerId: 'ink', spanId: 's1' }], () => undefined, 'Choose a distinct existing live motion span on a visible unlocked root track.'],
    ['a missing span', [{ layerId: 'ink', spanId: 'gone' }], () => undefined, 'Choose a distinct existing live motion span on a visible unlocked root track.'],
    ['an asynchronous recheck', [{ layerId: 'ink', spanId: 's1' }], () => Promise.resolve(), 'Live removal admission must be synchronous.'],
    ['a recheck that refuses', [{ layerId: 'ink', spanId: 's1' }], () => { throw new Error('Live tween removal choices changed. Try again.'); }, 'Live tween removal choices changed. Try again.'],
    ['a request with a non-finite value', [{ layerId: 'ink', spanId: 's1', extra: Number.NaN }], () => undefined, 'Live motion requires finite original values.'],
  ])('refuses %s and changes nothing', (_, requests, recheck, message) => {
    const { host, record, store } = open();
    const before = store.state.document.value;
    expect(() => record.apply(requests as never, recheck)).toThrow(message);
    expect(store.state.document.value).toBe(before);
    expect([host.mode(), store.state.history.value.undoLabel]).toEqual(['liveRemove', undefined]);
  });

  it('refuses a second apply from inside the first', () => {
    const { record } = open();
    let inner = '';
    const recheck = () => {
      try {
        record.apply([{ layerId: 'ink', spanId: 's1' }], () => undefined);
      } catch (error) {
        inner = (error as Error).message;
      }
    };
    record.apply([{ layerId: 'ink', spanId: 's1' }], recheck);
    expect(inner).toBe('Live tween removal cannot reenter.');
  });

  it('closes with the error when the document changes while it is open', () => {
    const { host, store } = open();
    applyEdit(store, 'Rename layer', (document) => {
      document.layers[0].name = 'Renamed';
    });
    expect([host.mode(), store.state.notice.value]).toEqual([null, 'Error: Live removal source or editor context changed. Reopen the command.']);
    expect(liveCommandRecord(host).value).toBeNull();
  });

  it('does not open without live spans, while another command is open or while the editor is held', () => {
    const project = removalProject();
    project.layers.forEach((entry) => delete entry.liveMotionSpans);
    expect(open(freezeDocument(project)).record).toBeNull();
    const held = testLiveHost(removalProject());
    held.busy.value = true;
    expect(removeLiveTween(held)).toBeNull();
    const second = open();
    expect(removeLiveTween(second.host)).toBeNull();
    expect(liveCommandRecord(second.host).value).toBe(second.record);
  });
});
