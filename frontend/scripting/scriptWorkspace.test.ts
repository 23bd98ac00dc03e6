import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import type { ScriptFileCommand } from './scriptFiles';
import { copyScriptWorkspace, createScriptWorkspaceSession, displayName, emptyScriptWorkspace, isTabDirty, tabLabel, type ScriptTab } from './scriptWorkspace';

const WARNING = 'The file was written, but disk synchronization could not be confirmed. Retry Save.';

/** A file bridge whose answers the test releases one by one. */
function files(answer: (command: ScriptFileCommand) => unknown = () => null) {
  const sent: ScriptFileCommand[] = [];
  const operate = async (command: ScriptFileCommand) => {
    sent.push(command);
    const value = await answer(command);
    if (value instanceof Error) throw value;
    return value;
  };
  return { sent, operate };
}

function setUp(answer?: (command: ScriptFileCommand) => unknown, tabs: ScriptTab[] = []) {
  const workspace = signal({ ...emptyScriptWorkspace(), tabs });
  const bridge = files(answer);
  let composing = false;
  let flushes = 0;
  const session = createScriptWorkspaceSession(workspace, bridge.operate, 'Frames/Frame 1', {
    flush: () => {
      flushes++;
      return true;
    },
    isComposing: () => composing,
  });
  const tab = (path: string) => workspace.value.tabs.find((entry) => entry.path === path);
  return { workspace, session, sent: bridge.sent, tab, compose: (now: boolean) => (composing = now), flushes: () => flushes };
}

const until = async (check: () => boolean) => {
  for (let round = 0; round < 50 && !check(); round++) await new Promise((done) => setTimeout(done, 0));
};

