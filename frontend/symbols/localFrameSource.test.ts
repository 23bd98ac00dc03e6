import { describe, expect, it } from 'vitest';
import {
  LocalFrameSourceTool,
  enclosingCheck,
  localScriptToolsDisabled,
  openIsolatedFrameSource,
  otherScriptFrames,
  type LocalSourceEditor,
} from './localFrameSource';
import { localToolSetup, scriptedSymbol } from './localScriptFixtures';

const editorWith = (text: string): LocalSourceEditor => ({ text: () => text });

describe('isolated frame source', () => {
  it.each([
    ['a definition without a timeline', { ...scriptedSymbol(), timeline: undefined }, 0],
    ['a frame past the duration', scriptedSymbol(), 3],
    ['a fractional frame', scriptedSymbol(), 0.5],
  ])('refuses %s', (_name, definition, frame) => {
    const { project } = localToolSetup();
    expect(() => openIsolatedFrameSource(() => ({ project, revision: 0, definition, frame, validateEnclosing: () => {} }))).toThrow('Choose an existing original symbol timeline frame.');
  });

  it('prepares set, replaced and removed scripts and refuses use after the definition, revision or content changed', () => {
    const { project } = localToolSetup();
    const definition = scriptedSymbol();
    const reading = { project, revision: 1, definition, frame: 2, validateEnclosing: () => {} };
    const owner = openIsolatedFrameSource(() => reading);
    expect(owner.prepareCandidate('gotoAndPlay(0);').timeline!.frameScripts).toEqual([
      { frame: 0, source: 'stop();' },
      { frame: 2, source: 'gotoAndPlay(0);' },
    ]);
    expect(definition.timeline!.frameScripts).toHaveLength(1);
    const first = openIsolatedFrameSource(() => ({ ...reading, frame: 0 }));
    expect(first.prepareCandidate(undefined).timeline!.frameScripts).toBeUndefined();
  });

  it.each([
    ['revision', (r: { revision: number }) => void (r.revision = 2)],
    ['definition', (r: { definition: unknown }) => void (r.definition = scriptedSymbol())],
    ['content', (r: { definition: ReturnType<typeof scriptedSymbol> }) => void (r.definition.timeline!.frameScripts![0].source = 'play();')],
  ])('refuses use after a change of its %s', (_name, change) => {
    const { project } = localToolSetup();
    const reading = { project, revision: 1, definition: scriptedSymbol(), frame: 0, validateEnclosing: () => {} };
    const owner = openIsolatedFrameSource(() => reading);
    change(reading as never);
    expect(() => owner.script()).toThrow('Isolated symbol frame source changed. Reopen the source editor.');
    expect(() => owner.prepareCandidate('x')).toThrow('Isolated symbol frame source changed. Reopen the source editor.');
  });
});

describe('enclosing check of the local tools', () => {
  it.each([
    ['the draft', (s: ReturnType<typeof localToolSetup>) => void s.draft.setSymbolDuration(5)],
    ['the current frame', (s: ReturnType<typeof localToolSetup>) => s.draft.setView({ frame: 1 })],
    ['playback', (s: ReturnType<typeof localToolSetup>) => void (s.flags.playing = true)],
    ['frame artwork editing', (s: ReturnType<typeof localToolSetup>) => void (s.flags.artworkEditing = true)],
    ['the button test', (s: ReturnType<typeof localToolSetup>) => void (s.flags.buttonTest = true)],
    ['the sampled stage', (s: ReturnType<typeof localToolSetup>) => void (s.flags.sampledStage = true)],
  ])('fails after a change of %s', (_name, change) => {
    const setup = localToolSetup();
    const check = enclosingCheck(setup.readState, 'Symbol source editing context changed. Close and reopen the source editor.');
    check();
    change(setup);
    expect(check).toThrow('Symbol source editing context changed. Close and reopen the source editor.');
  });
});

