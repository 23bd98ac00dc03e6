// Documents as immutable values. An edit runs its mutation on a draft and
// answers a new document that shares every untouched record with the old one.
// The JSON text of each shape-level record is remembered per object, so an
// unchanged shape is not written again; comparisons and the undo history's
// weights walk only the records that differ.
import { current, freeze, isDraft, produce } from 'immer';
import { adoptFrozenSnapshot, isRegisteredSnapshot } from '../base/plainData';
import { utf8Length } from './timelineRecords';

const nonAscii = /[^\u0000-\u007f]/;

/** UTF-8 length of a text: its length when it is ASCII, as JSON text nearly always is. */
export function utf8Bytes(text: string): number {
  return nonAscii.test(text) ? utf8Length(text) : text.length;
}

/** Deep-freezes a document (already frozen records are skipped) and answers it. */
export function freezeDocument<T>(value: T): T {
  return freeze(value, true);
}

/**
 * A copy of validated document data that nobody else can change: records
 * already frozen (parts of the editor's documents, deeply frozen and never
 * changed) are shared, the rest is copied as JSON copies it. A prepared
 * candidate that rewrote one symbol of a large document so keeps sharing
 * everything else with the document it came from.
 */
export function detachedCopy<T>(value: T): T {
  const copy = (node: unknown): unknown => {
    if (typeof node !== 'object' || node === null) return typeof node === 'number' && !Number.isFinite(node) ? null : node;
    if (Object.isFrozen(node)) return node;
    if (Array.isArray(node)) return node.map((item) => (item === undefined || typeof item === 'function' ? null : copy(item)));
    const record: Record<string, unknown> = {};
    for (const key of Object.keys(node)) {
      const item: unknown = (node as Record<string, unknown>)[key];
      if (item !== undefined && typeof item !== 'function') record[key] = copy(item);
    }
    return record;
  };
  return copy(value) as T;
}

/**
 * Runs a mutation on a draft of a frozen value and answers the new value: the
 * same object when nothing changed, otherwise a frozen value sharing every
 * record the mutation did not touch. A mutation may also answer a replacement.
 */
export function produceValue<T>(base: T, mutation: (draft: T) => T | void): T {
  const result = produce(base, (draft: T) => {
    const replacement = mutation(draft);
    return replacement === undefined || replacement === draft ? undefined : replacement;
  }) as T;
  // Produced inside another producer's recipe, the value comes back unfrozen; frozen here, the outer
  // producer takes it over without walking it for drafts. One that holds the outer producer's drafts
  // stays open for that producer to finish.
  return result !== base && !isDraft(base) && !holdsDraft(result) ? freeze(result, true) : result;
}

/** Whether a value holds a draft in its records that are not frozen (a frozen record holds none). */
function holdsDraft(value: unknown): boolean {
  if (value === null || typeof value !== 'object') return false;
  if (isDraft(value)) return true;
  if (Object.isFrozen(value)) return false;
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i += 1) if (holdsDraft(value[i])) return true;
    return false;
  }
  for (const key in value) if (holdsDraft((value as Record<string, unknown>)[key])) return true;
  return false;
}

/**
 * A draft's present value as plain records, for reading through a long list
 * without drafting each item it passes: the value the draft was made from
 * while nothing in it changed. Values that are not drafts answer themselves.
 */
export function draftView<T>(value: T): T {
  return isDraft(value) ? (current(value as object) as T) : value;
}

type Node = object;

function isNode(value: unknown): value is Node {
  return value !== null && typeof value === 'object' && typeof (value as { toJSON?: unknown }).toJSON !== 'function';
}

/** Values that JSON text leaves out of records (and writes as null in arrays). */
function isOmitted(value: unknown): boolean {
  return value === undefined || typeof value === 'function' || typeof value === 'symbol';
}

function primitiveText(value: unknown, inArray: boolean): string | undefined {
  if (isOmitted(value)) return inArray ? 'null' : undefined;
  return JSON.stringify(value) as string;
}

function hasRecords(node: Node): boolean {
  if (Array.isArray(node)) {
    for (let i = 0; i < node.length; i += 1) if (isNode(node[i])) return true;
    return false;
  }
  for (const key in node) if (isNode((node as Record<string, unknown>)[key])) return true;
  return false;
}

/** UTF-8 JSON bytes of field names, which repeat in every record of a kind. */
const keyBytes = new Map<string, number>();

function fieldBytes(key: string): number {
  let bytes = keyBytes.get(key);
  if (bytes === undefined) {
    bytes = utf8Bytes(JSON.stringify(key));
    if (keyBytes.size < 4096) keyBytes.set(key, bytes);
  }
  return bytes;
}

function valueBytes(value: unknown, inArray: boolean): number {
  if (typeof value === 'number') return Number.isFinite(value) ? String(value).length : 4;
  if (typeof value === 'boolean') return value ? 4 : 5;
  if (value === null) return 4;
  if (typeof value === 'string') return utf8Bytes(JSON.stringify(value));
  return inArray ? 4 : 0;
}

