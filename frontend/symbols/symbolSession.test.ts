import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { applyEdit, undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setActiveLayer, setGroupScope } from '../document/editorView';
import { createProject } from '../document/project';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import {
  nestedInstanceContext,
  stageInstanceContext,
  symbolFrameContext,
  symbolFrameContextOr,
} from './symbolEditContext';
import {
  applySymbolEditor,
  applySymbolTimeline,
  checkSessionStagePath,
  editInstanceInPlace,
  mergeSymbolDrafts,
  openNestedSymbolSession,
  openNewSymbolSession,
  openSymbolSession,
  publishSymbolArtwork,
  returnToParentSymbol,
  type SymbolEditSession,
  type SymbolSessionHost,
} from './symbolSession';

function rect(id: string, x: number, y: number, extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'rectangle', x, y, width: 10, height: 10, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', points: [], ...extra };
}

function instance(id: string, symbolId: string, extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'symbol', symbolId, x: 0, y: 0, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], ...extra };
}

/**
 * Layers bottom to top: "back" (outlined) with a rectangle, "art" with a
 * rectangle, the instance "i" of "box" and a rectangle above it, and "top".
 * "box" (20 × 20, static) holds a rectangle and an instance "n" of "dot";
 * "walk" has a 10-frame timeline with a second layer.
 */
function fixture(): Project {
  const project = createProject();
  project.id = 'doc';
  project.layers = [
    { id: 'back', name: 'Back', visible: true, locked: false, outline: true, keys: [{ frame: 0, shapes: [rect('b1', 0, 0)] }] },
    {
      id: 'art',
      name: 'Art',
      visible: true,
      locked: false,
      drawingMode: 'object',
      keys: [{ frame: 0, shapes: [rect('a1', 0, 0), instance('i', 'box', { x: 100, y: 50, width: 40, height: 40, opacity: 0.5 }), rect('a2', 5, 5)] }],
    },
    { id: 'top', name: 'Top', visible: true, locked: false, keys: [{ frame: 0, shapes: [rect('t1', 9, 9)] }] },
  ];
  project.symbols = [
    { id: 'dot', name: 'Dot', width: 10, height: 10, shapes: [rect('d', 0, 0)] },
    { id: 'box', name: 'Box', width: 20, height: 20, shapes: [rect('r', 0, 0), instance('n', 'dot', { x: 5, y: 5, width: 10, height: 10 })] },
    {
      id: 'walk',
      name: 'Walk',
      width: 10,
      height: 10,
      shapes: [rect('w0', 0, 0), instance('wn', 'dot', { width: 10, height: 10 })],
      timeline: {
        duration: 10,
        keys: [{ frame: 4, shapes: [instance('wn', 'dot', { width: 10, height: 10, x: 3 })] }],
        layers: [{ id: 'legs', name: 'Legs', visible: true, locked: false, keys: [{ frame: 0, shapes: [rect('l', 1, 1)] }] }],
      },
    },
  ];
  return project;
}

interface Harness {
  host: SymbolSessionHost;
  store: EditorStore;
  entered: SymbolEditSession[];
}

function harness(project = fixture(), inPlace = false): Harness {
  const store = createEditorStore(project);
  setActiveLayer(store, 'art');
  const entered: SymbolEditSession[] = [];
  const host: SymbolSessionHost = {
    store,
    session: signal<SymbolEditSession | null>(null),
    blocked: () => null,
    inPlaceScope: () => false,
    enterInPlace: (session) => {
      entered.push(session);
      return inPlace;
    },
  };
  return { host, store, entered };
}

const boxArtwork = (store: EditorStore) => store.state.document.value.symbols!.find((symbol) => symbol.id === 'box')!.shapes;

