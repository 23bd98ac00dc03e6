import { describe, expect, it } from 'vitest';
import { applyEdit, applyValidatedEdit, capturePreparedSource, commitPreparedEdit, pendingMerge, redoEdit, undoEdit } from './editPipeline';
import { createEditorStore, type EditServices, type MergeRequest } from './editorStore';
import { minimalProject, rectangle } from './fixtures/fixtures';
import { cloneJson } from '../base/plainData';
import { addSceneAction, runSceneEdit } from './sceneEdits';
import type { Project, Shape } from './records';

function storeWith(project: Project = minimalProject(), services: EditServices = {}) {
  return createEditorStore(project, services);
}

describe('applyEdit', () => {
  it('records one undo step, counts a revision, sets the dirty flag and the status', () => {
    const store = storeWith();
    const before = applyEdit(store, 'Rename layer', (project) => {
      project.layers[0].name = 'Ink';
    });
    expect(before?.layers[0].name).toBe('Layer 1');
    const { state } = store;
    expect(state.document.value.layers[0].name).toBe('Ink');
    expect([state.revision.value, state.dirty.value, state.status.value, state.undoLabel.value]).toEqual([1, true, 'Rename layer', 'Rename layer']);
  });

  it('a mutation that throws leaves document, revision, dirty flag and history unchanged', () => {
    const store = storeWith();
    const text = JSON.stringify(store.state.document.value);
    applyEdit(store, 'Break', (project) => {
      project.layers[0].name = 'half';
      throw new Error('No way.');
    });
    const { state } = store;
    expect(JSON.stringify(state.document.value)).toBe(text);
    expect([state.revision.value, state.dirty.value, state.undoLabel.value, state.notice.value]).toEqual([0, false, undefined, 'Error: No way.']);
    expect(state.status.value).toBe('Ready · Draw your first shape');
  });

  it('an edit that changes nothing records nothing and leaves the document clean', () => {
    const store = storeWith();
    applyEdit(store, 'Nothing', () => {});
    expect([store.state.revision.value, store.state.dirty.value, store.state.undoLabel.value]).toEqual([0, false, undefined]);
  });

  it('validates when masks are involved and restores on a validator failure', () => {
    const project = minimalProject();
    project.layerMasks = [{ maskLayerId: 'layer-2', layerIds: ['layer-1'] }];
    const store = storeWith(project);
    applyEdit(store, 'Rename layer', (document) => {
      document.layers[0].id = 'layer-2';
    });
    expect(store.state.notice.value).toBe('Error: Mask layer identities must be unique.');
    expect(store.state.document.value.layers[0].id).toBe('layer-1');
  });

  it('applyValidatedEdit refuses an invalid result with the validator sentence', () => {
    const store = storeWith();
    applyValidatedEdit(store, 'Bad width', (document) => {
      document.width = 0;
    });
    expect(store.state.notice.value).toBe('Error: Invalid project: stage dimensions');
    expect(store.state.document.value.width).toBe(960);
  });

  it('while live sampled artwork is shown, "Rename layer" runs and "Delete layer" is refused', async () => {
    const { editorWrites } = await import('./editorStore');
    const store = storeWith();
    editorWrites(store).liveMotionView.value = true;
    applyEdit(store, 'Delete layer', (document) => void document.layers.pop());
    expect(store.state.notice.value).toBe('This frame lies between tween keys, so its artwork is computed from them. To change it, make a key here first with Control › Insert live tween key….');
    expect(store.state.document.value.layers).toHaveLength(2);
    applyEdit(store, 'Rename layer', (document) => void (document.layers[0].name = 'X'));
    expect(store.state.document.value.layers[0].name).toBe('X');
  });

  it('ignores edits while a gesture or an operation is in progress', async () => {
    const { editorWrites } = await import('./editorStore');
    const store = storeWith();
    editorWrites(store).gesture.value = true;
    expect(applyEdit(store, 'X', (document) => void (document.name = 'X'))).toBeUndefined();
    expect(store.state.document.value.name).toBe('Untitled');
  });

  it('writes the recovery cache and warns when it is full', () => {
    const written: string[] = [];
    const store = storeWith(minimalProject(), { recordRecoveryCache: (json) => void written.push(json) });
    applyEdit(store, 'Rename', (document) => void (document.name = 'A'));
    expect(JSON.parse(written[0]).name).toBe('A');
    const full = storeWith(minimalProject(), { recordRecoveryCache: () => false });
    applyEdit(full, 'Rename', (document) => void (document.name = 'A'));
    expect(full.state.status.value).toBe('Recovery cache is full; save the project folder.');
  });

  it('refreshes remembered motion in the same undo step, and keeps the edit when the refresh fails', () => {
    const store = storeWith(minimalProject(), {
      refreshChangedRememberedMotion: (_before, after) => void (after.layers[1].name = 'regenerated'),
    });
    applyEdit(store, 'Move end key', (document) => void (document.layers[0].name = 'moved'));
    expect(store.state.document.value.layers[1].name).toBe('regenerated');
    undoEdit(store);
    expect(store.state.document.value.layers.map((layer) => layer.name)).toEqual(['Layer 1', 'Layer 2']);
    const failing = storeWith(minimalProject(), {
      refreshChangedRememberedMotion: () => {
        throw new Error('Cannot regenerate.');
      },
    });
    applyEdit(failing, 'Move end key', (document) => void (document.layers[0].name = 'moved'));
    expect(failing.state.notice.value).toBe('Endpoint edit kept; automatic motion refresh failed: Error: Cannot regenerate.');
    expect(failing.state.undoLabel.value).toBe('Move end key');
  });
});

