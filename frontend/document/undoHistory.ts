// Whole-document undo history. Each entry keeps its before-image as the
// immutable document itself, which shares every untouched record with its
// neighbour; it is weighed by the UTF-8 JSON bytes of what it alone keeps
// alive. The history is bounded by those bytes (16 MiB by default) and by 100
// steps per side.
import { freezeDocument, jsonText, unsharedBytes, utf8Bytes } from './documentValues';

export const DEFAULT_HISTORY_BYTES = 16_777_216;
export const HISTORY_STEPS = 100;
/** The status bar's hint beside the history notice. */
export const HISTORY_BUDGET_HINT = 'Undo and Redo use a 16 MiB history budget per document.';
const DEFAULT_KEEP_COUNT = 30;

/** A document already serialised, so that its text is not produced twice. */
export class HistorySnapshot {
  constructor(
    readonly json: string,
    readonly snapshot: unknown,
  ) {}

  static of(value: unknown): HistorySnapshot {
    return value instanceof HistorySnapshot ? value : new HistorySnapshot(jsonOf(value), value);
  }
}

function jsonOf(value: unknown): string {
  const json = value instanceof HistorySnapshot ? value.json : jsonText(value);
  if (json === undefined) throw new Error('Invalid history snapshot.');
  return json;
}

function wholeText(value: unknown): string {
  const json = JSON.stringify(value) as string | undefined;
  if (json === undefined) throw new Error('Invalid history snapshot.');
  return json;
}

export class HistoryEntry {
  private constructor(
    private readonly value: unknown,
    private readonly json: string | undefined,
    readonly label: string,
    /** UTF-8 JSON bytes of what this entry alone keeps alive, plus two per label code unit. */
    readonly bytes: number,
  ) {}

  /**
   * An entry for the before-image of a step. `neighbour` is the document the
   * step leads to, which becomes current as the entry is made; the entry is
   * weighed by the parts of its image that the neighbour does not share (all
   * of it without a neighbour). Newer entries and the current document all
   * descend from the neighbour, so nothing else can share what it does not.
   */
  static of(before: unknown, label = '', neighbour?: unknown): HistoryEntry {
    const snapshot = before instanceof HistorySnapshot ? before : undefined;
    const value = snapshot ? snapshot.snapshot : before;
    if (value === undefined && !snapshot) throw new Error('Invalid history snapshot.');
    freezeDocument(value);
    const kept = neighbour === undefined ? utf8Bytes(snapshot ? snapshot.json : wholeText(value)) : unsharedBytes(value, neighbour);
    return new HistoryEntry(value, snapshot?.json, label, kept + 2 * label.length);
  }

  readJson(): string {
    return this.json ?? jsonOf(this.value);
  }

  /** The before-image itself: frozen, and shared with the documents around it. */
  read(): unknown {
    return this.value;
  }
}

/** The newest entries that fit the budget and the count, oldest first. Stops at the first that does not fit. */
export function keepNewest<T extends { bytes: number }>(list: readonly T[], budget: number, count = DEFAULT_KEEP_COUNT): T[] {
  const kept: T[] = [];
  let left = budget;
  for (let i = list.length - 1; i >= 0; i -= 1) {
    const entry = list[i];
    if (kept.length >= count || entry.bytes > left) break;
    kept.push(entry);
    left -= entry.bytes;
  }
  return kept.reverse();
}

function totalBytes(list: readonly { bytes: number }[]): number {
  return list.reduce((sum, entry) => sum + entry.bytes, 0);
}

export class UndoHistory {
  revision = 0;
  past: HistoryEntry[] = [];
  future: HistoryEntry[] = [];
  notice = '';
  readonly byteLimit: number;

  constructor(byteLimit = DEFAULT_HISTORY_BYTES) {
    if (!Number.isSafeInteger(byteLimit) || byteLimit < 1) throw new Error('Invalid Undo history byte budget.');
    this.byteLimit = byteLimit;
  }

  get undoLabel(): string | undefined {
    return this.past[this.past.length - 1]?.label;
  }

  get redoLabel(): string | undefined {
    return this.future[this.future.length - 1]?.label;
  }

  get retainedBytes(): number {
    return totalBytes(this.past) + totalBytes(this.future);
  }

  get retentionNotice(): string {
    return this.notice;
  }

  /** Builds the entry and the trimmed past now; the answered step makes the change later. */
  prepareRecord(before: unknown, label = '', after?: unknown): () => void {
    const revision = this.revision;
    const entry = HistoryEntry.of(before, label, after);
    if (this.revision !== revision) throw new Error('History changed while preparing its before-image.');
    const past = keepNewest([...this.past, entry], this.byteLimit, HISTORY_STEPS);
    let notice = this.notice;
    if (entry.bytes > this.byteLimit) notice = 'An edit was too large to undo.';
    else if (totalBytes(this.past) + entry.bytes > this.byteLimit) notice = 'Older Undo history was trimmed.';
    let used = false;
    return () => {
      if (used || this.revision !== revision) throw new Error('Prepared history is stale.');
      used = true;
      this.revision += 1;
      this.past = past;
      this.future = [];
      this.notice = notice;
    };
  }

  /** Records the before-image of an edit; `after` is the document it led to, when known. */
  record(before: unknown, label = '', after?: unknown): void {
    this.prepareRecord(before, label, after)();
  }

  undo(current: unknown): unknown {
    return this.restore(current, false)?.project;
  }

  redo(current: unknown): unknown {
    return this.restore(current, true)?.project;
  }

  /** Swaps the current document with the newest image of one side. */
  restore(current: unknown, redo: boolean): { project: unknown; json: string } | undefined {
    const revision = this.revision;
    const source = redo ? this.future : this.past;
    const destination = redo ? this.past : this.future;
    const last = source[source.length - 1];
    if (!last) return undefined;
    const project = last.read();
    const entry = HistoryEntry.of(current, last.label, project);
    const nextDestination = keepNewest([...destination, entry], this.byteLimit, HISTORY_STEPS);
    const nextSource = keepNewest(source.slice(0, -1), this.byteLimit - totalBytes(nextDestination), HISTORY_STEPS);
    if (this.revision !== revision) throw new Error('History changed while preparing this step.');
    const before = this.past.length + this.future.length;
    this.revision += 1;
    if (redo) {
      this.future = nextSource;
      this.past = nextDestination;
    } else {
      this.past = nextSource;
      this.future = nextDestination;
    }
    if (entry.bytes > this.byteLimit) {
      this.notice = redo ? 'This step is too large to undo again.' : 'This step is too large to redo.';
    } else if (this.past.length + this.future.length < before) {
      this.notice = 'Older Undo or Redo history was trimmed.';
    }
    return {
      project,
      get json() {
        return last.readJson();
      },
    };
  }

  clear(): void {
    this.revision += 1;
    this.past = [];
    this.future = [];
    this.notice = '';
  }
}