/** The JSON bytes of a record's own syntax and plain values, leaving out the records below it. */
function ownBytes(node: Node): number {
  if (!hasRecords(node)) return utf8Bytes(JSON.stringify(node));
  if (Array.isArray(node)) {
    let bytes = 2 + Math.max(0, node.length - 1);
    for (let i = 0; i < node.length; i += 1) {
      const value: unknown = node[i];
      if (!isNode(value)) bytes += valueBytes(value, true);
    }
    return bytes;
  }
  let bytes = 2;
  let fields = 0;
  for (const key of Object.keys(node)) {
    const value: unknown = (node as Record<string, unknown>)[key];
    if (isOmitted(value)) continue;
    fields += 1;
    bytes += fieldBytes(key) + 1;
    if (!isNode(value)) bytes += valueBytes(value, false);
  }
  return bytes + Math.max(0, fields - 1);
}

/** Calls `each` with every record directly below a record and its key (its index in an array). */
function forChildren(node: Node, each: (child: Node, key: string | number) => void): void {
  if (Array.isArray(node)) {
    for (let i = 0; i < node.length; i += 1) {
      const value: unknown = node[i];
      if (isNode(value)) each(value, i);
    }
    return;
  }
  for (const key of Object.keys(node)) {
    const value: unknown = (node as Record<string, unknown>)[key];
    if (isNode(value)) each(value, key);
  }
}

function childAt(node: Node, key: string | number): unknown {
  if (Array.isArray(node)) return typeof key === 'number' ? node[key] : undefined;
  return typeof key === 'string' && Object.prototype.hasOwnProperty.call(node, key) ? (node as Record<string, unknown>)[key] : undefined;
}

const sameKind = (a: Node, b: Node) => Array.isArray(a) === Array.isArray(b);

/** The records directly below a record, as a set. */
function childSet(node: Node): Set<Node> {
  const set = new Set<Node>();
  forChildren(node, (child) => set.add(child));
  return set;
}

/**
 * The UTF-8 JSON length of the parts of `before` that `after` does not share:
 * the whole text of `before` minus every subtree that `after` holds as the
 * same object. Walks only where the two differ, so a one-shape change in a
 * large document costs the path to that shape.
 */
export function unsharedBytes(before: unknown, after: unknown): number {
  if (before === after) return 0;
  if (!isNode(before)) {
    const text = JSON.stringify(before) as string | undefined;
    return text === undefined ? 0 : utf8Bytes(text);
  }
  /** Records of `after` found below the records that changed. */
  const held = new Set<Node>();
  const removed: Node[] = [];
  const added: Node[] = [];
  let bytes = 0;
  const visit = (old: Node, next: Node) => {
    if (!hasRecords(old)) {
      // Nothing below it to share: the record's whole text counts.
      bytes += utf8Bytes(JSON.stringify(old));
      forChildren(next, (child) => {
        held.add(child);
        added.push(child);
      });
      return;
    }
    bytes += ownBytes(old);
    if (Array.isArray(old) && Array.isArray(next) && sparseChange(old, next)) return;
    const oldSet = childSet(old);
    const nextSet = childSet(next);
    for (const child of nextSet) held.add(child);
    const paired = new Set<Node>();
    forChildren(old, (child, key) => {
      if (nextSet.has(child)) return;
      const counterpart = childAt(next, key);
      if (isNode(counterpart) && !oldSet.has(counterpart) && sameKind(child, counterpart) && !paired.has(counterpart)) {
        paired.add(counterpart);
        visit(child, counterpart);
      } else removed.push(child);
    });
    for (const child of nextSet) if (!oldSet.has(child) && !paired.has(child)) added.push(child);
  };
  /**
   * Two lists that differ at a few places (one shape edited in a key of a
   * thousand) or by a few entries inserted or removed in one stretch (a key
   * added to a layer): only those places are compared, an entry with the one
   * at its index in the other list as the general walk pairs them. Answers
   * false to leave a list with many changes to the general walk.
   */
  const sparseChange = (old: unknown[], next: unknown[]): boolean => {
    const oldPlaces: number[] = [];
    const nextPlaces: number[] = [];
    // Lists of one length pair entries at any few places; otherwise the stretch between a shared head and tail.
    let tail = 0;
    if (old.length === next.length) {
      for (let i = 0; i < old.length; i += 1) {
        if (old[i] === next[i]) continue;
        oldPlaces.push(i);
        nextPlaces.push(i);
        if (oldPlaces.length > 16) return false;
      }
    } else {
      const shorter = Math.min(old.length, next.length);
      let head = 0;
      while (head < shorter && old[head] === next[head]) head += 1;
      while (tail < shorter - head && old[old.length - 1 - tail] === next[next.length - 1 - tail]) tail += 1;
      if (Math.max(old.length, next.length) - tail - head > 16) return false;
      for (let i = head; i < old.length - tail; i += 1) oldPlaces.push(i);
      for (let i = head; i < next.length - tail; i += 1) nextPlaces.push(i);
    }
    const oldChanged = new Set<unknown>(oldPlaces.map((i) => old[i]));
    const nextChanged = new Set<unknown>(nextPlaces.map((i) => next[i]));
    const paired = new Set<unknown>();
    for (const i of nextPlaces) if (isNode(next[i])) held.add(next[i] as Node);
    for (const i of oldPlaces) {
      const child = old[i];
      if (!isNode(child) || nextChanged.has(child)) continue;
      const counterpart = i < next.length - tail ? next[i] : undefined;
      if (isNode(counterpart) && !oldChanged.has(counterpart) && !paired.has(counterpart) && sameKind(child, counterpart)) {
        paired.add(counterpart);
        visit(child, counterpart);
      } else removed.push(child);
    }
    for (const i of nextPlaces) {
      const counterpart = next[i];
      if (isNode(counterpart) && !paired.has(counterpart) && !oldChanged.has(counterpart)) added.push(counterpart);
    }
    return true;
  };
  if (isNode(after) && sameKind(before, after)) visit(before, after);
  else removed.push(before);
  // New records may carry records of `before` that moved (a shape into another layer).
  const collect = (node: Node) =>
    forChildren(node, (child) => {
      if (held.has(child)) return;
      held.add(child);
      collect(child);
    });
  for (const node of added) collect(node);
  const charge = (node: Node) => {
    if (held.has(node)) return;
    bytes += ownBytes(node);
    forChildren(node, charge);
  };
  for (const node of removed) charge(node);
  return bytes;
}

