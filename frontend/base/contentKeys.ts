// Content keys: the content stamp of a value as one object that is compared
// by identity. Every list and record gets the key of its own leaf values and
// of the keys of the lists and records inside it, and keys are interned, so
// two values have the same key exactly when their content stamps are equal.
// Registered snapshots remember their keys: keying a document that shares
// most of its records with an earlier one reads only the records that are
// new, and comparing two keys costs one identity test however large the
// documents are.
import { isRegisteredSnapshot, stampLeaf, stampPolicy, walkData, type DataFold } from './plainData';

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

const keyFold: DataFold<Part> = {
  leaf: stampLeaf,
  list: (items) => intern(`a[${items.map(written).join(',')}]`, keysIn(items)),
  record: (names, values) => intern(`o{${names.map((name, index) => `${JSON.stringify(name)}:${written(values[index])}`).join(',')}}`, keysIn(values)),
  remembered: (object) => remembered.get(object),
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
