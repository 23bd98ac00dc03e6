import { describe, expect, it } from 'vitest';
import { applyEdit, undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setActiveLayer, setCurrentFrame, setSelection } from '../document/editorView';
import type { Layer, Project, Shape, SymbolDefinition } from '../document/records';
import { cloneJson } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import { createRememberedMotion } from '../motion/rememberedMotion';
import { symbolLayers } from '../document/symbols';
import { timelineProject } from '../timeline/fixtures';
import { keyframeEdit, removeKeyframesEdit, symbolTimelineOf } from '../timeline/timelineEdits';
import type { SymbolSceneProject } from '../symbols/symbolScene';
import { setButtonStateFrame } from '../symbols/symbolScopeEdits';
import { placeSymbolFromLibrary, swapInstance } from '../symbols/instanceCommands';
import { applySymbolConversion, captureConversionSource } from '../symbols/symbolConversion';
import { viewMatrixOf } from '../stage/editingStage';
import { transformPoint } from '../stage/stageView';
import { shellStageView } from './DocumentSettingsPanel';
import { createShellState } from './shellState';
import { commandEnabled, editorCommand } from './commands';
import { timelineView } from '../timeline/timelineState';
import { advancedTimelineOf, applyAdvancedTimeline, closeAdvancedTimeline, openAdvancedTimeline, applyChildScope, closeSymbolScope, scopeRecoveryEntry, switchToEnclosingScope, installSymbolScopes, symbolScopeOf } from './symbolScope';
import { editSelectedInstanceInPlace, instanceEditRefusal, openLibrarySymbol } from './symbolSessions';

const rect = (id: string, x = 0): Shape => ({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [] });
const instance = (id: string, symbolId: string, x = 0): Shape => ({ ...rect(id, x), kind: 'symbol', symbolId, width: 40, height: 40, fill: '#000000' });

/** A stage with one placed "Outer", which holds an "Inner" and a square; "Inner" holds a square. */
function fixture(extra: Partial<SymbolDefinition> = {}): Project {
  return {
    schemaVersion: 60,
    id: 'doc',
    name: 'Stage',
    width: 320,
    height: 240,
    fps: 24,
    background: '#ffffff',
    duration: 1,
    layers: [{ id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [instance('placed', 'outer', 100)] }] }],
    assets: [],
    symbols: [
      { id: 'inner', name: 'Inner', width: 10, height: 10, shapes: [rect('i1')] },
      { id: 'outer', name: 'Outer', width: 40, height: 40, shapes: [instance('nested', 'inner', 5), rect('o1')], ...extra },
    ],
  };
}

function openShell(project = fixture()) {
  const shell = createShellState(createEditorStore(project));
  installSymbolScopes(shell);
  const store = () => shell.current.value;
  /** "Edit symbol in stage context" on one instance of the current layer. */
  const editInPlace = (id: string) => {
    setSelection(store(), [id]);
    editSelectedInstanceInPlace(shell);
  };
  const addSquare = (id: string) => applyEdit(store(), 'Add square', (draft) => void draft.layers[0].keys[0].shapes.push(rect(id, 3)));
  const scope = () => symbolScopeOf(shell).peek();
  const document = () => store().state.document.peek();
  const symbol = (project: Project, id: string) => project.symbols!.find((each) => each.id === id)!;
  return { shell, store, editInPlace, addSquare, scope, document, symbol };
}

/** The stage, with "Outer" open in place and its nested "Inner" opened as a child scope. */
function nestedOpen() {
  const setup = openShell();
  const stage = setup.document();
  setup.editInPlace('placed');
  setActiveLayer(setup.store(), '@base');
  setup.editInPlace('nested');
  return { ...setup, stage };
}

