import { describe, expect, it } from 'vitest';
import { createEditorDocument, createProject } from './project';
import {
  isAutosaveDiscarded,
  joinRecoveryRecords,
  markAutosaveDiscarded,
  parseRecoveryRecords,
  readDiscardedAutosaves,
  recoveryEntryText,
  recoveryOfferText,
  sizeText,
  type KeyValueStorage,
} from './recoveryCache';

function memoryStorage(initial: Record<string, string> = {}): KeyValueStorage & { items: Map<string, string> } {
  const items = new Map(Object.entries(initial));
  return { items, getItem: (key) => items.get(key) ?? null, setItem: (key, value) => void items.set(key, value), removeItem: (key) => void items.delete(key) };
}

describe('recovery records', () => {
  const a = createEditorDocument();
  const b = createEditorDocument();
  b.name = 'Second';

  it('stores one dirty document as a single entry and two as an entry with a documents array of one', () => {
    const first = recoveryEntryText(JSON.stringify(a), 'Pond.tvn', '{"m":1}\n');
    expect(joinRecoveryRecords(first, [])).toBe(first);
    const two = joinRecoveryRecords(first, [{ project: b, folder: null, manifest: null }])!;
    expect(Object.keys(JSON.parse(two))).toEqual(['project', 'folder', 'manifest', 'documents']);
    expect(two).not.toMatch(/\s"|: /);
    expect(parseRecoveryRecords(two)).toEqual([{ project: a, folder: 'Pond.tvn', manifest: '{"m":1}\n' }, { project: b, folder: null, manifest: null }]);
    expect(joinRecoveryRecords(null, [{ project: b, folder: null, manifest: null }])).toBe(JSON.stringify({ project: b, folder: null, manifest: null }));
    expect(joinRecoveryRecords(null, [])).toBeNull();
  });

  it.each([
    ['a documents member that is an object', JSON.stringify({ project: a, folder: null, manifest: null, documents: {} }), 'Invalid document recovery list.'],
    ['an entry that is not an object', JSON.stringify({ project: a, folder: null, manifest: null, documents: [3] }), 'Invalid document recovery record.'],
    ['a folder that is a number', JSON.stringify({ project: a, folder: 1, manifest: null }), 'Invalid document recovery location.'],
    ['a document that fails validation', JSON.stringify({ project: { name: 'x' }, folder: null, manifest: null }), 'Invalid project'],
    ['text that is not JSON', '{"project":', 'JSON'],
  ])('refuses %s', (_name, text, message) => {
    expect(() => parseRecoveryRecords(text)).toThrow(message);
  });
});

describe('discarded autosaves', () => {
  it('keeps one revision per folder; a later autosave with a new revision is no longer discarded', () => {
    const storage = memoryStorage();
    markAutosaveDiscarded(storage, 'A.tvn', JSON.stringify({ revision: 'r1' }));
    expect(isAutosaveDiscarded(storage, 'A.tvn', JSON.stringify({ revision: 'r1' }))).toBe(true);
    expect(isAutosaveDiscarded(storage, 'A.tvn', JSON.stringify({ revision: 'r2' }))).toBe(false);
    markAutosaveDiscarded(storage, 'A.tvn', JSON.stringify({ revision: 'r2' }));
    expect(storage.items.get('tavrin-discarded-autosaves-v1')).toBe('[["A.tvn","r2"]]');
    expect(() => markAutosaveDiscarded(storage, 'A.tvn', '{}')).toThrow('Invalid autosave revision.');
  });

  it('treats a stored list that is not JSON, or not an array, as empty and skips malformed pairs', () => {
    expect(readDiscardedAutosaves(memoryStorage({ 'tavrin-discarded-autosaves-v1': 'not json' })).size).toBe(0);
    expect(readDiscardedAutosaves(memoryStorage({ 'tavrin-discarded-autosaves-v1': '{"a":1}' })).size).toBe(0);
    expect([...readDiscardedAutosaves(memoryStorage({ 'tavrin-discarded-autosaves-v1': '[["a","1"],["b"],[1,"2"],["c","3"]]' }))]).toEqual([['a', '1'], ['c', '3']]);
  });
});

describe('the recovery notice', () => {
  it.each([
    { folder: null, text: 'Recovery available: Walk cycle · never saved · 1 layer, 24 frames · ' },
    { folder: 'projects/Walk.tvn/', text: 'Recovery available: Walk cycle · from Walk.tvn · 1 layer, 24 frames · ' },
  ])('names the document, where it was saved, its layers and frames and its size ($folder)', ({ folder, text }) => {
    const project = createProject();
    project.name = 'Walk cycle';
    project.duration = 24;
    expect(recoveryOfferText({ project, folder, manifest: null })).toMatch(new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\d+ bytes$`));
  });

  it.each([
    [512, '512 bytes'],
    [1536, '1.5 KB'],
    [20_480, '20 KB'],
    [5 * 1024 * 1024, '5 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});
