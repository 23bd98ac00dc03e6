import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { cancelRunningExport, defaultExportSettings, exportBaseName, runExportButton, type ExportButton, type ExportJob } from './exportRunners';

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
    expect(await runExportButton(waitingButton().button, shared)).toBeNull();
    first.release();
    expect(await running).toEqual({ ok: true, summary: 'Exported 3 PNG frames at 24 fps · buttons in Up state' });
    expect(shared.store.state.busy.value).toBe('');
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
