// Undo history: one history of steps of any kind, used by the document and by
// every local editor, and the whole-document history on it. Each document
// entry keeps its before-image as the immutable document itself, which shares
// every untouched record with its neighbour; it is weighed by the UTF-8 JSON
// bytes of what it alone keeps alive. The document's history is bounded by
// those bytes (16 MiB by default) and by 100 steps per side.
import { signal } from '@preact/signals';
import { freezeDocument, jsonText, unsharedBytes, utf8Bytes } from './documentValues';

export const DEFAULT_HISTORY_BYTES = 16_777_216;
export const HISTORY_STEPS = 100;
/** The steps per side of a local editor's history (a symbol's workspace, timeline or artwork). */
export const LOCAL_HISTORY_STEPS = 30;
/** The status bar's hint beside the history notice. */
export const HISTORY_BUDGET_HINT = 'Undo and Redo use a 16 MiB history budget per document.';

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
export function keepNewest<T extends { bytes: number }>(list: readonly T[], budget: number, count = LOCAL_HISTORY_STEPS): T[] {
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

/** A step of a history: anything weighed in bytes. */
export interface HistoryStep {
  bytes: number;
}

/** A prepared swap of the current state with the newest step of one side; `apply` makes it. */
export interface PreparedRestore<Step> {
  step: Step;
  apply(): void;
}

/**
 * An undo and redo history of steps of any kind, bounded by a byte budget and
 * by a number of steps per side. Recording keeps the newest steps that fit and
 * empties the redo side; restoring swaps the current state (made into a step by
 * the caller) with the newest step of one side, trimming both sides to the
 * budget. Every change raises `revision`, so that prepared changes go stale,
 * and leaves a notice when steps were dropped. Reading the sides in a computed
 * or an effect follows their changes.
 */
export class History<Step extends HistoryStep> {
  revision = 0;
  notice = '';
  readonly byteLimit: number;
  private readonly sides = signal<{ past: Step[]; future: Step[] }>({ past: [], future: [] });

  constructor(
    byteLimit = DEFAULT_HISTORY_BYTES,
    readonly stepLimit = HISTORY_STEPS,
  ) {
    if (!Number.isSafeInteger(byteLimit) || byteLimit < 1) throw new Error('Invalid Undo history byte budget.');
    this.byteLimit = byteLimit;
  }

  /** The steps Undo goes back through, oldest first. */
  get past(): Step[] {
    return this.sides.value.past;
  }

  /** The steps Redo goes forward through, oldest first. */
  get future(): Step[] {
    return this.sides.value.future;
  }

  get retainedBytes(): number {
    return totalBytes(this.past) + totalBytes(this.future);
  }

  get retentionNotice(): string {
    return this.notice;
  }

  /** Trims the past with the new step now; the answered call records it later, unless the history changed meanwhile. */
  preparePush(step: Step): () => void {
    const revision = this.revision;
    const { past: before } = this.sides.peek();
    const past = keepNewest([...before, step], this.byteLimit, this.stepLimit);
    let notice = this.notice;
    if (step.bytes > this.byteLimit) notice = 'An edit was too large to undo.';
    else if (totalBytes(before) + step.bytes > this.byteLimit) notice = 'Older Undo history was trimmed.';
    let used = false;
    return () => {
      if (used || this.revision !== revision) throw new Error('Prepared history is stale.');
      used = true;
      this.revision += 1;
      this.sides.value = { past, future: [] };
      this.notice = notice;
    };
  }

  /** Records one step and empties the redo side. */
  push(step: Step): void {
    this.preparePush(step)();
  }

  /** The step Undo (or Redo) would restore, if any. */
  newest(redo: boolean): Step | undefined {
    const { past, future } = this.sides.peek();
    return (redo ? future : past).at(-1);
  }

  /**
   * Prepares restoring the newest step of one side; `current` makes the step
   * that keeps the current state on the other side. Nothing without a step.
   */
  prepareRestore(redo: boolean, current: (newest: Step) => Step): PreparedRestore<Step> | undefined {
    const revision = this.revision;
    const sides = this.sides.peek();
    const source = redo ? sides.future : sides.past;
    const destination = redo ? sides.past : sides.future;
    const step = source.at(-1);
    if (step === undefined) return undefined;
    const kept = current(step);
    const nextDestination = keepNewest([...destination, kept], this.byteLimit, this.stepLimit);
    const nextSource = keepNewest(source.slice(0, -1), this.byteLimit - totalBytes(nextDestination), this.stepLimit);
    if (this.revision !== revision) throw new Error('History changed while preparing this step.');
    let used = false;
    return {
      step,
      apply: () => {
        if (used || this.revision !== revision) throw new Error('Prepared history is stale.');
        used = true;
        const before = sides.past.length + sides.future.length;
        this.revision += 1;
        this.sides.value = redo ? { past: nextDestination, future: nextSource } : { past: nextSource, future: nextDestination };
        if (kept.bytes > this.byteLimit) {
          this.notice = redo ? 'This step is too large to undo again.' : 'This step is too large to redo.';
        } else if (nextSource.length + nextDestination.length < before) {
          this.notice = 'Older Undo or Redo history was trimmed.';
        }
      },
    };
  }

  /** Restores the newest step of one side at once; answers it, or nothing without one. */
  restoreStep(redo: boolean, current: (newest: Step) => Step): Step | undefined {
    const prepared = this.prepareRestore(redo, current);
    prepared?.apply();
    return prepared?.step;
  }

  clear(): void {
    this.revision += 1;
    this.sides.value = { past: [], future: [] };
    this.notice = '';
  }
}

/** The document's history: labelled before-images of whole documents. */
export class UndoHistory extends History<HistoryEntry> {
  get undoLabel(): string | undefined {
    return this.past.at(-1)?.label;
  }

  get redoLabel(): string | undefined {
    return this.future.at(-1)?.label;
  }

  /** Builds the entry and the trimmed past now; the answered step makes the change later. */
  prepareRecord(before: unknown, label = '', after?: unknown): () => void {
    const revision = this.revision;
    const entry = HistoryEntry.of(before, label, after);
    if (this.revision !== revision) throw new Error('History changed while preparing its before-image.');
    return this.preparePush(entry);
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
    const last = this.restoreStep(redo, (newest) => HistoryEntry.of(current, newest.label, newest.read()));
    if (last === undefined) return undefined;
    return {
      project: last.read(),
      get json() {
        return last.readJson();
      },
    };
  }
}