describe('stageInstanceContext', () => {
  it('splits the visible layers around the instance and places the definition by the instance matrix', () => {
    const context = stageInstanceContext(fixture(), 'art', 'i', 0);
    expect(context.under.map((shape) => shape.id)).toEqual(['b1', 'a1']);
    expect(context.over.map((shape) => shape.id)).toEqual(['a2', 't1']);
    expect(context.underOutline).toEqual(['#00a6b8', null]);
    expect(context.overOutline).toEqual([null, null]);
    expect(context.matrix).toEqual([2, 0, 0, 2, 100, 50]);
    expect(context).toMatchObject({ initialFrame: 0, artworkFrame: 0, width: 960, height: 540, background: '#ffffff', opacity: 0.5 });
    expect(context.referenceLayers).toBeUndefined();
  });

  it('records the source layers when the scene masks layers and opens on the instance frame of the graphic clock', () => {
    const project = fixture();
    project.layerMasks = [{ maskLayerId: 'top', layerIds: ['art'] }];
    project.layers[1].keys[0].shapes[1] = instance('i', 'walk', { symbolPlayback: { mode: 'loop', firstFrame: 2 } });
    const context = stageInstanceContext(project, 'art', 'i', 12);
    expect(context.initialFrame).toBe(4);
    expect(context.referenceLayers).toEqual({ instanceLayerId: 'art', under: ['back', 'art'], over: ['art', 'top'] });
  });

  it.each([
    ['a hidden layer', (p: Project) => void (p.layers[1].visible = false), 'i'],
    ['a locked layer', (p: Project) => void (p.layers[1].locked = true), 'i'],
    ['a plain shape', () => {}, 'a1'],
    ['a missing definition', (p: Project) => void (p.symbols = p.symbols!.filter((s) => s.id !== 'box')), 'i'],
  ])('refuses %s', (_name, change, id) => {
    const project = fixture();
    change(project);
    expect(() => stageInstanceContext(project, 'art', id, 0)).toThrow('Choose a symbol instance on an editable visible layer.');
  });
});

describe('nested contexts', () => {
  it('adds the siblings of a nested instance and composes matrix and opacity', () => {
    const project = fixture();
    const outer = stageInstanceContext(project, 'art', 'i', 0);
    const box = project.symbols![1];
    const inner = nestedInstanceContext(outer, box, 'n', project.symbols!);
    expect(inner.under.map((shape) => shape.id)).toEqual(['b1', 'a1', 'r']);
    expect(inner.under[2]).toMatchObject({ x: 100, y: 50, transform: [2, 0, 0, 2], opacity: 0.5 });
    expect(inner.underOutline).toEqual(['#00a6b8', null, null]);
    expect(inner.matrix).toEqual([2, 0, 0, 2, 110, 60]);
    expect(inner.opacity).toBe(0.5);
  });

  it('draws the other layers of a timeline definition at the picked frame', () => {
    const project = fixture();
    const walk = project.symbols![2];
    const outer = stageInstanceContext(project, 'art', 'i', 0);
    const framed = symbolFrameContext(outer, walk, '@base', 6, project.symbols!);
    expect(framed.over.slice(0, 1).map((shape) => shape.id)).toEqual(['l']);
    expect(framed.artworkFrame).toBe(2);
    const inner = nestedInstanceContext(outer, walk, 'wn', project.symbols!, { layerId: '@base', frame: 6 });
    expect(inner.matrix).toEqual([2, 0, 0, 2, 106, 50]);
    expect(inner.over.map((shape) => shape.id)).toEqual(['l', 'a2', 't1']);
  });

  it('keeps the context itself for a layer the definition does not have', () => {
    const project = fixture();
    const walk = project.symbols![2];
    const outer = stageInstanceContext(project, 'art', 'i', 0);
    expect(symbolFrameContextOr(outer, walk, '@base', 6, project.symbols!)).toEqual(symbolFrameContext(outer, walk, '@base', 6, project.symbols!));
    expect(symbolFrameContextOr(outer, walk, 'gone', 6, project.symbols!)).toBe(outer);
  });

  it.each([
    ['a hidden track', (d: SymbolDefinition) => void (d.timeline!.layers![0].visible = false), 'wn', { layerId: 'legs', frame: 0 }, 'Choose an editable symbol track.'],
    ['an unknown track', () => {}, 'wn', { layerId: 'gone', frame: 0 }, 'Choose an editable symbol track.'],
    ['a frame past the timeline', () => {}, 'wn', { layerId: '@base', frame: 10 }, 'Choose a frame inside the symbol timeline.'],
    ['a timeline picked from the stage', () => {}, 'wn', undefined, 'Apply timeline edits before navigating from the stage.'],
    ['a plain shape', () => {}, 'w0', { layerId: '@base', frame: 0 }, 'Choose a nested symbol instance.'],
  ])('refuses %s', (_name, change, id, location, message) => {
    const project = fixture();
    const walk = project.symbols![2];
    change(walk);
    const outer = stageInstanceContext(project, 'art', 'i', 0);
    expect(() => nestedInstanceContext(outer, walk, id, project.symbols!, location)).toThrow(message);
  });
});

