import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { undoEdit } from '../document/editPipeline';
import { createEditorStore, editorWrites } from '../document/editorStore';
import type { Project } from '../document/records';
import { createRememberedMotion, refreshChangedRememberedMotion } from '../motion/rememberedMotion';
import { INITIAL_ENDPOINT_FIELDS, runSharedEndpointAction, sharedEndpointShown, type EndpointAction } from './sharedEndpointCommands';

/** Layer "track": "a" at x 0, 100, 200 on frames 0, 10, 20, remembered over 0–10 and 10–20; the store stands on frame 10 with "a" selected. */
function storeAtSharedKey(change: (document: Project) => void = () => {}) {
  const document = minimalProject();
  document.layers[1] = { id: 'track', name: 'Track', visible: true, locked: false, keys: [0, 10, 20].map((frame) => ({ frame, shapes: [rectangle('a', { x: frame * 10 })] })) };
  createRememberedMotion(document, ['track'], 0, 10, 'linear', { options: { affine: true } });
  createRememberedMotion(document, ['track'], 10, 20, 'linear', { options: { affine: true } });
  change(document);
  const store = createEditorStore(document, { refreshChangedRememberedMotion });
  const state = editorWrites(store);
  state.activeLayerId.value = 'track';
  state.frame.value = 10;
  state.selection.value = ['a'];
  return store;
}

const xAt = (store: ReturnType<typeof storeAtSharedKey>, frame: number) => store.state.document.value.layers[1].keys[frame].shapes[0].x;

describe('the shared motion endpoint buttons', () => {
  it('is shown only where one span ends and the next starts', () => {
    const store = storeAtSharedKey();
    expect(sharedEndpointShown(store)).toBe(true);
    editorWrites(store).frame.value = 20;
    expect(sharedEndpointShown(store)).toBe(false);
  });

  it.each<[EndpointAction, Partial<typeof INITIAL_ENDPOINT_FIELDS>, string]>([
    ['translate', { moveX: 5 }, 'Translate shared motion endpoint'],
    ['rotate', { degrees: 90 }, 'Rotate shared motion endpoint'],
    ['scale', { scaleX: 200 }, 'Scale shared motion endpoint'],
    ['skew', { skewAxis: 'y', skewDegrees: 30 }, 'Skew shared motion endpoint'],
  ])('%s records one undo step with its label', (action, fields, label) => {
    const store = storeAtSharedKey();
    const before = store.state.document.value;
    expect(runSharedEndpointAction(store, action, { ...INITIAL_ENDPOINT_FIELDS, ...fields }, false)).toBe(true);
    expect(store.state.undoLabel.value).toBe(label);
    expect(store.state.document.value.layers[1].keys[5]).not.toEqual(before.layers[1].keys[5]);
    undoEdit(store);
    expect(store.state.document.value).toEqual(before);
  });

  it('moves the shared key and both spans follow', () => {
    const store = storeAtSharedKey();
    runSharedEndpointAction(store, 'translate', { ...INITIAL_ENDPOINT_FIELDS, moveX: 10 }, false);
    expect([xAt(store, 5), xAt(store, 10), xAt(store, 15)]).toEqual([55, 110, 155]);
  });

  it.each<[string, (document: Project) => void, boolean]>([
    ['a merge-mode layer', (document) => void (document.layers[1].drawingMode = 'merge'), false],
    ['a locked layer', (document) => void (document.layers[1].locked = true), false],
    ['a busy editor', () => {}, true],
  ])('does nothing on %s', (_name, change, busy) => {
    const store = storeAtSharedKey(change);
    const [before, status] = [store.state.document.value, store.state.status.value];
    expect(runSharedEndpointAction(store, 'translate', { ...INITIAL_ENDPOINT_FIELDS, moveX: 5 }, busy)).toBe(false);
    expect(store.state.document.value).toBe(before);
    expect(store.state.status.value).toBe(status);
  });

  it('shows a refusal in the status line and changes nothing', () => {
    const store = storeAtSharedKey();
    const before = store.state.document.value;
    expect(runSharedEndpointAction(store, 'rotate', { ...INITIAL_ENDPOINT_FIELDS, degrees: 360 }, false)).toBe(false);
    expect(store.state.status.value).toBe('Enter a finite rotation that changes the endpoint.');
    expect(store.state.document.value).toBe(before);
    expect(store.state.undoLabel.value).toBeUndefined();
  });
});
