// "Bake remembered timeline to editable keys": evaluates the remembered
// motion of the visible root layers and of every symbol they reach on a copy
// of the document, removes the recipes, and installs the result as one undo
// step once the document proved unchanged.
import { contentStamp } from '../base/plainData';
import { capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { clearNotice, holdEditor, setSelection, setStatus, showNotice } from '../document/editorView';
import { validateProject } from '../document/validateProject';
import { bakeRememberedAnimation } from '../motion/rememberedCapture';

export const BAKE_REMEMBERED_LABEL = 'Bake remembered timeline to editable keys';
const CHANGED = 'Motion source changed. Bake was not applied.';

declare module '../document/editorStore' {
  interface EditorWork {
    /** The cancel of the tab's running bake, so the status bar's Cancel button and Escape can reach it. */
    rememberedBake?: AbortController;
  }
}

/** Cancels the store's running bake; answers false when none runs. */
export function cancelRememberedBake(store: EditorStore): boolean {
  const running = store.editor.work.rememberedBake;
  if (!running) return false;
  running.abort();
  return true;
}

/**
 * Bakes the store's document; `cancelRememberedBake` or `outer` cancels it. Ignored while an edit holds the editor;
 * the caller stops playback.
 */
export async function bakeRememberedTimeline(store: EditorStore, outer?: AbortSignal): Promise<void> {
  if (store.state.busy.value !== '') return;
  const controller = new AbortController();
  const signal = controller.signal;
  const follow = () => controller.abort();
  if (outer?.aborted) follow();
  outer?.addEventListener('abort', follow);
  store.editor.work.rememberedBake = controller;
  try {
    await bake(store, signal);
  } finally {
    outer?.removeEventListener('abort', follow);
    if (store.editor.work.rememberedBake === controller) delete store.editor.work.rememberedBake;
  }
}

async function bake(store: EditorStore, signal: AbortSignal): Promise<void> {
  const source = capturePreparedSource(store);
  const holds = () => {
    if (store.state.document.value !== source.document || store.state.revision.value !== source.revision) throw new Error(CHANGED);
  };
  const release = holdEditor(store, 'bake');
  clearNotice(store);
  let baked: ReturnType<typeof validateProject> | undefined;
  let copy: ReturnType<typeof validateProject> | undefined;
  try {
    copy = validateProject(source.document);
    baked = await bakeRememberedAnimation(copy, {
      signal,
      validate: holds,
      progress: (done, total) => setStatus(store, `Baking remembered timeline: ${done} / ${total}`),
    });
    holds();
  } catch (error) {
    release();
    showNotice(store, signal.aborted ? 'Remembered bake cancelled.' : (error as Error));
    return;
  }
  release();
  if (contentStamp(baked) === contentStamp(copy)) {
    setStatus(store, 'No visible remembered recipes to bake.');
    return;
  }
  try {
    commitPreparedEdit(store, source, baked, BAKE_REMEMBERED_LABEL, CHANGED);
    setSelection(store, []);
  } catch (error) {
    showNotice(store, error as Error);
  }
}