describe('script workspace', () => {
  it('saves a new file with no expected text first and the last saved text after', async () => {
    const { session, sent, tab } = setUp();
    session.addNewScriptTab('scripts/new.ts');
    expect(tab('scripts/new.ts')).toEqual({ path: 'scripts/new.ts', text: '', original: null });
    session.setTabText('scripts/new.ts', 'export const a = 1;');
    session.saveScriptTab('scripts/new.ts');
    await until(() => !session.saving.value);
    session.setTabText('scripts/new.ts', 'export const a = 2;');
    session.saveScriptTab('scripts/new.ts');
    await until(() => !session.saving.value);
    expect(sent).toEqual([
      { op: 'save', path: 'scripts/new.ts', expected: null, text: 'export const a = 1;' },
      { op: 'save', path: 'scripts/new.ts', expected: 'export const a = 1;', text: 'export const a = 2;' },
    ]);
    expect(isTabDirty(tab('scripts/new.ts')!)).toBe(false);
    expect(session.savedPaths.value).toEqual(['scripts/new.ts']);
  });

  it('keeps a script tab unsaved after a save the host could not confirm, and confirms it on the next save', async () => {
    let warn = true;
    const { session, sent, tab } = setUp(() => (warn ? { warning: WARNING } : null), [{ path: 'scripts/a.ts', text: 'new', original: 'old' }]);
    session.saveScriptTab('scripts/a.ts');
    await until(() => !session.saving.value);
    expect(isTabDirty(tab('scripts/a.ts')!)).toBe(true);
    expect(session.message.value).toBe(WARNING);
    warn = false;
    session.saveScriptTab('scripts/a.ts');
    await until(() => !session.saving.value);
    expect(sent.at(-1)).toEqual({ op: 'save', path: 'scripts/a.ts', expected: 'new', text: 'new' });
    expect(tab('scripts/a.ts')).toEqual({ path: 'scripts/a.ts', text: 'new', original: 'new' });
  });

  it('saves two script tabs one after the other in one loop, a failure of the first not stopping the second', async () => {
    const { session, sent, tab } = setUp(
      (command) => (command.op === 'save' && command.path === 'scripts/a.ts' ? new Error('Project changed on disk; reopen or Save As to avoid overwriting changes') : null),
      [
        { path: 'scripts/a.ts', text: 'a2', original: 'a1' },
        { path: 'scripts/b.ts', text: 'b2', original: 'b1' },
      ],
    );
    session.saveScriptTab('scripts/a.ts');
    session.saveScriptTab('scripts/b.ts');
    expect(session.saving.value).toBe(true);
    await until(() => !session.saving.value);
    expect(sent.map((command) => 'path' in command && command.path)).toEqual(['scripts/a.ts', 'scripts/b.ts']);
    expect(session.message.value).toBe('Error: Project changed on disk; reopen or Save As to avoid overwriting changes');
    expect([isTabDirty(tab('scripts/a.ts')!), isTabDirty(tab('scripts/b.ts')!)]).toEqual([true, false]);
  });

  it('chains two quick saves of a frame tab, the second naming the first\'s text', async () => {
    const { session, sent, tab } = setUp(undefined, [{ path: 'Frames/Frame 4', text: 'a', original: 'a' }]);
    const first = session.persistFrameTab('Frames/Frame 4', 'b');
    const second = session.persistFrameTab('Frames/Frame 4', 'c');
    expect(session.persistFrameTab('Frames/Frame 4', 'c')).toBe(second);
    await Promise.all([first, second]);
    expect(sent).toEqual([
      { op: 'save', path: 'Frames/Frame 4', expected: 'a', text: 'b' },
      { op: 'save', path: 'Frames/Frame 4', expected: 'b', text: 'c' },
    ]);
    expect(tab('Frames/Frame 4')?.original).toBe('c');
  });

  it('retries the latest frame save once from the stored text when the earlier one failed too', async () => {
    const refused = new Error('Frame source changed. Reopen this tab before applying.');
    const { session, sent, tab } = setUp((command) => (command.op === 'save' && command.expected !== 'a' ? refused : command.op === 'save' && command.text === 'b' ? refused : null), [
      { path: 'Frames/Frame 4', text: 'a', original: 'a' },
    ]);
    const first = session.persistFrameTab('Frames/Frame 4', 'b').catch((error: Error) => error.message);
    const second = session.persistFrameTab('Frames/Frame 4', 'c');
    await expect(first).resolves.toBe('Frame source changed. Reopen this tab before applying.');
    await second;
    expect(sent.at(-1)).toEqual({ op: 'save', path: 'Frames/Frame 4', expected: 'a', text: 'c' });
    expect(tab('Frames/Frame 4')?.original).toBe('c');
  });

  it('removes a frame tab\'s script and empties its text', async () => {
    const { session, sent, tab } = setUp(undefined, [{ path: 'Frames/Frame 2', text: 'x', original: 'x' }]);
    await session.removeFrameTab('Frames/Frame 2');
    expect(sent).toEqual([{ op: 'remove', path: 'Frames/Frame 2', expected: 'x' }]);
    expect(tab('Frames/Frame 2')).toEqual({ path: 'Frames/Frame 2', text: '', original: null });
  });

  it('asks before closing a dirty tab and keeps it open and active when the user declines', async () => {
    const { session, workspace } = setUp(undefined, [
      { path: 'scripts/a.ts', text: 'changed', original: 'a' },
      { path: 'scripts/b.ts', text: 'b', original: 'b' },
    ]);
    session.activate('scripts/a.ts');
    const asked: string[] = [];
    await expect(session.closeTab('scripts/a.ts', (question) => (asked.push(question), false))).resolves.toBe(false);
    expect(asked).toEqual(['Discard unsaved changes to scripts/a.ts?']);
    expect(workspace.value.active).toBe('scripts/a.ts');
    await expect(session.closeTab('scripts/a.ts', () => true)).resolves.toBe(true);
    expect(workspace.value.active).toBe('scripts/b.ts');
    await session.closeTab('scripts/b.ts', () => true);
    expect(workspace.value).toMatchObject({ active: '', tabs: [] });
  });

  it('keeps the current tab while a composition is open', () => {
    const { session, workspace, compose, flushes } = setUp(undefined, [{ path: 'Frames/Frame 3', text: 'x', original: 'x' }]);
    compose(true);
    expect(session.activate('Frames/Frame 3')).toBe(false);
    expect(session.message.value).toBe('Finish entering text in the frame editor before switching files.');
    expect(workspace.value.active).toBe('');
    compose(false);
    expect(session.activate('Frames/Frame 3')).toBe(true);
    expect([workspace.value.active, flushes()]).toEqual(['Frames/Frame 3', 1]);
    session.activate('Frames/Frame 1');
    expect(workspace.value.active).toBe('');
  });

  it.each([
    ['a read failure', new Error('The file or folder no longer exists. It may have been moved, renamed or deleted.'), 'Could not open gone.ts. Error: The file or folder no longer exists. It may have been moved, renamed or deleted.'],
    ['a non-text answer', 42, 'Could not open gone.ts. Error: The file contents were unavailable.'],
  ])('shows %s when opening a file', async (_name, answer, message) => {
    const { session, workspace } = setUp(() => answer);
    await session.openScriptFile('scripts/gone.ts');
    expect(session.message.value).toBe(message);
    expect(workspace.value.tabs).toEqual([]);
  });

  it('opens a script file as a clean tab and drops an answer overtaken by a later open', async () => {
    const { session, workspace } = setUp((command) => (command.op === 'read' ? `// ${command.path}` : null));
    const first = session.openScriptFile('scripts/a.ts');
    const second = session.openScriptFile('scripts/b.ts');
    await Promise.all([first, second]);
    expect(workspace.value.tabs).toEqual([{ path: 'scripts/b.ts', text: '// scripts/b.ts', original: '// scripts/b.ts' }]);
    expect(workspace.value.active).toBe('scripts/b.ts');
    await session.openScriptFile('project.json');
    expect(workspace.value.tabs.at(-1)).toEqual({ path: 'project.json', text: '', original: '' });
  });

  it('names symbol frame files by the symbol', () => {
    const frameFiles = [{ path: 'Frames/Frame 1' }, { path: 'Frames/%22abc%22/Frame 2', symbolName: 'Walker' }];
    expect(displayName('Frames/%22abc%22/Frame 2', frameFiles)).toBe('Walker / Frame 2');
    expect(displayName('Frames/%22abc%22', frameFiles)).toBe('Walker');
    expect(tabLabel('Frames/%22abc%22/Frame 2', frameFiles)).toBe('Walker / Frame 2');
    expect(tabLabel('scripts/player/move.ts', frameFiles)).toBe('move.ts');
  });

  it('accepts only well-formed workspace records from elsewhere', () => {
    const good = { ...emptyScriptWorkspace(), tabs: [{ path: 'scripts/a.ts', text: 'a', original: null }] };
    expect(copyScriptWorkspace(good)).toEqual(good);
    expect(copyScriptWorkspace({ ...good, tabs: [...good.tabs, ...good.tabs] })).toBeNull();
    expect(copyScriptWorkspace({ ...good, tabs: [{ path: 'x', text: 1, original: null }] })).toBeNull();
    expect(copyScriptWorkspace({ ...good, explorer: { ...good.explorer, width: Infinity } })).toBeNull();
  });
});
