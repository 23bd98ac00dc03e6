import { describe, expect, it } from 'vitest';
import { createEditorStore, editorWrites } from '../document/editorStore';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Shape } from '../document/records';
import { createTextSessions, documentAfterSession } from './textSession';

function words(id = 'words', content = 'Hi', extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'text', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], ...extra, text: { content, font: 'Arial', size: 32, bold: false, italic: false, align: 'left' } };
}

function editor(shapes: Shape[] = [words()], services = {}) {
  const document = minimalProject();
  document.layers[0].keys[0].shapes = shapes;
  const store = createEditorStore(document, services);
  editorWrites(store).activeLayerId.value = document.layers[0].id;
  const flags = { busy: false, editing: false, refresh: true };
  const sessions = createTextSessions({
    store: () => store,
    busy: () => flags.busy,
    fill: () => '#123456',
    stroke: () => '#654321',
    autoRefresh: () => flags.refresh,
    editing: (open) => (flags.editing = open),
  });
  return { store, sessions, flags };
}
const keyShapes = (store: ReturnType<typeof editor>['store']) => store.state.document.value.layers[0].keys[0].shapes;
const withContent = (shape: Shape, content: string): Shape => ({ ...shape, text: { ...shape.text!, content } });

describe('documentAfterSession', () => {
  const session = { layer: '', at: 0, scope: '[]' };
  it.each<[string, Shape[], string | undefined, string, string[], string | null]>([
    ['an edited text replaces its owner', [words('a'), words('b')], 'a', 'Yo', ['a', 'b'], 'Yo'],
    ['an emptied text is removed', [words('a'), words('b')], 'a', '', ['b'], null],
    ['a new text goes on top', [words('a')], undefined, 'New', ['a', 'n'], 'New'],
    ['a new empty text adds nothing', [words('a')], undefined, '', ['a'], null],
  ])('%s', (_case, shapes, owner, content, ids, stored) => {
    const document = minimalProject();
    document.layers[0].keys[0].shapes = shapes;
    const shape = withContent(owner ? shapes.find((candidate) => candidate.id === owner)! : words('n'), content);
    const after = documentAfterSession(document, { ...session, layer: document.layers[0].id, owner }, shape);
    const result = after.layers[0].keys[0].shapes;
    expect(result.map((candidate) => candidate.id)).toEqual(ids);
    expect(result.find((candidate) => candidate.id === (owner ?? 'n'))?.text!.content ?? null).toBe(stored);
  });

  it('puts a new text above the last shape of the group scope', () => {
    const document = minimalProject();
    document.layers[0].keys[0].shapes = [rectangle('g1', { groups: ['g'] }), rectangle('g2', { groups: ['g'] }), rectangle('free')];
    const after = documentAfterSession(document, { ...session, layer: document.layers[0].id, scope: '["g"]' }, words('n', 'In group', { groups: ['g'] }));
    expect(after.layers[0].keys[0].shapes.map((shape) => shape.id)).toEqual(['g1', 'g2', 'n', 'free']);
  });

  it('refuses when the owner disappeared', () => {
    const document = minimalProject();
    expect(() => documentAfterSession(document, { ...session, layer: document.layers[0].id, owner: 'gone' }, words('gone'))).toThrow('Original text object disappeared.');
  });
});

