// Timings of the document model on generated documents, each beside the
// JSON round trip of the same document in the same run.
import { jsonText } from '../../frontend/document/documentValues';
import { applyEdit, redoEdit, undoEdit } from '../../frontend/document/editPipeline';
import { createEditorStore } from '../../frontend/document/editorStore';
import { cloneJson, contentStamp } from '../../frontend/base/plainData';
import { generatedDocument } from '../../frontend/document/fixtures/generatedDocument';
import type { Project } from '../../frontend/document/records';
import { recoveryEntryText } from '../../frontend/document/recoveryCache';
import { validateProject } from '../../frontend/document/validateProject';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export interface BenchRow {
  document: string;
  bytes: number;
  baseline: number;
  validateProject: number;
  cloneJson: number;
  contentStamp: number;
  editAndUndo: number;
}

type Measured = Exclude<keyof BenchRow, 'document' | 'bytes'>;

/** Every round times each operation once, in turn, so that load changes touch all of them alike. */
export function runDocumentBench(rounds = 15): BenchRow[] {
  const cases: [string, Project][] = [
    ['10,000 shapes over 100 layers', generatedDocument(100, 1, 100)],
    ['100 frames × 1,000 shapes', generatedDocument(1, 100, 1000)],
  ];
  return cases.map(([name, document]) => {
    // A history budget that holds the larger document's before-image, so that the undo step is real.
    const store = createEditorStore(cloneJson(document), {}, 256 * 1024 * 1024);
    let step = 0;
    const operations: Record<Measured, () => void> = {
      baseline: () => JSON.parse(JSON.stringify(document)),
      validateProject: () => validateProject(document),
      cloneJson: () => cloneJson(document),
      contentStamp: () => contentStamp(document),
      editAndUndo: () => {
        step += 1;
        applyEdit(store, 'Move shape', (live) => {
          live.layers[0].keys[0].shapes[0].x = step;
        });
        if (!undoEdit(store)) throw new Error('The benchmark edit left no undo step.');
      },
    };
    const samples = Object.fromEntries(Object.keys(operations).map((key) => [key, [] as number[]])) as Record<Measured, number[]>;
    for (let round = -2; round < rounds; round += 1) {
      for (const [key, run] of Object.entries(operations) as [Measured, () => void][]) {
        const start = performance.now();
        run();
        if (round >= 0) samples[key].push(performance.now() - start);
      }
    }
    const row = { document: name, bytes: JSON.stringify(document).length } as BenchRow;
    for (const key of Object.keys(samples) as Measured[]) row[key] = median(samples[key]);
    return row;
  });
}

export interface HeapFigures {
  /** Bytes of the engine's heap before the document exists. */
  empty: number;
  /** With the document in an editor and its recovery text written once. */
  document: number;
  /** After 100 recorded one-shape edits, each followed by its recovery text. */
  afterEdits: number;
}

export interface EditRow {
  document: string;
  bytes: number;
  editRecord: number;
  undo: number;
  redo: number;
  hundredEdits: number;
  /** The recovery text of the edited document, assembled from the texts its records remember. */
  recoveryText: number;
  /** The same text made flat, as a storage write copies it. */
  recoveryWrite: number;
  /** The first recovery text after opening, which writes every record once. */
  firstRecoveryText: number;
  /** Filled in by the driver where the engine reports its heap. */
  heap?: HeapFigures;
}

const time = (run: () => void) => {
  const start = performance.now();
  run();
  return performance.now() - start;
};

/**
 * One-shape edits with their undo steps on large documents: each edit moves
 * a different shape, as a drag or a nudge does. The timings run after 100
 * such edits, on an editor whose history is full.
 */
const editCases: [string, () => Project][] = [
  ['10,000 shapes over 100 layers', () => generatedDocument(100, 1, 100)],
  ['100 frames × 1,000 shapes', () => generatedDocument(1, 100, 1000)],
];

export const EDIT_CASES = editCases.length;

export function runEditBench(steps = 30): EditRow[] {
  return editCases.map((_, index) => runEditCase(index, steps));
}

export function runEditCase(index: number, steps = 30): EditRow {
  const [name, make] = editCases[index];
  const store = createEditorStore(make());
  const recoveryText = () => recoveryEntryText(jsonText(store.state.document.value) as string, null, null);
  let bytes = 0;
  const firstRecoveryText = time(() => void (bytes = recoveryText().length));
  const layers = store.state.document.value.layers.length;
  let next = 0;
  const moveOne = () => {
    next += 1;
    const layer = next % layers;
    applyEdit(store, 'Move shape', (document) => {
      const keys = document.layers[layer].keys;
      const shapes = keys[(next * 7) % keys.length].shapes;
      shapes[(next * 13) % shapes.length].x += 1;
    });
  };
  for (let i = 0; i < 100; i += 1) {
    moveOne();
    recoveryText();
  }
  if (store.state.history.value.past.length !== 100) throw new Error('The benchmark edits left too few undo steps.');
  const edits: number[] = [];
  const texts: number[] = [];
  const writes: number[] = [];
  for (let i = 0; i < steps; i += 1) {
    edits.push(time(moveOne));
    let text = '';
    texts.push(time(() => void (text = recoveryText())));
    writes.push(time(() => void text.indexOf('\u0000')));
  }
  const undos: number[] = [];
  for (let i = 0; i < steps; i += 1) undos.push(time(() => void undoEdit(store)));
  const redos: number[] = [];
  for (let i = 0; i < steps; i += 1) redos.push(time(() => void redoEdit(store)));
  if (store.state.history.value.future.length !== 0) throw new Error('The benchmark redo left steps behind.');
  const hundredEdits = time(() => {
    for (let i = 0; i < 100; i += 1) moveOne();
  });
  return {
    document: name,
    bytes,
    editRecord: median(edits),
    undo: median(undos),
    redo: median(redos),
    hundredEdits,
    recoveryText: median(texts),
    recoveryWrite: median(writes),
    firstRecoveryText,
  };
}

/**
 * The heap figures, in steps that the driver measures between: a document
 * held in an editor with its recovery text written once, then 100 recorded
 * one-shape edits, each followed by its recovery text.
 */
let held: ReturnType<typeof createEditorStore> | undefined;

export function holdDocument(index: number): number {
  held = createEditorStore(editCases[index][1]());
  return recoveryEntryText(jsonText(held.state.document.value) as string, null, null).length;
}

export function editHeldDocument(): number {
  const store = held as ReturnType<typeof createEditorStore>;
  const layers = store.state.document.value.layers;
  for (let next = 1; next <= 100; next += 1) {
    applyEdit(store, 'Move shape', (document) => {
      const keys = document.layers[next % layers.length].keys;
      const shapes = keys[(next * 7) % keys.length].shapes;
      shapes[(next * 13) % shapes.length].x += 1;
    });
    recoveryEntryText(jsonText(store.state.document.value) as string, null, null);
  }
  return store.state.history.value.past.length;
}

export function releaseDocument(): void {
  held = undefined;
}
