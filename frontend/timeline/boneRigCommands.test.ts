import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { createEditorStore, editorWrites } from '../document/editorStore';
import type { Point, Shape } from '../document/records';
import { rigSelection, runBoneCommand } from './boneRigCommands';

const line = (id: string, a: Point, b: Point): Shape => ({
  ...rectangle(id, { kind: 'line', x: a.x, y: a.y, width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) }),
  points: [{ x: 0, y: 0 }, { x: b.x - a.x, y: b.y - a.y }],
});

/** An object layer "arm" with two joined lines and a hand on frame 0; the store selects the two lines. */
function armStore() {
  const document = minimalProject();
  document.layers[1] = { id: 'arm', name: 'Arm', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [line('upper', { x: 0, y: 0 }, { x: 100, y: 0 }), line('lower', { x: 100, y: 0 }, { x: 150, y: 0 }), rectangle('hand', { x: 150 })] }] };
  const store = createEditorStore(document);
  editorWrites(store).activeLayerId.value = 'arm';
  editorWrites(store).selection.value = ['upper', 'lower'];
  return store;
}

describe('two-bone rig commands', () => {
  it('binds, poses and generates in-between poses, one labelled undo step each', () => {
    const store = armStore();
    expect(rigSelection(store).kind).toBe('lines');
    expect(runBoneCommand(store, { kind: 'bind' }, false)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Bind two-bone rig');
    expect(rigSelection(store)).toEqual({ kind: 'rig', tip: { x: 150, y: 0 } });
    editorWrites(store).selection.value = ['lower', 'hand'];
    runBoneCommand(store, { kind: 'attach' }, false);
    editorWrites(store).selection.value = ['upper', 'lower'];
    editorWrites(store).frame.value = 4;
    expect(runBoneCommand(store, { kind: 'pose', target: { x: 0, y: 150 }, side: 1 }, false)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Set bone pose');
    expect(store.state.document.value.layers[1].keys.map((key) => key.frame)).toEqual([0, 4]);
    // The pose keys are document frames 0 and 4, typed as 1 and 5.
    expect(runBoneCommand(store, { kind: 'inBetween', first: 1, last: 5 }, false)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Generate in-between bone poses');
    expect(store.state.document.value.layers[1].keys.map((key) => key.frame)).toEqual([0, 1, 2, 3, 4]);
  });

  it('records nothing for a pose already in place and shows refusals in the status line', () => {
    const store = armStore();
    runBoneCommand(store, { kind: 'bind' }, false);
    expect(runBoneCommand(store, { kind: 'pose', target: { x: 150, y: 0 }, side: 1 }, false)).toBe(false);
    expect(store.state.undoLabel.value).toBe('Bind two-bone rig');
    expect(runBoneCommand(store, { kind: 'bind' }, false)).toBe(false);
    expect(store.state.status.value).toBe('Remove the existing bone bindings first.');
  });

  it('offers attaching for a bone and artwork', () => {
    const store = armStore();
    runBoneCommand(store, { kind: 'bind' }, false);
    editorWrites(store).selection.value = ['lower', 'hand'];
    expect(rigSelection(store).kind).toBe('attach');
    runBoneCommand(store, { kind: 'attach' }, false);
    expect(store.state.undoLabel.value).toBe('Attach artwork to bone');
    expect(rigSelection(store).kind).toBe('detach');
  });
});