describe('nested in-place scopes', () => {
  it('opens a nested instance as a child scope with its parent suspended', () => {
    const { scope, document, store } = nestedOpen();
    expect(scope()!.session.definition.name).toBe('Inner');
    expect(scope()!.suspendedParent!.scope.session.definition.name).toBe('Outer');
    expect(document().layers[0].keys[0].shapes.map((shape) => shape.id)).toEqual(['i1']);
    expect(store().state.status.peek()).toBe('Editing Inner');
  });

  it.each([
    ['its own symbol', 'outer', false],
    ['an enclosing symbol', 'outer', true],
  ])('refuses to open an instance of %s placed inside the scene', (_case, symbolId, fromChild) => {
    const setup = fromChild ? nestedOpen() : openShell();
    if (!fromChild) {
      setup.editInPlace('placed');
      setActiveLayer(setup.store(), '@base');
    }
    const open = setup.scope();
    applyEdit(setup.store(), 'Place', (draft) => void draft.layers[0].keys[0].shapes.push(instance('again', symbolId)));
    setup.editInPlace('again');
    expect(setup.store().state.status.peek()).toBe('A symbol cannot contain itself or an enclosing symbol.');
    expect(setup.scope()).toBe(open);
  });

  it('applies the child\'s edits into the parent scene as one step of the parent\'s history', () => {
    const { addSquare, scope, document, store, shell, symbol } = nestedOpen();
    addSquare('i2');
    expect(applyChildScope(shell)).toBeNull();
    expect(scope()!.session.definition.name).toBe('Outer');
    expect(store().state.status.peek()).toBe('Editing Outer');
    expect(symbol(document(), 'inner').shapes.map((shape) => shape.id)).toEqual(['i1', 'i2']);
    expect(store().state.history.peek().undoLabel).toBe('Apply child symbol edits');
    // Saving the parent carries the child's draft to the document.
    expect(closeSymbolScope(shell, true)).toBeNull();
    expect(scope()).toBeNull();
    expect(symbol(document(), 'inner').shapes.map((shape) => shape.id)).toEqual(['i1', 'i2']);
    expect(document().name).toBe('Stage');
  });

  it('saves the whole chain from the child in one step of the document', () => {
    const { addSquare, scope, document, store, shell, symbol } = nestedOpen();
    addSquare('i2');
    expect(closeSymbolScope(shell, true)).toBeNull();
    expect(scope()).toBeNull();
    expect(symbol(document(), 'inner').shapes).toHaveLength(2);
    expect(symbol(document(), 'outer').shapes.map((shape) => shape.id)).toEqual(['nested', 'o1']);
    expect(store().state.history.peek().undoLabel).toBe('Edit symbol timeline');
    undoEdit(store());
    expect(symbol(document(), 'inner').shapes).toHaveLength(1);
  });

  it('cancels a child back to its parent unchanged, and the parent back to the document', () => {
    const { addSquare, scope, document, shell, symbol } = nestedOpen();
    addSquare('i2');
    expect(closeSymbolScope(shell, false)).toBeNull();
    expect(scope()!.session.definition.name).toBe('Outer');
    expect(symbol(document(), 'inner').shapes).toHaveLength(1);
    closeSymbolScope(shell, false);
    expect(scope()).toBeNull();
    expect(document().name).toBe('Stage');
  });

  it('leaves for an enclosing symbol by the breadcrumb only without unsaved child edits', () => {
    const { addSquare, scope, shell, store } = nestedOpen();
    const parent = scope()!.suspendedParent!.scope;
    addSquare('i2');
    expect(switchToEnclosingScope(shell, parent)).toBe('Save or cancel the current symbol edits before opening another symbol.');
    undoEdit(store());
    expect(switchToEnclosingScope(shell, parent)).toBeNull();
    expect(scope()).toBe(parent);
  });

  it('saves nothing and restores the document when the chain has no edits', () => {
    const { scope, document, shell, store, stage } = nestedOpen();
    expect(closeSymbolScope(shell, true)).toBeNull();
    expect(scope()).toBeNull();
    expect(document()).toBe(stage);
    expect(store().state.status.peek()).toBe('Symbol unchanged');
  });

  it('keeps the whole chain\'s edits in the recovery entry', () => {
    const { addSquare, shell, symbol } = nestedOpen();
    addSquare('i2');
    const entry = scopeRecoveryEntry(shell)!;
    expect(entry.project.name).toBe('Stage');
    expect(symbol(entry.project, 'inner').shapes).toHaveLength(2);
  });
});