describe('session checks', () => {
  function opened(groups: string[] = []) {
    const project = fixture();
    if (groups.length > 0) project.layers[1].keys[0].shapes[1].groups = groups;
    const h = harness(project);
    setGroupScope(h.store, groups);
    const session = editInstanceInPlace(h.host, 'i', { x: 100, y: 50, zoom: 1 })!;
    expect(session).not.toBeNull();
    return { ...h, session };
  }

  it.each([
    ['an unchanged stage', () => {}, null],
    ['a revision change', (h: Harness) => void applyEdit(h.store, 'Rename layer', (p) => void (p.layers[0].name = 'X')), 'Original stage symbol source changed. Cancel and reopen editing.'],
    ['another group scope', (h: Harness) => setGroupScope(h.store, ['elsewhere']), 'The original symbol group changed. Cancel and reopen editing.'],
  ])('the stage check answers %s', (_name, change, expected) => {
    const h = opened();
    change(h);
    expect(checkSessionStagePath(h.store, h.session)).toBe(expected);
  });

  it.each([
    ['the instance moved', (s: SymbolEditSession) => void (s.context!.matrix = [1, 0, 0, 1, 0, 0]), 'Original stage ancestry or captured context changed. Cancel and reopen symbol editing.'],
    ['a frame past the scene', (s: SymbolEditSession) => void (s.stagePath!.frame = 48), 'Choose an original stage instance and integer frame.'],
    ['a gone instance', (s: SymbolEditSession) => void (s.stagePath!.instanceId = 'gone'), 'Choose an original stage instance and integer frame.'],
    ['a captured group the instance is not in', (s: SymbolEditSession) => void (s.stagePath!.groups = ['g']), 'The original symbol is outside the captured group.'],
    ['a gone nested instance', (s: SymbolEditSession) => void s.stagePath!.children.push({ instanceId: 'missing' }), 'Choose an original nested instance.'],
  ])('the stage path check refuses when %s', (_name, change, expected) => {
    const h = opened();
    const session = structuredClone(h.session);
    change(session);
    if (session.stagePath!.groups) setGroupScope(h.store, session.stagePath!.groups);
    expect(checkSessionStagePath(h.store, session)).toBe(expected);
  });

  it.each([
    ['the instance moved', (s: SymbolEditSession) => void (s.context!.matrix = [1, 0, 0, 1, 0, 0]), 'Original stage ancestry or captured context changed. Cancel and reopen symbol editing.'],
    ['a gone instance', (s: SymbolEditSession) => void (s.stagePath!.instanceId = 'gone'), 'Choose an original stage instance and integer frame.'],
  ])('a session whose stage path was proved still refuses when %s afterwards', (_name, change, expected) => {
    const h = opened();
    expect(checkSessionStagePath(h.store, h.session)).toBeNull();
    change(h.session);
    expect(checkSessionStagePath(h.store, h.session)).toBe(expected);
  });

  it('opens an instance only as a direct member of the current group scope', () => {
    const h = harness();
    setGroupScope(h.store, ['g']);
    expect(editInstanceInPlace(h.host, 'i', { x: 0, y: 0, zoom: 1 })).toBeNull();
    expect(h.store.state.status.value).toBe('The original symbol group changed. Cancel and reopen editing.');
    expect(opened(['g']).session.stagePath).toMatchObject({ layerId: 'art', instanceId: 'i', frame: 0, groups: ['g'], children: [] });
  });
});

