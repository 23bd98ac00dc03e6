import { afterEach, describe, expect, it, vi } from 'vitest';

const WARNING = 'The file was written, but disk synchronization could not be confirmed. Retry Save.';
const hostAnswers: unknown[] = [];
vi.mock('../host/hostBridge', async (original) => ({
  ...(await original<typeof import('../host/hostBridge')>()),
  invokeHost: async () => hostAnswers.shift(),
}));
import { createEditorStore, editorWrites, type EditorStore } from '../document/editorStore';
import { rectangle } from '../document/fixtures/fixtures';
import { projectTransport } from '../document/projectStore';
import type { Project } from '../document/records';
import { createScriptFileBridge, frameScriptPath, isProjectScriptPath, projectDataPaths, type ScriptFileHost } from './scriptFiles';

const realFetch = projectTransport.fetch;
afterEach(() => (projectTransport.fetch = realFetch));

/** The browser back end, answering each request with `answer(request)`. */
function backEnd(answer: (request: Record<string, unknown>) => unknown) {
  const requests: Record<string, unknown>[] = [];
  projectTransport.fetch = async (_input, init) => {
    const request = JSON.parse(String(init.body)) as Record<string, unknown>;
    requests.push(request);
    const result = await answer(request);
    return { json: async () => (result instanceof Error ? { error: result.message } : { result }) } as Response;
  };
  return requests;
}

function setUp(folder: string | null = null, document?: (project: Project) => void) {
  const store = createEditorStore();
  if (document) {
    const project = structuredClone(store.state.document.value) as Project;
    document(project);
    editorWrites(store).document.value = project;
  }
  editorWrites(store).folder.value = folder;
  let current: EditorStore = store;
  const errors: string[] = [];
  let symbol: { id: string; name: string } | null = null;
  const host: ScriptFileHost = {
    current: () => current,
    editing: () => false,
    editedSymbol: () => symbol,
    showError: (text) => errors.push(text),
  };
  return {
    store,
    errors,
    operate: createScriptFileBridge(host),
    switchTab: () => (current = createEditorStore()),
    editSymbol: (value: { id: string; name: string }) => (symbol = value),
  };
}

const withSymbol = (project: Project) => {
  project.symbols = [
    { id: 'abc', name: 'Walker', width: 10, height: 10, shapes: [rectangle('r')], timeline: { duration: 4, keys: [], frameScripts: [{ frame: 1, source: 'timeline.stop();' }] } },
  ] as never;
};

describe('project script paths', () => {
  it.each([
    ['scripts/player/movement.ts', true],
    ['scripts/a..ts', true],
    ['scripts/main.ts', true],
    ['scripts/.hidden.ts', false],
    ['scripts/con.ts', false],
    ['scripts/CON.d.ts', false],
    ['scripts/x/aux/y.ts', false],
    ['scripts/a.tsx', false],
    ['scripts/a.ts.', false],
    ['scripts/lpt9/a.ts', false],
    ['scripts/com10.ts', true],
    ['Scripts/a.ts', false],
    ['scripts//a.ts', false],
  ])('%s is a project script path: %s', (path, expected) => {
    expect(isProjectScriptPath(path)).toBe(expected);
  });

  it('names frame files of the timeline and of a symbol', () => {
    expect(frameScriptPath(2)).toBe('Frames/Frame 3');
    expect(frameScriptPath(0, 'abc')).toBe('Frames/%22abc%22/Frame 1');
  });

  it('lists the manifest part files that are named as the folder expects', () => {
    const manifest = JSON.stringify({ scene: 'scenes/main.json', timeline: 'timelines/../x.json', vectors: 'vectors/v_1.json' });
    expect(projectDataPaths(manifest)).toEqual(['project.json', 'settings/export.json', 'scenes/main.json', 'vectors/v_1.json']);
    expect(projectDataPaths('not json')).toEqual(['project.json', 'settings/export.json']);
  });
});

