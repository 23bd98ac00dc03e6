// Control > "Bake remembered timeline to editable keys": evaluates the
// remembered motion of the visible root layers and of every symbol they reach
// on a copy of the document, removes the recipes, and installs the result as
// one undo step once the document proved unchanged.
import { batch } from '@preact/signals';
import { contentStamp } from '../base/plainData';
import { capturePreparedSource, commitPreparedEdit, errorText } from '../document/editPipeline';
import { editorWrites, type EditorStore } from '../document/editorStore';
import { validateProject } from '../document/validateProject';
import { bakeRememberedAnimation } from '../presentation/rememberedCapture';
import { working, type ShellState } from './shellState';

export const BAKE_REMEMBERED_LABEL = 'Bake remembered timeline to editable keys';
const CHANGED = 'Motion source changed. Bake was not applied.';

/** Runs the bake on the current tab; `signal` cancels it. Ignored while an edit or a timeline drag is busy. */
export async function bakeRememberedTimeline(shell: ShellState, signal?: AbortSignal): Promise<void> {
  if (working(shell) || shell.work.timelineDrag.value) return;
  const store: EditorStore = shell.current.value;
  const state = editorWrites(store);
  shell.work.playing.value = false;
  const source = capturePreparedSource(store);
  const holds = () => {
    if (shell.current.value !== store || state.document.value !== source.document || state.revision.value !== source.revision) throw new Error(CHANGED);
  };
  batch(() => {
    state.busy.value = 'bake';
    state.notice.value = '';
  });
  try {
    const copy = validateProject(source.document);
    const baked = await bakeRememberedAnimation(copy, {
      signal,
      validate: holds,
      progress: (done, total) => void (state.status.value = `Baking remembered timeline: ${done} / ${total}`),
    });
    holds();
    state.busy.value = '';
    if (contentStamp(baked) === contentStamp(copy)) {
      state.status.value = 'No visible remembered recipes to bake.';
      return;
    }
    batch(() => {
      commitPreparedEdit(store, source, baked, BAKE_REMEMBERED_LABEL, CHANGED);
      state.selection.value = [];
    });
  } catch (error) {
    state.notice.value = signal?.aborted ? 'Remembered bake cancelled.' : errorText(error);
  } finally {
    state.busy.value = '';
  }
}