/** Every object and array reachable from the value. */
function objectsOf(value: unknown, found = new Set<object>()): Set<object> {
  if (typeof value !== 'object' || value === null || found.has(value)) return found;
  found.add(value);
  for (const child of Object.values(value)) objectsOf(child, found);
  return found;
}

describe('opening, nesting and returning', () => {
  it('holds copies only: the session shares no object with the document', () => {
    const h = harness();
    editInstanceInPlace(h.host, 'i', { x: 0, y: 0, zoom: 1 });
    openNestedSymbolSession(h.host, 'n');
    const documentObjects = objectsOf(h.store.state.document.value);
    for (let session = h.host.session.value; session; session = session.parent ?? null) {
      const shared = [...objectsOf({ definition: session.definition, context: session.context, path: session.stagePath })].filter((object) => documentObjects.has(object));
      expect(shared).toEqual([]);
    }
  });

  it('opens once; the timeline flag skips in-place editing; the definition is a copy', () => {
    const h = harness();
    const session = openSymbolSession(h.host, 'box', true)!;
    expect(session).toMatchObject({ id: 'box', projectId: 'doc', revision: 0, workspace: true, timeline: true });
    expect(session.definition).not.toBe(h.store.state.document.value.symbols![1]);
    expect(h.entered).toEqual([]);
    expect(openSymbolSession(h.host, 'dot', false)).toBeNull();
    const other = harness();
    expect(openSymbolSession(other.host, 'walk', false)!.timeline).toBe(true);
    expect(other.entered).toHaveLength(1);
  });

  it.each([
    ['a blocking dialog', (h: Harness) => ((h.host as { blocked: () => string | null }).blocked = () => 'Close the open dialog before editing the symbol.')],
    ['an in-place scope', (h: Harness) => ((h.host as { inPlaceScope: () => boolean }).inPlaceScope = () => true)],
  ])('is ignored during %s', (_name, change) => {
    const h = harness();
    change(h);
    expect(openSymbolSession(h.host, 'box', false)).toBeNull();
    expect(h.host.session.value).toBeNull();
  });

  it.each([
    ['held by other work', (h: Harness) => ((h.host as { blocked: () => string | null }).blocked = () => 'Stop playback before editing the symbol.'), 'Stop playback before editing the symbol.'],
    ['with a session already open', (h: Harness) => void openSymbolSession(h.host, 'box', true), 'Save or cancel the open symbol edit before editing another symbol.'],
  ])('says why an instance cannot open in stage context when %s', (_name, change, sentence) => {
    const h = harness();
    change(h);
    const before = h.host.session.value;
    expect(editInstanceInPlace(h.host, 'i', { x: 0, y: 0, zoom: 1 })).toBeNull();
    expect(h.store.state.status.value).toBe(sentence);
    expect(h.host.session.value).toBe(before);
    expect(h.entered).toEqual([]);
  });

  it('navigates into a nested instance with its context and returns to the parent draft', () => {
    const h = harness();
    const session = editInstanceInPlace(h.host, 'i', { x: 100, y: 50, zoom: 1 })!;
    session.definition.shapes[0].x = 3;
    expect(openNestedSymbolSession(h.host, 'n')).toBeNull();
    const child = h.host.session.value!;
    expect(child).toMatchObject({ id: 'dot', parent: session, timeline: false, stageCamera: { x: 100, y: 50, zoom: 1 } });
    expect(child.stagePath!.children).toEqual([{ instanceId: 'n' }]);
    expect(child.context!.matrix).toEqual([2, 0, 0, 2, 110, 60]);
    expect(checkSessionStagePath(h.store, child)).toBe('Original stage ancestry or captured context changed. Cancel and reopen symbol editing.');
    expect(returnToParentSymbol(h.host)).toBeNull();
    expect(h.host.session.value!.definition.shapes[0].x).toBe(3);
    expect(returnToParentSymbol(h.host)).toBe('No enclosing symbol context.');
  });

  it.each([
    ['a missing instance', () => {}, 'gone', 'Missing nested symbol definition.'],
    ['a revision change', (h: Harness) => void applyEdit(h.store, 'Rename layer', (p) => void (p.layers[0].name = 'X')), 'n', 'The project changed. Cancel and reopen the symbol.'],
  ])('refuses to navigate with %s', (_name, change, id, expected) => {
    const h = harness();
    openSymbolSession(h.host, 'box', true);
    change(h);
    expect(openNestedSymbolSession(h.host, id)).toBe(expected);
  });
});

