import { describe, expect, it } from 'vitest';
import { minimalProject } from '../document/fixtures/fixtures';
import { createEditorStore } from '../document/editorStore';
import { holdEditor } from '../document/editorView';
import type { Project } from '../document/records';
import { rememberedTrackProject } from '../motion/fixtures/rememberedTrack';
import { bakeRememberedTimeline, cancelRememberedBake } from './rememberedBake';

function rememberedProject(locked = false): Project {
  const project = rememberedTrackProject();
  project.layers[1].locked = locked;
  return project;
}

describe('baking the remembered timeline', () => {
  it('removes the recipes in one undo step and clears the selection', async () => {
    const store = createEditorStore(rememberedProject());
    const before = store.state.document.value;
    await bakeRememberedTimeline(store);
    const after = store.state.document.value;
    expect(after.layers[1].motionSpans).toBeUndefined();
    expect(after.layers[1].keys).toEqual(before.layers[1].keys);
    expect(store.state.undoLabel.value).toBe('Bake remembered timeline to editable keys');
    expect(store.state.selection.value).toEqual([]);
    expect(store.state.busy.value).toBe('');
  });

  it.each<[string, Project, string, string]>([
    ['a document without remembered spans', minimalProject(), 'status', 'No visible remembered recipes to bake.'],
    ['a visible locked remembered track', rememberedProject(true), 'notice', 'Unlock remembered motion tracks before baking.'],
  ])('records no step for %s', async (_name, project, line, text) => {
    const store = createEditorStore(project);
    const before = store.state.document.value;
    await bakeRememberedTimeline(store);
    expect(store.state.document.value).toBe(before);
    expect(store.state.undoLabel.value).toBeUndefined();
    expect(String((store.state as unknown as Record<string, { value: unknown }>)[line].value)).toContain(text);
  });

  it('shows a cancelled bake and is ignored while the editor is held', async () => {
    const store = createEditorStore(rememberedProject());
    const controller = new AbortController();
    controller.abort();
    await bakeRememberedTimeline(store, controller.signal);
    expect(store.state.notice.value).toBe('Remembered bake cancelled.');
    const held = createEditorStore(rememberedProject());
    holdEditor(held, 'Saving');
    const before = held.state.document.value;
    await bakeRememberedTimeline(held);
    expect(held.state.document.value).toBe(before);
  });

  it('cancels a running bake without changing the document', async () => {
    const store = createEditorStore(rememberedProject());
    const before = store.state.document.value;
    expect(cancelRememberedBake(store)).toBe(false);
    const running = bakeRememberedTimeline(store);
    expect(store.state.busy.value).toBe('bake');
    expect(cancelRememberedBake(store)).toBe(true);
    await running;
    expect(store.state.notice.value).toBe('Remembered bake cancelled.');
    expect(store.state.document.value).toBe(before);
    expect(store.state.undoLabel.value).toBeUndefined();
    expect(store.state.busy.value).toBe('');
    expect(cancelRememberedBake(store)).toBe(false);
  });
});
