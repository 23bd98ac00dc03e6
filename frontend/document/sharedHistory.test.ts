import { describe, expect, it } from 'vitest';
import { applyEdit, redoEdit, undoEdit } from './editPipeline';
import { createEditorStore, type EditorStore } from './editorStore';
import { generatedDocument } from './fixtures/generatedDocument';
import { minimalProject, rectangle } from './fixtures/fixtures';
import { cloneJson } from '../base/plainData';
import type { Project } from './records';
import { HISTORY_STEPS, type HistoryEntry } from './undoHistory';
import { seededRandom } from '../base/seededRandom';

/**
 * The history as it was before documents shared their records: every step
 * keeps the whole text of its before-image; undo and redo swap texts.
 */
class WholeTextHistory {
  past: { json: string; label: string }[] = [];
  future: { json: string; label: string }[] = [];
  constructor(public current: string) {}

  edit(next: string, label: string): void {
    if (next === this.current) return;
    this.past = [...this.past, { json: this.current, label }].slice(-HISTORY_STEPS);
    this.future = [];
    this.current = next;
  }

  restore(redo: boolean): void {
    const source = redo ? this.future : this.past;
    const step = source.pop();
    if (!step) return;
    const destination = redo ? this.past : this.future;
    destination.push({ json: this.current, label: step.label });
    if (destination.length > HISTORY_STEPS) destination.shift();
    this.current = step.json;
  }
}

function objectsOf(value: unknown, into: Set<object>): void {
  if (value === null || typeof value !== 'object' || into.has(value)) return;
  into.add(value);
  for (const child of Object.values(value)) objectsOf(child, into);
}

const utf8 = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;

/** UTF-8 JSON length of `value` minus every subtree held in `shared`, measured on whole texts. */
function unsharedLength(value: unknown, shared: Set<object>): number {
  if (value === null || typeof value !== 'object' || shared.has(value)) return 0;
  let length = utf8(value);
  for (const child of Object.values(value)) {
    if (child !== null && typeof child === 'object') length += unsharedLength(child, shared) - utf8(child);
  }
  return length;
}

type Step = { label: string; mutation: (document: Project) => Project | void; replaces?: boolean };

function randomStep(random: () => number, document: Project, counter: { next: number }): Step {
  const pick = <T,>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const layerIndex = Math.floor(random() * document.layers.length);
  const shapesOf = (project: Project, index: number) => project.layers[index].keys[0].shapes;
  const count = shapesOf(document, layerIndex).length;
  const at = Math.floor(random() * Math.max(1, count));
  const kinds: Step[] = [
    { label: 'Move shape', mutation: (d) => void (count > 0 && (shapesOf(d, layerIndex)[at].x += 1 + Math.floor(random() * 5))) },
    { label: 'Draw rectangle', mutation: (d) => void shapesOf(d, layerIndex).push(rectangle(`r${(counter.next += 1)}`, { x: counter.next })) },
    { label: 'Delete shape', mutation: (d) => void (count > 0 && shapesOf(d, layerIndex).splice(at, 1)) },
    { label: 'Bring to front', mutation: (d) => void (count > 1 && shapesOf(d, layerIndex).push(...shapesOf(d, layerIndex).splice(at, 1))) },
    {
      label: 'Move to layer',
      mutation: (d) => {
        if (count === 0 || d.layers.length < 2) return;
        const [moved] = shapesOf(d, layerIndex).splice(at, 1);
        shapesOf(d, (layerIndex + 1) % d.layers.length).unshift(moved);
      },
    },
    { label: 'Rename layer', mutation: (d) => void (d.layers[layerIndex].name = pick(['Ink', 'Paint', 'Layer é', 'Sky'])) },
    {
      label: 'Add layer',
      mutation: (d) => void d.layers.push({ id: `l${(counter.next += 1)}`, name: 'New', visible: true, locked: false, keys: [{ frame: 0, shapes: [] }] }),
    },
    { label: 'Delete layer', mutation: (d) => void (d.layers.length > 1 && d.layers.splice(layerIndex, 1)) },
    { label: 'Reverse layers', mutation: (d) => void d.layers.reverse() },
    { label: 'Change nothing', mutation: (d) => void (d.name = document.name) },
    {
      label: 'Replace document',
      replaces: true,
      mutation: (d) => {
        const copy = cloneJson(document);
        copy.name = `Copy ${(counter.next += 1)}`;
        return copy;
      },
    },
  ];
  return pick(kinds);
}

function seedDocument(): Project {
  const project = minimalProject();
  project.layers[0].keys[0].shapes = Array.from({ length: 6 }, (_, i) => rectangle(`a${i}`, { x: i, points: [{ x: i, y: 1 }] }));
  project.layers[1].keys[0].shapes = Array.from({ length: 4 }, (_, i) => rectangle(`b${i}`, { y: i }));
  return project;
}

