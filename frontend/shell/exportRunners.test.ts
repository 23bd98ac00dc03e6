import { describe, expect, it } from 'vitest';
import { createEditorStore, editorWrites } from '../document/editorStore';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import { cancelRunningExport, defaultExportSettings, exportBaseName, exportCurrentFramePng, runExportButton, type ExportButton, type ExportJob } from './exportRunners';

/** A button whose export waits until released, then answers its summary (or checks its source first). */
function waitingButton(summary = 'Exported 3 PNG frames at 24 fps · buttons in Up state') {
  let release: () => void = () => undefined;
  let job: ExportJob | undefined;
  const button: ExportButton = {
    label: 'Export PNG sequence ZIP…',
    cancelled: 'PNG export cancelled',
    run: async (given) => {
      job = given;
      await new Promise<void>((resolve) => (release = resolve));
      given.validate();
      return summary;
    },
  };
  return { button, release: () => release(), job: () => job! };
}

const context = (store = createEditorStore()) => ({
  store,
  settings: defaultExportSettings(0),
  selected: { start: 0, end: 0 },
  dialogOpen: () => true,
  status: () => undefined,
});

describe('export runners', () => {
  it('holds the editor while one export runs and refuses a second one at once', async () => {
    const first = waitingButton();
    const shared = context();
    const running = runExportButton(first.button, shared);
    expect(shared.store.state.busy.value).toBe('export');
    expect(await runExportButton(waitingButton().button, shared)).toEqual({ ok: false, message: 'Another export is running. Wait for it to finish or cancel it.', refused: true });
    first.release();
    expect(await running).toEqual({ ok: true, summary: 'Exported 3 PNG frames at 24 fps · buttons in Up state' });
    expect(shared.store.state.busy.value).toBe('');
  });

  it('refuses the current frame PNG on a frame between tween keys with its reason on the status line', async () => {
    const store = createEditorStore(liveMotionProject());
    const state = editorWrites(store);
    state.frame.value = 7;
    state.liveMotionView.value = true;
    await exportCurrentFramePng({ current: { value: store } });
    expect([store.state.status.value, store.state.notice.value, store.state.busy.value]).toEqual([
      'Exports wait while the current layer shows a frame between tween keys. Move the playhead to a key or outside the tween, then export.',
      '',
      '',
    ]);
  });

  it('ends a cancelled export with its cancellation message and releases the editor', async () => {
    const waiting = waitingButton();
    const shared = context();
    const running = runExportButton(waiting.button, shared);
    cancelRunningExport();
    waiting.release();
    expect(await running).toEqual({ ok: false, message: 'PNG export cancelled' });
    expect(shared.store.state.busy.value).toBe('');
  });

  it('stops an export whose dialog closed or whose settings changed, publishing nothing', async () => {
    const waiting = waitingButton();
    let open = true;
    const shared = { ...context(), dialogOpen: () => open };
    const running = runExportButton(waiting.button, shared);
    open = false;
    waiting.release();
    expect(await running).toEqual({ ok: false, message: 'The source or settings changed during frame export.' });
  });

  it('works on a deep copy of the document taken when it started', async () => {
    const waiting = waitingButton();
    const shared = context();
    const running = runExportButton(waiting.button, shared);
    expect(waiting.job().project).toEqual(shared.store.state.document.value);
    expect(waiting.job().project).not.toBe(shared.store.state.document.value);
    waiting.release();
    await running;
  });

  it.each([
    ['Walk: cycle', 'Walk_ cycle'],
    ['Été/2', '_t__2'],
    ['a_b-c 1', 'a_b-c 1'],
  ])('names files after %s as %s', (name, base) => {
    expect(exportBaseName(name)).toBe(base);
  });
});