describe('undo and redo', () => {
  it('restores the document, keeps labels, clamps the frame and resets selections', async () => {
    const { editorWrites } = await import('./editorStore');
    const store = storeWith();
    const writes = editorWrites(store);
    applyEdit(store, 'Lengthen', (document) => void (document.duration = 100));
    writes.frame.value = 90;
    writes.selection.value = ['rect-1'];
    expect(undoEdit(store)).toBe(true);
    expect(store.state.document.value.duration).toBe(48);
    expect(store.state.frame.value).toBe(47);
    expect(store.state.selection.value).toEqual([]);
    expect(store.state.redoLabel.value).toBe('Lengthen');
    expect(store.state.revision.value).toBe(2);
    expect(redoEdit(store)).toBe(true);
    expect(store.state.document.value.duration).toBe(100);
    expect(undoEdit(store) && undoEdit(store)).toBe(false);
  });

  it('makes the layer below active when the active layer is gone', async () => {
    const { editorWrites } = await import('./editorStore');
    const project = minimalProject();
    const store = storeWith(project);
    applyEdit(store, 'Add layer', (document) => {
      document.layers.push({ id: 'layer-3', name: 'Layer 3', visible: true, locked: false, keys: [{ frame: 0, shapes: [] }] });
    });
    editorWrites(store).activeLayerId.value = 'layer-3';
    undoEdit(store);
    expect(store.state.activeLayerId.value).toBe('layer-2');
  });
});

describe('prepared edits', () => {
  it('commits a candidate as one undo step after proving the source unchanged', () => {
    const store = storeWith();
    const source = capturePreparedSource(store);
    const candidate = cloneJson(source.document);
    candidate.name = 'Prepared';
    commitPreparedEdit(store, source, candidate, 'Rename document', 'Project changed.');
    expect(store.state.document.value.name).toBe('Prepared');
    expect(store.state.undoLabel.value).toBe('Rename document');
  });

  it('refuses when the document changed meanwhile', () => {
    const store = storeWith();
    const source = capturePreparedSource(store);
    applyEdit(store, 'Other', (document) => void (document.name = 'Other'));
    const candidate = cloneJson(source.document);
    expect(() => commitPreparedEdit(store, source, candidate, 'Late', 'Project changed. Cancel and reopen the symbol timeline.')).toThrow(
      'Project changed. Cancel and reopen the symbol timeline.',
    );
    expect(store.state.undoLabel.value).toBe('Other');
  });

  it('refuses an invalid candidate with the validator sentence', () => {
    const store = storeWith();
    const source = capturePreparedSource(store);
    const candidate = { ...cloneJson(source.document), fps: 0 };
    expect(() => commitPreparedEdit(store, source, candidate, 'Bad', 'x')).toThrow('Invalid project: timing');
  });
});

describe('scene edits', () => {
  it('adds a scene as one undo step and undo returns to the previous scene', () => {
    const store = storeWith();
    expect(runSceneEdit(store, addSceneAction())).toBe('');
    expect(store.state.document.value.scenes?.entries).toHaveLength(2);
    expect(store.state.status.value).toBe('Add scene');
    const opened = store.state.document.value.scenes?.entries[0].id as string;
    expect(runSceneEdit(store, { kind: 'open', id: opened })).toBe('');
    expect(store.state.document.value.layers[0].id).toBe('layer-1');
    undoEdit(store);
    expect(store.state.document.value.scenes?.activeId).not.toBe('main');
    expect(store.state.activeLayerId.value).toBe(store.state.document.value.layers[0].id);
  });

  it('renaming a scene to its name records nothing; errors come back as text', () => {
    const store = storeWith();
    runSceneEdit(store, addSceneAction());
    const revision = store.state.revision.value;
    expect(runSceneEdit(store, { kind: 'rename', id: 'main', name: 'Scene 1' })).toBe('');
    expect(store.state.revision.value).toBe(revision);
    expect(runSceneEdit(store, { kind: 'delete', id: 'nope' })).toBe('Scene no longer exists.');
    expect(runSceneEdit(store, { kind: 'rename', id: 'main', name: 'Next' }, () => false)).toBe(
      'The project changed while editing scenes. Try again.',
    );
  });
});