describe('library edits inside a scope', () => {
  it.each([
    ['placing the enclosing symbol', (store: EditorStore) => placeSymbolFromLibrary(store, 'outer')],
    ['swapping the nested instance to the enclosing symbol', (store: EditorStore) => (setSelection(store, ['nested']), swapInstance(store, 'outer'))],
  ])('refuses %s, which the document could not hold', (_case, run) => {
    const { editInPlace, store, document } = openShell();
    editInPlace('placed');
    setActiveLayer(store(), '@base');
    const scene = document();
    expect(run(store())).toBe(false);
    expect(document()).toBe(scene);
    expect(store().state.notice.peek()).toMatch(/^Error: /);
  });

  it('swaps a nested instance to another symbol as one step of the scene', () => {
    const { editInPlace, store, document, shell, symbol } = openShell();
    applyEdit(store(), 'Add symbol', (draft) => void draft.symbols!.push({ id: 'other', name: 'Other', width: 5, height: 5, shapes: [rect('x')] }));
    editInPlace('placed');
    setActiveLayer(store(), '@base');
    setSelection(store(), ['nested']);
    expect(swapInstance(store(), 'other')).toBe(true);
    expect(store().state.history.peek().undoLabel).toBe('Swap symbol instance');
    closeSymbolScope(shell, true);
    expect(symbol(document(), 'outer').shapes[0].symbolId).toBe('other');
  });

  it('owns a symbol converted inside the scene and saves it into the library', () => {
    const { editInPlace, store, document, shell, symbol } = openShell();
    editInPlace('placed');
    setActiveLayer(store(), '@base');
    setSelection(store(), ['o1']);
    const source = captureConversionSource(store());
    expect(applySymbolConversion(store(), source, { name: 'Square', type: 'graphic', newLayer: false })).toBe('');
    const scene = document() as SymbolSceneProject;
    const made = scene.symbols!.find((each) => each.name === 'Square')!;
    expect(scene.symbolSceneNestedIds).toEqual([made.id]);
    expect(closeSymbolScope(shell, true)).toBeNull();
    expect(symbol(document(), made.id).shapes.map((shape) => shape.id)).toEqual(['o1']);
    expect(document().libraryLinks?.some((link) => link.id === made.id)).toBe(true);
  });
});

describe('button state frames in a scope', () => {
  const button = { buttonStates: { up: 0, over: 1, down: 2, hit: 3 }, timeline: { duration: 4, keys: [] } };

  it.each([
    ['past the duration', 4],
    ['before the first frame', -1],
    ['between frames', 1.5],
  ])('refuses a frame %s', (_case, frame) => {
    const { editInPlace, store, document } = openShell(fixture(button));
    editInPlace('placed');
    expect(setButtonStateFrame(store(), 'hit', frame)).toBe('Choose a Button state frame within the timeline.');
    expect(store().state.status.peek()).toBe('Choose a Button state frame within the timeline.');
    expect((document() as SymbolSceneProject).symbolSceneButtonStates!.hit).toBe(3);
  });

  it('maps a state to another frame as one undoable step, and saving writes it to the symbol', () => {
    const { editInPlace, store, document, shell, symbol } = openShell(fixture(button));
    editInPlace('placed');
    expect(store().state.frame.peek()).toBe(0);
    expect(setButtonStateFrame(store(), 'hit', 1)).toBeNull();
    expect(store().state.history.peek().undoLabel).toBe('Change Button state frame');
    expect((document() as SymbolSceneProject).symbolSceneButtonStates).toEqual({ up: 0, over: 1, down: 2, hit: 1 });
    setCurrentFrame(store(), 0);
    closeSymbolScope(shell, true);
    expect(symbol(document(), 'outer').buttonStates).toEqual({ up: 0, over: 1, down: 2, hit: 1 });
  });
});

