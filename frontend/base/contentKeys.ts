// Content keys: the content stamp of a value as one object that is compared
// by identity. Every list and record gets the key of its own leaf values and
// of the keys of the lists and records inside it, and keys are interned, so
// two values have the same key exactly when their content stamps are equal.
// A list or record whose description is short (a shape, a point) is not
// interned on its own: its description is written into that of whatever
// holds it, so that a frame of new shapes interns its lists, not every shape.
// Registered snapshots remember their keys: keying a document that shares
// most of its records with an earlier one reads only the records that are
// new, and comparing two keys costs one identity test however large the
// documents are. A long list is keyed by the keys of its runs of items, so
// that a list made from a keyed one with a few items replaced (see
// `freezeSnapshotList`) is keyed by reading the runs that changed.
import { isRegisteredSnapshot, nameText, sameContent, snapshotListChanges, stampLeaf, stampPolicy, walkData, type DataFold } from './plainData';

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
const remembered = new WeakMap<object, Part>();

/** Descriptions up to this length are written into the description of what holds them instead of being interned. */
const INLINE = 512;

/**
 * A short list or record: its description, and the interned keys inside it,
 * held so that the ids its description names stay taken while it lives. It
 * is interned (under the same description) only when it is keyed itself.
 */
class Inline {
  key: ContentKey | undefined;
  constructor(
    readonly text: string,
    readonly parts: readonly ContentKey[],
  ) {}
}

type Part = string | Inline | ContentKey;

/**
 * A leaf is written as its stamp (a JSON list), a short list or record as its
 * description (starting `a[` or `o{`), any other by its key's id (`#`): the
 * three never read alike, and whether a list or record is written out depends
 * on its description alone, which is the same for equal content while the
 * keys inside it live.
 */
const written = (part: Part) => (typeof part === 'string' ? part : part instanceof Inline ? part.text : `#${part.id}`);

/** The interned keys inside the parts, those written out included. */
function keysIn(parts: readonly Part[]): ContentKey[] {
  let keys: ContentKey[] | undefined;
  for (const part of parts) {
    if (typeof part === 'string') continue;
    keys ??= [];
    if (part instanceof Inline) for (const key of part.parts) keys.push(key);
    else keys.push(part);
  }
  return keys ?? NO_KEYS;
}
const NO_KEYS: ContentKey[] = Object.freeze([]) as unknown as ContentKey[];

/** A list or record by its description: written out when short, else interned. */
const composite = (text: string, parts: readonly Part[]): Inline | ContentKey => (text.length <= INLINE ? new Inline(text, keysIn(parts)) : intern(text, keysIn(parts)));

/** The interned key of a part. */
function keyOf(part: Part): ContentKey {
  if (typeof part === 'string') return intern(`l${part}`, []);
  if (part instanceof Inline) return (part.key ??= intern(part.text, part.parts as ContentKey[]));
  return part;
}

/** Items per run of a long list. */
const RUN = 256;

const listText = (items: readonly Part[]) => `a[${items.map(written).join(',')}]`;
/** A run of a long list is always interned: the long list's key is made of its runs' keys. */
const runKey = (items: readonly Part[]) => intern(listText(items), keysIn(items));

/**
 * A list of up to RUN items is keyed by its items; a longer one by its length
 * and the keys of its runs of RUN items (the last one may be shorter), each
 * keyed as a list of those items. The length and the fixed run boundaries make
 * two long lists share a key exactly when their items do.
 */
function listKey(items: readonly Part[]): Part {
  if (items.length <= RUN) return composite(listText(items), items);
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
function derivedListKey(list: object): Part | undefined {
  const change = snapshotListChanges(list);
  if (!change || change.base.length <= RUN) return undefined;
  const before = remembered.get(change.base);
  // A long list's key is always interned, made of its runs' keys.
  if (!before || typeof before === 'string' || before instanceof Inline) return undefined;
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
  record: (names, values) => composite(`o{${names.map((name, index) => `${nameText(name)}:${written(values[index])}`).join(',')}}`, values),
  remembered: (object) => remembered.get(object) ?? derivedListKey(object),
  folded(object, part) {
    if (isRegisteredSnapshot(object)) remembered.set(object, part);
  },
};

/**
 * The content key of a value: the same object for two values exactly when
 * their `contentStamp`s are equal, refused with the same sentences.
 */
export function contentKey(value: unknown): ContentKey {
  return keyOf(walkData(value, stampPolicy, keyFold));
}

/**
 * What a later `matchesContent` compares a value with: a registered snapshot
 * itself (frozen, its content cannot change, and a copy that shares its
 * records is compared down to those without keying them), any other value
 * its content key, taken now.
 */
export type ContentWitness = { readonly snapshot: object } | { readonly key: ContentKey };

export function contentWitness(value: unknown): ContentWitness {
  return typeof value === 'object' && value !== null && isRegisteredSnapshot(value) ? { snapshot: value } : { key: contentKey(value) };
}

/** Whether the value's content stamp equals that of the value the witness was taken of, refused with the stamp's sentences. */
export function matchesContent(value: unknown, witness: ContentWitness): boolean {
  return 'snapshot' in witness ? sameContent(value, witness.snapshot) : contentKey(value) === witness.key;
}