describe('merge completion', () => {
  it('commits only after the geometry worker answers', async () => {
    const project = minimalProject();
    project.layers[0].drawingMode = 'merge';
    const store = storeWith(project, {
      normalizeMergeKey: async ({ shapes }) => ({ artwork: shapes.map((shape) => ({ ...shape, id: `merged-${shape.id}` })) }),
    });
    applyEdit(store, 'Draw rectangle', (document) => void document.layers[0].keys[0].shapes.push(rectangle('new')));
    expect(store.state.busy.value).toBe('merge');
    expect(store.state.status.value).toBe('Resolving fill regions and stroke intersections…');
    expect(store.state.undoLabel.value).toBeUndefined();
    await pendingMerge(store);
    expect(store.state.busy.value).toBe('');
    expect(store.state.document.value.layers[0].keys[0].shapes.map((shape) => shape.id)).toEqual(['merged-rect-1', 'merged-new']);
    expect(store.state.undoLabel.value).toBe('Draw rectangle');
    undoEdit(store);
    expect(store.state.document.value.layers[0].keys[0].shapes.map((shape) => shape.id)).toEqual(['rect-1']);
  });

  it.each([
    ['a shape added', (shapes: Shape[]): void => void shapes.push(rectangle('new')), [1], []],
    ['a shape moved', (shapes: Shape[]): void => void (shapes[0].x += 5), [0], ['rect-1']],
    ['a shape removed', (shapes: Shape[]): void => void shapes.pop(), [], ['rect-1']],
  ] as const)('asks to normalise the key around what the edit changed: %s', async (_, change, edited, vacated) => {
    const project = minimalProject();
    project.layers[0].drawingMode = 'merge';
    const requests: MergeRequest[] = [];
    const store = storeWith(project, {
      normalizeMergeKey: async (request) => {
        requests.push(request);
        return { artwork: request.shapes };
      },
    });
    const before = store.state.document.value.layers[0].keys[0].shapes[0];
    applyEdit(store, 'Edit merge drawing', (document) => change(document.layers[0].keys[0].shapes));
    await pendingMerge(store);
    expect(requests[0].edit?.edited).toEqual(edited);
    expect(requests[0].edit?.vacated).toEqual(vacated.map(() => before));
  });

  it('asks to normalise the whole key when the layer was not merge paint before the edit', async () => {
    const requests: MergeRequest[] = [];
    const store = storeWith(minimalProject(), {
      normalizeMergeKey: async (request) => {
        requests.push(request);
        return { artwork: request.shapes };
      },
    });
    applyEdit(store, 'Merge drawing', (document) => {
      document.layers[0].drawingMode = 'merge';
      document.layers[0].keys[0].shapes.push(rectangle('new'));
    });
    await pendingMerge(store);
    expect(requests).toHaveLength(1);
    expect(requests[0].edit).toBeUndefined();
  });

  it('a drawing changed before the worker answers records nothing', async () => {
    const project = minimalProject();
    project.layers[0].drawingMode = 'merge';
    const { editorWrites } = await import('./editorStore');
    let store: ReturnType<typeof storeWith>;
    store = storeWith(project, {
      normalizeMergeKey: async ({ shapes }) => {
        editorWrites(store).frame.value = 3;
        return { artwork: shapes };
      },
    });
    applyEdit(store, 'Draw rectangle', (document) => void document.layers[0].keys[0].shapes.push(rectangle('new')));
    await pendingMerge(store);
    expect(store.state.notice.value).toBe('Drawing changed before merge completion.');
    expect(store.state.undoLabel.value).toBeUndefined();
    expect(store.state.busy.value).toBe('');
    expect(store.state.status.value).toBe('');
  });

  it('a failed normalisation restores the before-image', async () => {
    const project = minimalProject();
    project.layers[0].drawingMode = 'merge';
    const store = storeWith(project, {
      normalizeMergeKey: async () => {
        throw new Error('Geometry operation timed out. Split the artwork across layers.');
      },
    });
    applyEdit(store, 'Draw rectangle', (document) => void document.layers[0].keys[0].shapes.push(rectangle('new')));
    await pendingMerge(store);
    expect(store.state.notice.value).toBe('Error: Geometry operation timed out. Split the artwork across layers.');
    expect(store.state.document.value.layers[0].keys[0].shapes).toHaveLength(1);
  });
});