/** True when the two values have the same JSON text; shared records are not compared. */
export function sameJsonText(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (!isNode(a) || !isNode(b)) {
    if (isNode(a) || isNode(b)) return JSON.stringify(a) === JSON.stringify(b);
    return primitiveText(a, false) === primitiveText(b, false);
  }
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    if (a.length !== other.length) return false;
    for (let i = 0; i < a.length; i += 1) {
      const x: unknown = a[i];
      const y: unknown = other[i];
      if (x === y) continue;
      if (isNode(x) || isNode(y)) {
        if (!sameJsonText(x, y)) return false;
      } else if (primitiveText(x, true) !== primitiveText(y, true)) return false;
    }
    return true;
  }
  const fields = (node: Node) => Object.keys(node).filter((key) => !isOmitted((node as Record<string, unknown>)[key]));
  const keysA = fields(a);
  const keysB = fields(b);
  if (keysA.length !== keysB.length) return false;
  for (let i = 0; i < keysA.length; i += 1) {
    if (keysA[i] !== keysB[i]) return false;
    if (!sameJsonText((a as Record<string, unknown>)[keysA[i]], (b as Record<string, unknown>)[keysB[i]])) return false;
  }
  return true;
}

/**
 * Texts of frozen records at this depth, remembered per object; a record
 * there is written whole, with everything below it. The shapes of an
 * ordinary layer key sit at this depth, so each shape's text is written once
 * and reused by every document that shares the shape. The records above are
 * assembled again for each text: remembering theirs would keep, for every
 * version of the document that the undo history holds, a chain of pieces as
 * long as the lists below them (a thousand shapes of a key).
 */
const TEXT_DEPTH = 6;
const texts = new WeakMap<Node, string>();

function recordText(node: Node, depth: number): string {
  if (depth < TEXT_DEPTH || !Object.isFrozen(node)) return depth < TEXT_DEPTH ? assembleText(node, depth) : JSON.stringify(node);
  const known = texts.get(node);
  if (known !== undefined) return known;
  const text = JSON.stringify(node);
  texts.set(node, text);
  return text;
}

/** A record's text from the texts of the records below it. */
function assembleText(node: Node, depth: number): string {
  let text: string;
  if (Array.isArray(node)) {
    text = '[';
    for (let i = 0; i < node.length; i += 1) {
      const value: unknown = node[i];
      if (i > 0) text += ',';
      text += isNode(value) ? recordText(value, depth + 1) : (primitiveText(value, true) as string);
    }
    return `${text}]`;
  }
  text = '{';
  let first = true;
  for (const key of Object.keys(node)) {
    const value: unknown = (node as Record<string, unknown>)[key];
    if (isOmitted(value)) continue;
    text += `${first ? '' : ','}${JSON.stringify(key)}:`;
    text += isNode(value) ? recordText(value, depth + 1) : (primitiveText(value, false) as string);
    first = false;
  }
  return `${text}}`;
}

/**
 * The JSON text of a value, equal to `JSON.stringify`, assembled from the
 * remembered texts of its frozen records.
 */
export function jsonText(value: unknown): string | undefined {
  if (!isNode(value) || !Object.isFrozen(value)) return JSON.stringify(value) as string | undefined;
  return assembleText(value, 0);
}

/** Whether nothing inside the value can change any more: it is, or now becomes, a registered immutable snapshot. */
function immutable(value: unknown): boolean {
  if (isRegisteredSnapshot(value)) return true;
  try {
    return adoptFrozenSnapshot(value);
  } catch {
    return false;
  }
}

/**
 * Whether a document read now still has `text`, the JSON text of the document
 * read before: the same deeply frozen record always has it, so its text is not
 * written again; anything else is compared by its text.
 */
export function keepsJsonText(now: unknown, before: unknown, text: string | undefined): boolean {
  if (now === before && immutable(now)) return true;
  return jsonText(now) === text;
}