describe('applying', () => {
  const moved = (store: EditorStore) => boxArtwork(store).map((shape) => ({ ...shape, x: shape.x + 1 }));

  it('publishes artwork as one undo step and ends the session', () => {
    const h = harness();
    openSymbolSession(h.host, 'box', false);
    expect(applySymbolEditor(h.host, moved(h.store))).toBeNull();
    const { state } = h.store;
    expect([state.undoLabel.value, state.status.value, state.revision.value, state.dirty.value]).toEqual([
      'Edit shared symbol artwork', 'Edit shared symbol artwork', 1, true,
    ]);
    expect(boxArtwork(h.store)[0].x).toBe(1);
    expect(h.host.session.value).toBeNull();
    expect(applySymbolEditor(h.host, [])).toBe('Symbol editing session has ended.');
  });

  it('applies unchanged artwork without an undo step', () => {
    const h = harness();
    openSymbolSession(h.host, 'box', false);
    expect(applySymbolEditor(h.host, boxArtwork(h.store))).toBeNull();
    expect([h.store.state.undoLabel.value, h.store.state.revision.value, h.host.session.value]).toEqual([undefined, 0, null]);
  });

  it('refuses after an undo in the main editor even when the content is the same', () => {
    const h = harness();
    applyEdit(h.store, 'Rename layer', (p) => void (p.layers[0].name = 'X'));
    openSymbolSession(h.host, 'box', false);
    undoEdit(h.store);
    const before = h.store.state.document.value;
    expect(applySymbolEditor(h.host, moved(h.store))).toBe('The project changed during symbol editing. Cancel and reopen the symbol.');
    expect(h.store.state.document.value).toBe(before);
    expect(h.host.session.value).not.toBeNull();
  });

  it('a second apply from inside the first answers the re-entry message and spoils the first', () => {
    const h = harness();
    openSymbolSession(h.host, 'box', false);
    let inner: string | null = '';
    const artwork = moved(h.store);
    const outer = publishSymbolArtwork(h.host, artwork, () => {
      if (inner === '') inner = publishSymbolArtwork(h.host, artwork);
    });
    expect([inner, outer]).toEqual(['Symbol artwork publication cannot reenter.', 'Project or symbol source changed during preparation. Cancel and reopen the symbol.']);
    expect(h.store.state.revision.value).toBe(0);
  });

  it('adds a new static draft to the open library folder with a link', () => {
    const project = fixture();
    project.libraryFolders = [{ id: 'f', name: 'Props' }];
    const h = harness(project);
    openNewSymbolSession(h.host, { id: 'new', name: 'Star shape', width: 100, height: 100, shapes: [] }, 'f');
    expect(applySymbolEditor(h.host, [rect('s', 0, 0)])).toBeNull();
    const document = h.store.state.document.value;
    expect(document.symbols!.at(-1)).toMatchObject({ id: 'new', shapes: [{ id: 's' }] });
    expect(document.libraryItems).toContainEqual({ kind: 'symbol', id: 'new', folderId: 'f' });
    expect(document.libraryLinks).toContainEqual({ kind: 'symbol', id: 'new', name: 'Star_shape' });
    expect([h.store.state.undoLabel.value, h.store.state.status.value]).toEqual(['Add library symbol', 'Added library symbol']);
  });

  it('a new button draft without artwork asks for initial artwork', () => {
    const h = harness();
    const draft: SymbolDefinition = {
      id: 'btn', name: 'Go', width: 100, height: 100, shapes: [],
      timeline: { duration: 1, keys: [] }, buttonStates: { up: 0, over: 0, down: 0, hit: 0 },
    };
    openNewSymbolSession(h.host, draft, '');
    expect(applySymbolEditor(h.host, [])).toBe('Add initial symbol artwork before continuing.');
    expect(applySymbolEditor(h.host, [rect('s', 0, 0)])).toBeNull();
    expect(h.store.state.document.value.symbols!.at(-1)).toMatchObject({ id: 'btn', shapes: [{ id: 's' }], buttonStates: { up: 0 } });
  });

  it('applies a timeline edit with a nested draft as one step', () => {
    const h = harness();
    const session = openSymbolSession(h.host, 'walk', true)!;
    const edited = structuredClone(session.definition);
    edited.timeline!.duration = 20;
    const dot = structuredClone(h.store.state.document.value.symbols![0]);
    dot.shapes[0].x = 7;
    expect(applySymbolTimeline(h.host, edited, { nested: [dot] })).toBeNull();
    const symbols = h.store.state.document.value.symbols!;
    expect([symbols[0].shapes[0].x, symbols[2].timeline!.duration]).toEqual([7, 20]);
    expect(h.store.state.undoLabel.value).toBe('Edit symbol timeline');
  });

  it.each([
    ['another definition', (h: Harness, d: SymbolDefinition) => applySymbolTimeline(h.host, { ...d, id: 'box' }), 'Project changed. Cancel and reopen the symbol timeline.'],
    [
      'a document edit meanwhile',
      (h: Harness, d: SymbolDefinition) => {
        applyEdit(h.store, 'Rename layer', (p) => void (p.layers[0].name = 'X'));
        return applySymbolTimeline(h.host, d);
      },
      'Project changed. Cancel and reopen the symbol timeline.',
    ],
    ['the same draft twice', (h: Harness, d: SymbolDefinition) => applySymbolTimeline(h.host, d, { nested: [d] }), 'Duplicate scoped symbol draft.'],
  ])('refuses a timeline apply with %s and keeps the session', (_name, apply, expected) => {
    const h = harness();
    const session = openSymbolSession(h.host, 'walk', true)!;
    const document = h.store.state.document.value;
    expect(apply(h, structuredClone(session.definition))).toBe(expected);
    expect(h.host.session.value).toBe(session);
    expect(h.store.state.undoLabel.value === undefined || h.store.state.undoLabel.value === 'Rename layer').toBe(true);
    if (expected === 'Duplicate scoped symbol draft.') expect(h.store.state.document.value).toBe(document);
  });

  it.each([
    ['the draft', 1, (_h: Harness, d: SymbolDefinition) => void (d.timeline!.duration = 30)],
    ['the draft', 3, (_h: Harness, d: SymbolDefinition) => void (d.timeline!.duration = 30)],
    ['the document', 2, (h: Harness) => void applyEdit(h.store, 'Rename layer', (p) => void (p.layers[0].name = 'X'))],
  ])('refuses a timeline apply whose editor guard changes %s on its call %i', (_name, call, change) => {
    const h = harness();
    const session = openSymbolSession(h.host, 'walk', true)!;
    const draft = structuredClone(session.definition);
    draft.timeline!.duration = 20;
    let calls = 0;
    const guard = () => {
      calls += 1;
      if (calls === call) change(h, draft);
    };
    const before = h.store.state.document.value.symbols![2];
    expect(applySymbolTimeline(h.host, draft, {}, guard)).toBe('Project or symbol source changed during preparation. Cancel and reopen the symbol timeline.');
    expect([h.host.session.value, h.store.state.document.value.symbols![2]]).toEqual([session, before]);
    expect(h.store.state.undoLabel.value === undefined || h.store.state.undoLabel.value === 'Rename layer').toBe(true);
  });

  it('raises the schema when a merged timeline masks layers', () => {
    const project = fixture();
    const walk = structuredClone(project.symbols![2]);
    walk.timeline!.layers!.push({ id: 'mask', name: 'Mask', visible: true, locked: false, keys: [{ frame: 0, shapes: [rect('m', 0, 0)] }] });
    walk.timeline!.layerMasks = [{ maskLayerId: 'mask', layerIds: ['legs'] }];
    expect(mergeSymbolDrafts(project, [walk]).schemaVersion).toBe(60);
  });
});