describe('documents sharing their records', () => {
  it('500 random edits, undos and redos give the documents and weights of the whole-text design', () => {
    const random = seededRandom(20261213);
    const store = createEditorStore(seedDocument());
    const reference = new WholeTextHistory(JSON.stringify(store.state.document.value));
    const created = new Map<HistoryEntry, number>();
    const counter = { next: 0 };
    let replaced = 0;
    for (let step = 0; step < 500; step += 1) {
      const roll = random();
      const history = store.state.history.value;
      if (roll < 0.2) {
        undoEdit(store);
        reference.restore(false);
      } else if (roll < 0.3) {
        redoEdit(store);
        reference.restore(true);
      } else {
        const before = store.state.document.value;
        const next = randomStep(random, before, counter);
        applyEdit(store, next.label, next.mutation);
        reference.edit(JSON.stringify(store.state.document.value), next.label);
        if (next.replaces) {
          replaced += 1;
          expect(history.past[history.past.length - 1].bytes).toBe(utf8(before) + 2 * next.label.length);
        }
      }
      for (const entry of [...history.past, ...history.future]) if (!created.has(entry)) created.set(entry, step);

      expect(JSON.stringify(store.state.document.value)).toBe(reference.current);
      const labels = (list: readonly { label: string }[]) => list.map((entry) => entry.label);
      expect([labels(history.past), labels(history.future)]).toEqual([labels(reference.past), labels(reference.future)]);
      expect(history.past.map((entry) => JSON.stringify(entry.read()))).toEqual(reference.past.map((entry) => entry.json));
      expect(history.future.map((entry) => JSON.stringify(entry.read()))).toEqual(reference.future.map((entry) => entry.json));
      // Each entry weighs what neither the current document nor a newer entry holds.
      const entries = [...history.past, ...history.future];
      for (const entry of entries) {
        const shared = new Set<object>();
        objectsOf(store.state.document.value, shared);
        for (const other of entries) if ((created.get(other) as number) > (created.get(entry) as number)) objectsOf(other.read(), shared);
        expect(entry.bytes).toBe(unsharedLength(entry.read(), shared) + 2 * entry.label.length);
      }
    }
    expect(replaced).toBeGreaterThan(5);
  }, 60_000);

  it('an edit, undo and redo never change a document that was shown before', () => {
    const deepFreeze = (value: unknown): void => {
      if (value === null || typeof value !== 'object') return;
      Object.freeze(value);
      Object.values(value).forEach(deepFreeze);
    };
    const start = seedDocument();
    deepFreeze(start);
    const store = createEditorStore(start);
    const text = JSON.stringify(start);
    applyEdit(store, 'Move shape', (document) => void (document.layers[0].keys[0].shapes[2].x = 40));
    applyEdit(store, 'Delete layer', (document) => void document.layers.splice(1, 1));
    const edited = store.state.document.value;
    expect(edited.layers[0].keys[0].shapes[2].x).toBe(40);
    expect(edited.layers[0].keys[0].shapes[3]).toBe(start.layers[0].keys[0].shapes[3]);
    undoEdit(store);
    undoEdit(store);
    expect(store.state.document.value).toBe(start);
    redoEdit(store);
    expect(JSON.stringify(start)).toBe(text);
    expect(store.state.notice.value).toBe('');
  });
});

describe('undo history of a large document', () => {
  const oneShapeEdits = (store: EditorStore, count: number) => {
    for (let i = 0; i < count; i += 1) {
      applyEdit(store, 'Move shape', (document) => void (document.layers[0].keys[i % 100].shapes[(i * 7) % 1000].x += 1));
    }
  };

  it('keeps 100 one-shape edits of a 24 MiB document, every one undoable', () => {
    const store = createEditorStore(generatedDocument(1, 100, 1000));
    const original = store.state.document.value;
    expect(JSON.stringify(original).length).toBeGreaterThan(16 * 1024 * 1024);
    oneShapeEdits(store, 100);
    const history = store.state.history.value;
    expect([history.past.length, history.notice]).toEqual([100, '']);
    let undone = 0;
    while (undoEdit(store)) undone += 1;
    expect(undone).toBe(100);
    expect(store.state.document.value).toBe(original);
    expect(store.state.history.value.notice).toBe('');
  }, 120_000);

  it('weighs an edit that replaces everything by its whole before-image, as the budget always did', () => {
    const store = createEditorStore(generatedDocument(1, 100, 1000));
    oneShapeEdits(store, 3);
    expect(store.state.history.value.past).toHaveLength(3);
    applyEdit(store, 'Replace document', (document) => ({ ...cloneJson(document), name: 'Copy' }));
    expect(store.state.history.value.past).toHaveLength(0);
    expect(store.state.history.value.notice).toBe('An edit was too large to undo.');
    expect(store.state.document.value.name).toBe('Copy');
  }, 120_000);
});