describe('script file bridge', () => {
  it('saves a frame file as one undo step and saves the same text again without one', async () => {
    const { store, operate } = setUp();
    await expect(operate({ op: 'save', path: 'Frames/Frame 3', expected: null, text: 'timeline.stop();' })).resolves.toBeNull();
    expect(store.state.document.value.frameScripts).toEqual([{ frame: 2, source: 'timeline.stop();' }]);
    expect(store.state.undoLabel.value).toBe('Apply frame source');
    const revision = store.state.revision.value;
    await expect(operate({ op: 'save', path: 'Frames/Frame 3', expected: 'timeline.stop();', text: 'timeline.stop();' })).resolves.toBeNull();
    expect(store.state.revision.value).toBe(revision);
    await expect(operate({ op: 'read', path: 'Frames/Frame 3' })).resolves.toBe('timeline.stop();');
    await expect(operate({ op: 'read', path: 'Frames/Frame 2' })).resolves.toBe('');
    await operate({ op: 'remove', path: 'Frames/Frame 3', expected: 'timeline.stop();' });
    expect(store.state.document.value.frameScripts).toBeUndefined();
    expect(store.state.undoLabel.value).toBe('Remove frame source');
  });

  it('saves a symbol\'s frame file into its timeline', async () => {
    const { store, operate } = setUp(null, withSymbol);
    const path = frameScriptPath(1, 'abc');
    await expect(operate({ op: 'read', path })).resolves.toBe('timeline.stop();');
    await operate({ op: 'save', path, expected: 'timeline.stop();', text: 'timeline.play();' });
    expect(store.state.document.value.symbols?.[0].timeline?.frameScripts).toEqual([{ frame: 1, source: 'timeline.play();' }]);
    await operate({ op: 'remove', path, expected: 'timeline.play();' });
    expect(store.state.document.value.symbols?.[0].timeline).not.toHaveProperty('frameScripts');
  });

  it('refuses a symbol frame body over the size limit and leaves the document and history alone', async () => {
    const { store, operate } = setUp(null, withSymbol);
    const before = store.state.document.value;
    const text = 'x'.repeat(262_145);
    await expect(operate({ op: 'save', path: frameScriptPath(1, 'abc'), expected: 'timeline.stop();', text })).rejects.toThrow('Invalid symbol frame source body.');
    expect(store.state.document.value).toBe(before);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it.each([
    ['a frame file whose source changed', { op: 'save', path: 'Frames/Frame 1', expected: 'old', text: 'new' }, 'Frame source changed. Reopen this tab before applying.'],
    ['a frame beyond the timeline', { op: 'read', path: 'Frames/Frame 999' }, 'Frame unavailable.'],
    ['a symbol without that frame', { op: 'read', path: 'Frames/%22abc%22/Frame 5' }, 'Frame unavailable.'],
    ['an unknown symbol', { op: 'read', path: 'Frames/%22zzz%22/Frame 1' }, 'Frame unavailable.'],
    ['frame 0', { op: 'read', path: 'Frames/Frame 0' }, 'Invalid TypeScript file path.'],
    ['a frame number with a leading zero', { op: 'read', path: 'Frames/Frame 03' }, 'Invalid TypeScript file path.'],
    ['project data without a folder', { op: 'read', path: 'project.json' }, 'Invalid TypeScript file path.'],
    ['removing a script file', { op: 'remove', path: 'scripts/main.ts', expected: 'x' }, 'Invalid TypeScript file path.'],
    ['a script file without a folder', { op: 'save', path: 'scripts/main.ts', expected: null, text: 'x' }, 'Save the project to a folder before saving script files.'],
  ] as const)('refuses %s', async (_name, command, message) => {
    const { operate } = setUp(null, withSymbol);
    await expect(operate(command)).rejects.toThrow(message);
  });

  it('refuses another symbol\'s frame files while a symbol timeline is edited', async () => {
    const { operate, editSymbol } = setUp(null, withSymbol);
    editSymbol({ id: 'abc', name: 'Walker' });
    await expect(operate({ op: 'read', path: 'Frames/%22abc%22/Frame 2' })).rejects.toThrow('Return to the scene to edit another symbol’s frame scripts.');
    await expect(operate({ op: 'read', path: 'Frames/Frame 2' })).resolves.toBe('timeline.stop();');
  });

  it('lists the data paths and then the host\'s script paths, and reads project data through the store', async () => {
    const requests = backEnd((request) => (request.op === 'listScripts' ? ['scripts/a.ts', 'scripts/main.ts'] : '{"name":"x"}'));
    const { operate, store } = setUp('/projects/walk.tvn');
    editorWrites(store).manifest.value = JSON.stringify({ scene: 'scenes/s1.json' });
    await expect(operate({ op: 'list' })).resolves.toEqual(['project.json', 'settings/export.json', 'scenes/s1.json', 'scripts/a.ts', 'scripts/main.ts']);
    await expect(operate({ op: 'read', path: 'scenes/s1.json' })).resolves.toBe('{"name":"x"}');
    expect(requests).toEqual([
      { op: 'listScripts', project: '/projects/walk.tvn' },
      { op: 'read', project: '/projects/walk.tvn', path: 'scenes/s1.json' },
    ]);
  });

  it('fails a list answered after the user switched document tabs', async () => {
    let answer: (value: unknown) => void = () => undefined;
    backEnd(() => new Promise((done) => (answer = done)));
    const { operate, switchTab } = setUp('/projects/walk.tvn');
    const listing = operate({ op: 'list' });
    await new Promise((done) => setTimeout(done, 0));
    switchTab();
    answer([]);
    await expect(listing).rejects.toThrow('Project changed. Reopen the script editor.');
  });

  it('commits a script file with the expected text and hands a host warning back to the workspace', async () => {
    const requests = backEnd(() => null);
    const { operate, errors } = setUp('/projects/walk.tvn');
    await expect(operate({ op: 'save', path: 'scripts/main.ts', expected: 'old', text: 'new' })).resolves.toBeNull();
    expect(requests).toEqual([{ op: 'commit', project: '/projects/walk.tvn', path: 'scripts/main.ts', content: 'new', expected: 'old' }]);
    expect(errors).toEqual([]);

    projectTransport.desktop = true;
    try {
      hostAnswers.push({ warning: null }, { warning: WARNING });
      const desktop = setUp('/projects/walk.tvn');
      await expect(desktop.operate({ op: 'save', path: 'scripts/main.ts', expected: null, text: 'a' })).resolves.toBeNull();
      await expect(desktop.operate({ op: 'save', path: 'scripts/main.ts', expected: 'a', text: 'b' })).resolves.toEqual({ warning: WARNING });
      expect(desktop.errors).toEqual([WARNING]);
    } finally {
      projectTransport.desktop = false;
    }
  });
});
