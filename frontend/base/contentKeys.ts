// Content keys: the content stamp of a value as one object that is compared
// by identity. Every list and record gets the key of its own leaf values and
// of the keys of the lists and records inside it, and keys are interned, so
// two values have the same key exactly when their content stamps are equal.
// Registered snapshots remember their keys: keying a document that shares
// most of its records with an earlier one reads only the records that are
// new, and comparing two keys costs one identity test however large the
// documents are. A long list is keyed by the keys of its runs of items, so
// that a list made from a keyed one with a few items replaced (see
// `freezeSnapshotList`) is keyed by reading the runs that changed.
import { isRegisteredSnapshot, nameText, snapshotListChanges, stampLeaf, stampPolicy, walkData, type DataFold } from './plainData';

/** An interned key; equal content gives the same object. */
export interface ContentKey {
  readonly id: number;
  /** The keys this one is made of, held so that their ids stay taken while it lives. */
  readonly parts: readonly ContentKey[];
}

/** Keys by the text that describes them: kind, leaf stamps, field names and the ids of the keys inside. */
const interned = new Map<string, WeakRef<ContentKey>>();
const forget = new FinalizationRegistry<string>((text) => {
  if (interned.get(text)?.deref() === undefined) interned.delete(text);
});
let nextId = 1;

function intern(text: string, parts: ContentKey[]): ContentKey {
  const known = interned.get(text)?.deref();
  if (known) return known;
  const key: ContentKey = Object.freeze({ id: nextId, parts: Object.freeze(parts) });
  nextId += 1;
  interned.set(text, new WeakRef(key));
  forget.register(key, text);
  return key;
}

/** Remembered keys of registered snapshots. */
const remembered = new WeakMap<object, ContentKey>();

type Part = string | ContentKey;

/** A leaf is written as its stamp (a JSON list), a list or record by its key's id: the two never read alike. */
const written = (part: Part) => (typeof part === 'string' ? part : `#${part.id}`);
const keysIn = (parts: readonly Part[]) => parts.filter((part): part is ContentKey => typeof part !== 'string');

/** Items per run of a long list. */
const RUN = 256;

const runKey = (items: readonly Part[]) => intern(`a[${items.map(written).join(',')}]`, keysIn(items));

/**
 * A list of up to RUN items is keyed by its items; a longer one by its length
 * and the keys of its runs of RUN items (the last one may be shorter), each
 * keyed as a list of those items. The length and the fixed run boundaries make
 * two long lists share a key exactly when their items do.
 */
function listKey(items: readonly Part[]): ContentKey {
  if (items.length <= RUN) return runKey(items);
  const runs: ContentKey[] = [];
  for (let start = 0; start < items.length; start += RUN) runs.push(runKey(items.slice(start, start + RUN)));
  return longListKey(items.length, runs);
}

const longListKey = (length: number, runs: ContentKey[]) => intern(`A${length}[${runs.map(written).join(',')}]`, runs);

/**
 * The key of a long registered list made from a keyed list of the same
 * length: that list's runs, with the runs that hold a changed item keyed
 * again. Nothing when the earlier list is short or was never keyed.
 */
function derivedListKey(list: object): ContentKey | undefined {
  const change = snapshotListChanges(list);
  if (!change || change.base.length <= RUN) return undefined;
  const before = remembered.get(change.base);
  if (!before) return undefined;
  const items = list as readonly unknown[];
  const runs = [...before.parts];
  let last = -1;
  for (const index of change.changed) {
    const run = Math.floor(index / RUN);
    if (run === last) continue;
    last = run;
    const parts: Part[] = [];
    for (let at = run * RUN; at < Math.min(items.length, (run + 1) * RUN); at += 1) parts.push(walkData(items[at], stampPolicy, keyFold));
    runs[run] = runKey(parts);
  }
  const key = longListKey(items.length, runs);
  remembered.set(list, key);
  return key;
}

const keyFold: DataFold<Part> = {
  leaf: stampLeaf,
  list: listKey,
  record: (names, values) => intern(`o{${names.map((name, index) => `${nameText(name)}:${written(values[index])}`).join(',')}}`, keysIn(values)),
  remembered: (object) => remembered.get(object) ?? derivedListKey(object),
  folded(object, part) {
    if (isRegisteredSnapshot(object)) remembered.set(object, part as ContentKey);
  },
};

/**
 * The content key of a value: the same object for two values exactly when
 * their `contentStamp`s are equal, refused with the same sentences.
 */
export function contentKey(value: unknown): ContentKey {
  const part = walkData(value, stampPolicy, keyFold);
  return typeof part === 'string' ? intern(`l${part}`, []) : part;
}