describe('saving local frame source', () => {
  const open = (frame = 0) => {
    const setup = localToolSetup();
    setup.draft.setView({ frame });
    const tool = new LocalFrameSourceTool({ draft: setup.draft, readSourceProject: setup.readSourceProject, readState: setup.readState });
    return { ...setup, tool };
  };

  it('applies new text as one local undo step and closes with the notice', () => {
    const { tool, draft } = open();
    const editor = editorWith('play();');
    expect(tool.openSource(editor)).toBe('stop();');
    expect(tool.save('apply', editor)).toBe('Local frame source applied to the draft. Apply the symbol timeline to keep it in the project.');
    expect(draft.draft.value.timeline!.frameScripts).toEqual([{ frame: 0, source: 'play();' }]);
    expect(draft.undoList.value).toHaveLength(1);
    expect(draft.redoList.value).toHaveLength(0);
    expect(tool.open).toBe(false);
    expect(draft.undo()).toBe(true);
    expect(draft.draft.value.timeline!.frameScripts).toEqual([{ frame: 0, source: 'stop();' }]);
  });

  it('closes without a history step when the text equals the saved script', () => {
    const { tool, draft } = open();
    const editor = editorWith('stop();');
    tool.openSource(editor);
    expect(tool.save('apply', editor)).toBe('');
    expect(tool.open).toBe(false);
    expect(draft.undoList.value).toHaveLength(0);
  });

  it('removes the frame script with its notice', () => {
    const { tool, draft } = open();
    const editor = editorWith('');
    tool.openSource(editor);
    expect(tool.save('remove', editor)).toBe('Local frame source removed from the draft. Apply the symbol timeline to keep it in the project.');
    expect(draft.draft.value.timeline!.frameScripts).toBeUndefined();
  });

  it('"Script…" on a frame without a script persists the initial text at once and keeps the editor open on the new draft', () => {
    const { tool, draft } = open(1);
    const editor = editorWith('// Code goes here.\n');
    expect(tool.openSource(editor, true)).toBe('// Code goes here.\n');
    expect(draft.draft.value.timeline!.frameScripts).toEqual([
      { frame: 0, source: 'stop();' },
      { frame: 1, source: '// Code goes here.\n' },
    ]);
    expect(tool.open).toBe(true);
    expect(() => tool.save('persist', editorWith('x'), 'next();')).toThrow('Local source editor closed.');
    expect(tool.save('persist', editor, 'next();')).toBe('');
    expect(draft.undoList.value).toHaveLength(2);
    expect(otherScriptFrames(draft.draft.value, 0)).toEqual([2]);
  });

  it.each([
    ['an editor that is not the open one', (s: ReturnType<typeof open>) => s.tool.save('apply', editorWith('a')), 'Local source editor closed.'],
    ['a draft edited elsewhere', (s: ReturnType<typeof open>, e: LocalSourceEditor) => (s.draft.setSymbolDuration(6), s.tool.save('apply', e)), 'Symbol source editing context changed. Close and reopen the source editor.'],
    ['a frame changed meanwhile', (s: ReturnType<typeof open>, e: LocalSourceEditor) => (s.draft.setView({ frame: 2 }), s.tool.save('apply', e)), 'Symbol source editing context changed. Close and reopen the source editor.'],
    ['a new revision of the source project', (s: ReturnType<typeof open>, e: LocalSourceEditor) => ((s.source.revision = 5), s.tool.save('apply', e)), 'Isolated symbol frame source changed. Reopen the source editor.'],
  ])('refuses to save through %s', (_name, act, message) => {
    const setup = open();
    const editor = editorWith('play();');
    setup.tool.openSource(editor);
    expect(() => act(setup, editor)).toThrow(message);
    expect(setup.draft.draft.value.timeline!.frameScripts).toEqual([{ frame: 0, source: 'stop();' }]);
  });

  it('refuses when the editor text changes during preparation', () => {
    const { tool, draft } = open();
    const texts = ['a();', 'b();'];
    const editor: LocalSourceEditor = { text: () => texts.shift() ?? 'c();' };
    tool.openSource(editorWith('x'));
    tool.close();
    tool.openSource(editor);
    expect(() => tool.save('apply', editor)).toThrow('Local source text changed during preparation. Try saving again.');
    expect(draft.undoList.value).toHaveLength(0);
  });

  it('closing with unsaved text keeps the editor and shows the notice until it is discarded', () => {
    const { tool } = open();
    tool.openSource(editorWith('a();'));
    expect(tool.requestClose(() => true)).toBe('Frame changes still need to be saved. Retry or discard this draft.');
    expect(tool.unsaved).toBe(true);
    expect(tool.open).toBe(true);
    tool.discard();
    expect(tool.open).toBe(false);
    expect(tool.unsaved).toBe(false);
  });
});

describe('local script tool actions', () => {
  const ready = { timeline: true, playing: false, artworkEditing: false, buttonTest: false, toolOpen: false, scripting: true };
  it.each([
    ['ready', {}, false],
    ['without scripting in this build', { scripting: false }, true],
    ['without a timeline', { timeline: false }, true],
    ['while playing', { playing: true }, true],
    ['while frame artwork editing', { artworkEditing: true }, true],
    ['while the button test is open', { buttonTest: true }, true],
    ['while a local tool is open', { toolOpen: true }, true],
  ])('%s: disabled is %s', (_name, change, disabled) => {
    expect(localScriptToolsDisabled({ ...ready, ...change })).toBe(disabled);
  });
});