describe('the Advanced Timeline over a scope', () => {
  /** "Outer" open in place with one square added, and the Advanced Timeline opened over it. */
  function advancedOpen() {
    const setup = openShell();
    setup.editInPlace('placed');
    setup.addSquare('o2');
    expect(openAdvancedTimeline(setup.shell)).toBeNull();
    const advanced = advancedTimelineOf(setup.shell).peek()!;
    return { ...setup, advanced };
  }

  it('hands an unchanged scope to the symbol workspace', () => {
    const { editInPlace, shell, scope, document } = openShell();
    editInPlace('placed');
    expect(openAdvancedTimeline(shell)).toBeNull();
    expect(scope()).toBeNull();
    expect(document().name).toBe('Stage');
    expect(shell.symbolSession.peek()).toMatchObject({ id: 'outer', workspace: true });
  });

  it('opens over the shared draft and applies a longer timeline as one step of the scene', () => {
    const { advanced, shell, store, document } = advancedOpen();
    expect(advanced.definition.shapes.map((shape) => shape.id)).toEqual(['nested', 'o1', 'o2']);
    expect(advanced.merged.symbols!.find((each) => each.id === 'outer')!.shapes).toHaveLength(3);
    const candidate: SymbolDefinition = { ...advanced.definition, timeline: { duration: 3, keys: [{ frame: 2, shapes: [rect('late')] }] } };
    expect(applyAdvancedTimeline(shell, candidate)).toBeNull();
    expect(advancedTimelineOf(shell).peek()).toBeNull();
    expect(document().duration).toBe(3);
    expect(document().layers[0].keys.map((key) => key.frame)).toEqual([0, 2]);
    expect(store().state.history.peek().undoLabel).toBe('Apply advanced symbol timeline');
    expect(store().state.status.peek()).toBe('Applied advanced symbol timeline');
  });

  it.each([
    ['another definition', (_: ReturnType<typeof advancedOpen>, d: SymbolDefinition) => ({ ...d, id: 'inner' }), 'The original Advanced Timeline definition changed.'],
    ['a scene edited behind it', (setup: ReturnType<typeof advancedOpen>, d: SymbolDefinition) => (setup.addSquare('o3'), d), 'The shared symbol draft changed. Reopen Advanced Timeline.'],
    ['a closed timeline', (setup: ReturnType<typeof advancedOpen>, d: SymbolDefinition) => (closeAdvancedTimeline(setup.shell), d), 'The original Advanced Timeline closed.'],
  ])('refuses %s', (_case, prepare, message) => {
    const setup = advancedOpen();
    const scene = setup.document();
    const candidate = prepare(setup, setup.advanced.definition);
    expect(applyAdvancedTimeline(setup.shell, candidate)).toBe(message);
    if (message !== 'The shared symbol draft changed. Reopen Advanced Timeline.') expect(setup.document()).toBe(scene);
  });

  it('refuses an apply that re-enters itself', () => {
    const { advanced, shell } = advancedOpen();
    let inner: string | null = null;
    expect(applyAdvancedTimeline(shell, advanced.definition, () => void (inner ??= applyAdvancedTimeline(shell, advanced.definition)))).toBeNull();
    expect(inner).toBe('Advanced Timeline Apply cannot reenter.');
  });
});

describe('layers inside a scope', () => {
  it('offers the layer commands for the scene\'s layers but keeps "@base" at the bottom and folders closed', () => {
    const { editInPlace, store, shell } = openShell();
    editInPlace('placed');
    applyEdit(store(), 'Add layer', (draft) => void draft.layers.push({ id: 'top', name: 'Top', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [] }] }));
    const enabled = (id: string) => commandEnabled(editorCommand(id), { shell, origin: null });
    setActiveLayer(store(), '@base');
    expect(['layerUp', 'layerToTop', 'deleteLayer', 'hideLayer'].map(enabled)).toEqual([false, false, false, true]);
    setActiveLayer(store(), 'top');
    expect(['layerDown', 'layerToBottom', 'deleteLayer', 'duplicateLayer'].map(enabled)).toEqual([false, false, true, true]);
    applyEdit(store(), 'Folder', (draft) => void (draft.folders = [{ id: 'f', name: 'F' }]));
    timelineView(store()).folderId.value = 'f';
    expect(enabled('folderRemove')).toBe(false);
  });
});

describe('opening another library symbol from a scope', () => {
  it('refuses while the scope has changes', () => {
    const { editInPlace, addSquare, shell, store, scope } = openShell();
    editInPlace('placed');
    addSquare('o2');
    const open = scope();
    openLibrarySymbol(shell, 'inner', false);
    expect(store().state.status.peek()).toBe('Save or cancel the current symbol edits before opening another symbol.');
    expect(scope()).toBe(open);
  });

  it('closes an unchanged scope and opens the other symbol in place', () => {
    const { editInPlace, shell, scope } = openShell();
    editInPlace('placed');
    openLibrarySymbol(shell, 'inner', false);
    expect(scope()!.session.definition.name).toBe('Inner');
    expect(scope()!.suspendedParent).toBeUndefined();
    expect(scope()!.source.document.name).toBe('Stage');
  });

  it('brings the old scope back when the other symbol opens elsewhere', () => {
    const { editInPlace, shell, scope, store } = openShell();
    editInPlace('placed');
    const open = scope();
    openLibrarySymbol(shell, 'inner', true);
    expect(scope()).toBe(open);
    expect(shell.symbolSession.peek()).toBeNull();
    expect(store().state.status.peek()).toBe('This symbol could not open in the shared editor.');
  });
});