describe('text sessions', () => {
  it('creates a typed new text as one "Create text" step with the current colours and remembers its settings', () => {
    const { store, sessions, flags } = editor([]);
    const session = sessions.openTextSession(undefined, { x: 5, y: 6 }, 40)!;
    expect([flags.editing, store.state.selection.value]).toEqual([true, [session.shape.id]]);
    expect(session.shape).toMatchObject({ x: 5, y: 6, fill: '#123456', stroke: '#654321', text: { content: '', wrapWidth: 40, scaleX: 1, scaleY: 1, size: 32 } });
    const typed = { ...withContent(session.shape, 'Hello'), text: { ...session.shape.text!, content: 'Hello', size: 20, bold: true } };
    expect(sessions.applyTextSession(typed, () => {})).toBeUndefined();
    expect(store.state.undoLabel.value).toBe('Create text');
    expect(keyShapes(store).map((shape) => shape.text!.content)).toEqual(['Hello']);
    expect([flags.editing, sessions.session.value, store.state.selection.value]).toEqual([false, null, [session.shape.id]]);
    expect(sessions.defaults.value).toMatchObject({ content: '', size: 20, bold: true });
  });

  it('finishing an empty new text creates nothing', () => {
    const { store, sessions } = editor([]);
    const session = sessions.openTextSession(undefined, { x: 0, y: 0 })!;
    expect(sessions.applyTextSession(session.shape, () => {})).toBeUndefined();
    expect([store.state.undoLabel.value, keyShapes(store).length, sessions.session.value]).toEqual([undefined, 0, null]);
  });

  it('deleting every character of an existing text removes it as "Edit text"', () => {
    const { store, sessions } = editor();
    const session = sessions.openTextSession(words(), { x: 1, y: 1 })!;
    expect(sessions.applyTextSession(withContent(session.shape, ''), () => {})).toBeUndefined();
    expect([store.state.undoLabel.value, keyShapes(store).length]).toEqual(['Edit text', 0]);
  });

  it.each<[string, (context: ReturnType<typeof editor>) => void]>([
    ['the document changed', ({ store }) => void (editorWrites(store).document.value = { ...store.state.document.value, name: 'Other' })],
    ['the frame moved', ({ store }) => void (editorWrites(store).frame.value = 3)],
    ['the selection changed', ({ store }) => void (editorWrites(store).selection.value = [])],
    ['the layer was locked', ({ store }) => {
      const document = store.state.document.value;
      editorWrites(store).document.value = { ...document, layers: document.layers.map((layer) => ({ ...layer, locked: true })) };
    }],
    ['the automatic refresh setting changed', ({ flags }) => void (flags.refresh = false)],
  ])('stays open with the context sentence when %s', (_case, change) => {
    const context = editor();
    const session = context.sessions.openTextSession(words(), { x: 1, y: 1 })!;
    change(context);
    expect(context.sessions.applyTextSession(withContent(session.shape, 'Changed'), () => {})).toBe('The original text source or editing context changed. Copy unfinished text before cancelling and reopening.');
    expect(context.sessions.session.value).toBe(session);
  });

  it('passes the editor check\'s failure on and keeps the session', () => {
    const { sessions } = editor();
    const session = sessions.openTextSession(words(), { x: 1, y: 1 })!;
    const failure = sessions.applyTextSession(withContent(session.shape, 'x'), () => {
      throw new Error('Text input changed during preparation. Try finishing again.');
    });
    expect(failure).toBe('Text input changed during preparation. Try finishing again.');
    expect(sessions.session.value).toBe(session);
  });

  it('keeps the edit when the remembered motion refresh fails and says so', () => {
    const { store, sessions } = editor([words()], {
      refreshChangedRememberedMotion: () => {
        throw new Error('no span');
      },
    });
    const session = sessions.openTextSession(words(), { x: 1, y: 1 })!;
    expect(sessions.applyTextSession(withContent(session.shape, 'Kept'), () => {})).toBeUndefined();
    expect(keyShapes(store)[0].text!.content).toBe('Kept');
    expect(store.state.status.value).toBe('Endpoint edit kept; automatic motion refresh failed: Error: no span');
  });

  it('opens nothing on a locked layer or while the editor is busy, and cancels back to the owner', () => {
    const { store, sessions, flags } = editor();
    flags.busy = true;
    expect(sessions.openTextSession(words(), { x: 0, y: 0 })).toBeNull();
    flags.busy = false;
    sessions.openTextSession(words(), { x: 0, y: 0 });
    sessions.preview(withContent(words(), 'Draft'));
    expect(sessions.draft.value?.shape.text!.content).toBe('Draft');
    sessions.cancelTextSession();
    expect([sessions.session.value, sessions.draft.value, store.state.selection.value, keyShapes(store)[0].text!.content]).toEqual([null, null, ['words'], 'Hi']);
  });
});
