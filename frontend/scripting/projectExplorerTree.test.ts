import { describe, expect, it } from 'vitest';
import { clampExplorerWidth, createFormStart, explorerTree, isCompactWorkspace, newScriptPath, rowKey, type ExplorerTreeInput } from './projectExplorerTree';

const walker = { path: 'Frames/%22w%22/Frame 2', symbolName: 'Walker' };
const base: ExplorerTreeInput = {
  listed: ['project.json', 'scenes/main.json', 'scripts/player/movement.ts', 'scripts/a10.ts', 'scripts/a9.ts'],
  frameFiles: [{ path: 'Frames/Frame 10' }, { path: 'Frames/Frame 2' }, walker],
  primaryPath: 'Frames/Frame 2',
  tabs: [{ path: 'scripts/new.ts', text: '', original: null }],
  filter: '',
  collapsed: [],
  loading: false,
  error: false,
};

const shown = (input: Partial<ExplorerTreeInput>) => {
  const tree = explorerTree({ ...base, ...input });
  return { ...tree, sections: tree.sections.map((section) => [section.title, section.rows.map((row) => `${'  '.repeat(row.depth)}${row.folder ? '▸ ' : ''}${row.label}`), section.placeholder]) };
};

describe('project explorer tree', () => {
  it('groups rows into three sections, folders first, names in numeric order, symbol frames under the symbol name', () => {
    expect(shown({}).sections).toEqual([
      ['TypeScript files', ['▸ scripts', '  ▸ player', '    movement.ts', '  a9.ts', '  a10.ts', '  new.ts'], undefined],
      ['Frame scripts', ['▸ Frames', '  ▸ Walker', '    Walker / Frame 2', '  Frame 2', '  Frame 10'], undefined],
      ['Project data', ['▸ scenes', '  main.json', 'project.json'], undefined],
    ]);
  });

  it('filters by display name, drops empty sections and says when no frame script matches', () => {
    expect(shown({ filter: ' WALKER ' }).sections).toEqual([['Frame scripts', ['▸ Frames', '  ▸ Walker', '    Walker / Frame 2'], undefined]]);
    expect(shown({ filter: 'movement' }).sections).toEqual([
      ['TypeScript files', ['▸ scripts', '  ▸ player', '    movement.ts'], undefined],
      ['Frame scripts', [], 'No matching frame scripts.'],
    ]);
    expect(shown({ filter: 'nothing here' })).toEqual({ sections: [['Frame scripts', [], 'No matching frame scripts.']], empty: 'No matching files.' });
  });

  it('hides the children of collapsed folders', () => {
    expect(shown({ collapsed: ['scripts/player', 'Frames'] }).sections.slice(0, 2)).toEqual([
      ['TypeScript files', ['▸ scripts', '  ▸ player', '  a9.ts', '  a10.ts', '  new.ts'], undefined],
      ['Frame scripts', ['▸ Frames'], undefined],
    ]);
  });

  it.each([
    ['loading', { loading: true }, 'Loading files…'],
    ['listed', {}, 'create'],
  ])('offers the scripts folder with its placeholder while %s and no script exists', (_, change, placeholder) => {
    const sections = shown({ listed: ['project.json'], tabs: [], frameFiles: [], primaryPath: 'Scratchpad', ...change }).sections;
    expect(sections).toEqual([
      ['TypeScript files', ['▸ scripts'], placeholder],
      ['Frame scripts', ['Scratchpad'], undefined],
      ['Project data', ['project.json'], undefined],
    ]);
  });

  it('shows no create button after a listing error and says no frame script is attached', () => {
    expect(shown({ listed: [], tabs: [], frameFiles: [], error: true }).sections).toEqual([
      ['TypeScript files', ['▸ scripts'], undefined],
      ['Frame scripts', [], 'No frame scripts attached.'],
    ]);
  });
});

describe('explorer keys', () => {
  const rows = explorerTree(base).sections.flatMap((section) => section.rows);
  it.each([
    ['scripts', 'ArrowDown', [], { focus: 'scripts/player' }],
    ['scripts/player', 'ArrowUp', [], { focus: 'scripts' }],
    ['scripts/a9.ts', 'Home', [], { focus: 'scripts' }],
    ['scripts', 'End', [], { focus: 'project.json' }],
    ['scripts/player', 'ArrowRight', [], { focus: 'scripts/player/movement.ts' }],
    ['scripts/player', 'ArrowRight', ['scripts/player'], { expand: 'scripts/player' }],
    ['scripts/player', 'ArrowLeft', [], { collapse: 'scripts/player' }],
    ['scripts/player/movement.ts', 'ArrowLeft', [], { focus: 'scripts/player' }],
    ['scripts/a9.ts', 'ArrowRight', [], null],
    ['project.json', 'ArrowDown', [], null],
  ])('on %s, %s moves as expected', (path, key, collapsed, move) => {
    expect(rowKey(rows, path, key, collapsed)).toEqual(move);
  });
});

describe('new TypeScript file names', () => {
  const taken = ['scripts/movement.ts', 'scripts/a.ts', 'project.json'];
  it.each([
    ['movement in scripts/player', 'player/movement', { path: 'scripts/player/movement.ts' }],
    ['a leading scripts/ and spaces', '  scripts/tools/x.ts ', { path: 'scripts/tools/x.ts' }],
    ['an upper-case ending', 'Movement.TS', { path: 'scripts/Movement.TS.ts' }],
    ['a name in use, in another case', 'Movement', { error: 'That filename is already in use.' }],
    ['a file below an existing file', 'a.ts/b.ts', { error: 'A file and a folder cannot share the same path.' }],
    ['nothing', '   ', { error: 'Enter a TypeScript filename, such as player/movement.ts.' }],
    ['a folder', 'player/', { error: 'Enter a TypeScript filename, such as player/movement.ts.' }],
    ['a hidden name', '.hidden', { error: 'Enter a TypeScript filename, such as player/movement.ts.' }],
    ['a device name', 'con', { error: 'Enter a TypeScript filename, such as player/movement.ts.' }],
  ])('%s', (_, input, answer) => {
    expect(newScriptPath(input, taken)).toEqual(answer);
  });

  it('refuses a file whose path is a folder of an existing file', () => {
    expect(newScriptPath('player', ['scripts/player.ts/x.ts'])).toEqual({ error: 'A file and a folder cannot share the same path.' });
    expect(newScriptPath('player/x', ['scripts/player.ts/x.ts'])).toEqual({ path: 'scripts/player/x.ts' });
  });

  it.each([
    ['scripts/player', 'player/'],
    ['scripts', ''],
    ['Frames', ''],
    [null, ''],
  ])('starts the form for the folder %s with "%s"', (folder, start) => {
    expect(createFormStart(folder)).toBe(start);
  });
});

describe('explorer width', () => {
  it.each([
    [459, true],
    [460, false],
    [0, false],
  ])('a workspace %i pixels wide is compact: %s', (width, compact) => {
    expect(isCompactWorkspace(width)).toBe(compact);
  });

  it.each([
    [100, 1000, 156],
    [500, 1000, 440],
    [400, 500, 324],
    [300, 300, 156],
    [Number.NaN, 1000, 248],
  ])('width %d in a workspace of %d becomes %d', (width, workspace, clamped) => {
    expect(clampExplorerWidth(width, workspace)).toBe(clamped);
  });
});