describe('the camera of an in-place scope', () => {
  const viewport = { width: 900, height: 600 };
  /** The stage with "Outer" placed at (100, 20) with the given size and the view zoomed; answers the shell and the view. */
  function placed(width: number, height: number, zoom: number, symbolWidth = 40) {
    const project = fixture();
    Object.assign(project.layers[0].keys[0].shapes[0], { y: 20, width, height });
    project.symbols![1].width = symbolWidth;
    const setup = openShell(project);
    const view = shellStageView(setup.shell);
    view.zoom.value = zoom;
    view.pan.value = { x: 13, y: -7 };
    view.rotation.value = 30;
    return { ...setup, view };
  }

  it('shows a stretched instance where it was: the view takes its aspect', () => {
    const { view, editInPlace, scope, document, shell } = placed(80, 40, 1.5);
    const stage = viewMatrixOf(view, viewport, document()).matrix;
    editInPlace('placed');
    expect(scope()!.session.definition.name).toBe('Outer');
    expect([view.aspect.peek(), view.shear.peek(), view.rotation.peek()].map((value) => Math.round(value * 1e9) / 1e9)).toEqual([0.5, 0, 30]);
    const scene = viewMatrixOf(view, viewport, document()).matrix;
    // The symbol's corners land on the screen points of the instance's corners.
    for (const [x, y, stageX, stageY] of [[0, 0, 100, 20], [40, 0, 180, 20], [40, 40, 180, 60]]) {
      const seen = transformPoint(scene, { x, y });
      const was = transformPoint(stage, { x: stageX, y: stageY });
      expect(Math.abs(seen.x - was.x) + Math.abs(seen.y - was.y)).toBeLessThan(1e-9);
    }
    closeSymbolScope(shell, false);
    expect([view.zoom.peek(), view.aspect.peek(), view.shear.peek(), view.rotation.peek()]).toEqual([1.5, 1, 0, 30]);
  });

  it('refuses a placement whose screen matrix overflows, and leaves the document as it was', () => {
    // The symbol is 4e-307 units wide, so its instance is scaled by 1e308: finite on the stage, infinite on the screen.
    const { editInPlace, scope, store, document } = placed(40, 40, 4, 4e-307);
    const before = document();
    editInPlace('placed');
    expect(scope()).toBeNull();
    expect(document()).toBe(before);
    expect(store().state.status.peek()).toBe('The nested symbol placement cannot be represented on this stage.');
  });
});

describe('"Edit symbol in stage context" on the stage selection', () => {
  it('opens the one selected instance although the selection still names artwork that is gone', () => {
    const { shell, store, scope } = openShell();
    setSelection(store(), ['placed', 'merged-away']);
    expect(instanceEditRefusal(shell)).toBeNull();
    editSelectedInstanceInPlace(shell);
    expect(scope()!.session.definition.name).toBe('Outer');
    expect(store().state.status.peek()).toBe('Editing Outer');
  });

  it.each([
    ['nothing is selected', () => {}, 'Select one symbol instance on an unlocked, visible layer to edit it in stage context.'],
    ['the layer is locked', (store: EditorStore) => applyEdit(store, 'Lock layer', (draft) => void (draft.layers[0].locked = true)), 'Select one symbol instance on an unlocked, visible layer to edit it in stage context.'],
    ['the timeline plays', (_store: EditorStore, shell: ReturnType<typeof createShellState>) => shell.mode.setTimelinePlaying(true), 'Stop playback before editing the symbol.'],
    ['drawing work is queued', (_store: EditorStore, shell: ReturnType<typeof createShellState>) => void (shell.mode.setDrawing('shown')), 'Wait for the drawing to finish, then edit the symbol.'],
  ])('is disabled and says why when %s', (_name, change, sentence) => {
    const { shell, store, scope } = openShell();
    if (!_name.startsWith('nothing')) setSelection(store(), ['placed']);
    change(store(), shell);
    expect(instanceEditRefusal(shell)).toBe(sentence);
    editSelectedInstanceInPlace(shell);
    expect(scope()).toBeNull();
    expect(store().state.status.peek()).toBe(sentence);
  });
});

