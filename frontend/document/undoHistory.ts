// Whole-document undo history: before-images kept as JSON text and counted
// as UTF-8 bytes, bounded by bytes (16 MiB by default) and by 100 steps per side.
import { utf8Length } from './timelineRecords';

const nonAscii = /[^\u0000-\u007f]/;

/** UTF-8 length of the JSON text: its length when it is ASCII, as JSON text nearly always is. */
function utf8Bytes(text: string): number {
  return nonAscii.test(text) ? utf8Length(text) : text.length;
}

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
  const json = value instanceof HistorySnapshot ? value.json : (JSON.stringify(value) as string | undefined);
  if (json === undefined) throw new Error('Invalid history snapshot.');
  return json;
}

export class HistoryEntry {
  readonly bytes: number;

  constructor(
    private readonly json: string,
    readonly label = '',
  ) {
    this.bytes = utf8Bytes(json) + 2 * label.length;
  }

  static of(before: unknown, label = ''): HistoryEntry {
    return new HistoryEntry(jsonOf(before), label);
  }

  readJson(): string {
    return this.json;
  }

  read(): unknown {
    return JSON.parse(this.readJson());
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
  prepareRecord(before: unknown, label = ''): () => void {
    const revision = this.revision;
    const entry = HistoryEntry.of(before, label);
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

  record(before: unknown, label = ''): void {
    this.prepareRecord(before, label)();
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
    const json = last.readJson();
    const project = JSON.parse(json) as unknown;
    const entry = HistoryEntry.of(current, last.label);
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
    return { project, json };
  }

  clear(): void {
    this.revision += 1;
    this.past = [];
    this.future = [];
    this.notice = '';
  }
}