describe('the timeline rules of a symbol edited in place', () => {
  /** "Walker" placed on the stage: its layer "legs" moves square "a" from x = 20 to 80 over an automatically refreshed remembered span 2–8. */
  function walkerOpen() {
    const legs = cloneJson(timelineProject([{ id: 'legs', keys: { 0: [], 2: [rectangle('a', { x: 20 })], 8: [rectangle('a', { x: 80 })] } }], { duration: 12 }));
    createRememberedMotion(legs, ['legs'], 2, 8, 'linear');
    legs.layers[0].motionSpans![0].autoRefresh = true;
    const project = fixture();
    project.symbols!.push({ id: 'walker', name: 'Walker', width: 100, height: 100, shapes: [], timeline: { duration: 12, keys: [], layers: legs.layers } });
    project.layers[0].keys[0].shapes.push(instance('walking', 'walker', 200));
    const setup = openShell(project);
    setup.editInPlace('walking');
    setActiveLayer(setup.store(), 'legs');
    return setup;
  }
  const legsOf = (project: Project) => project.layers.find((layer) => layer.id === 'legs')!;
  const spans = (layer: Layer) => (layer.motionSpans ?? []).map((span) => [span.start, span.end, span.autoRefresh]);
  const keyXs = (layer: Layer) => layer.keys.map((key) => [key.frame, key.shapes[0]?.x]);

  it('splits the span at a key inserted inside it into two regenerated spans, and saves them into the symbol', () => {
    const { store, document, shell, symbol } = walkerOpen();
    const before = keyXs(legsOf(document()));
    setCurrentFrame(store(), 5);
    keyframeEdit(store(), 'key');
    expect(store().state.notice.peek()).toBe('');
    expect(spans(legsOf(document()))).toEqual([[2, 5, true], [5, 8, true]]);
    expect(keyXs(legsOf(document()))).toEqual(before);
    expect(closeSymbolScope(shell, true)).toBeNull();
    const saved = symbol(document(), 'walker').timeline!.layers!.find((layer) => layer.id === 'legs')!;
    expect(spans(saved)).toEqual([[2, 5, true], [5, 8, true]]);
  });

  it("refuses a blank key inside the span from the timeline's command, as a symbol timeline does", () => {
    const { store, document, shell } = walkerOpen();
    const before = document();
    setCurrentFrame(store(), 5);
    const blank = editorCommand('blank');
    expect(commandEnabled(blank, { shell, origin: null })).toBe(true);
    blank.run!({ shell, origin: null });
    expect(store().state.notice.peek()).toContain('Remove the tween before inserting a blank key inside it.');
    expect(document()).toBe(before);
  });

  it('keeps the keys the span generated when keyframes over them are removed', () => {
    const { store, document } = walkerOpen();
    const before = keyXs(legsOf(document()));
    removeKeyframesEdit(store(), { layerIds: ['legs'], start: 3, end: 7 });
    expect(store().state.notice.peek()).toBe('');
    expect(keyXs(legsOf(document()))).toEqual(before);
    expect(spans(legsOf(document()))).toEqual([[2, 8, true]]);
  });

  it("follows the stage's own rules once the scope is closed: a key over a generated key there changes nothing", () => {
    const { store, document, shell } = walkerOpen();
    closeSymbolScope(shell, false);
    expect(symbolTimelineOf(store())).toBeUndefined();
    // The walker's layer on the stage's own timeline.
    const legs = cloneJson(symbolLayers(document().symbols!.find((symbol) => symbol.id === 'walker')!)[1]);
    applyEdit(store(), 'Add legs', (draft) => void draft.layers.push(legs));
    setActiveLayer(store(), 'legs');
    setCurrentFrame(store(), 5);
    const before = document();
    keyframeEdit(store(), 'key');
    expect(document()).toBe(before);
    expect(spans(legsOf(document()))).toEqual([[2, 8, true]]);
  });
});
