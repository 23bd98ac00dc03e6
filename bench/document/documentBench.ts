// Timings of the document model on generated documents, each beside the
// JSON round trip of the same document in the same run.
import { applyEdit, undoEdit } from '../../frontend/document/editPipeline';
import { createEditorStore } from '../../frontend/document/editorStore';
import { cloneJson, contentStamp } from '../../frontend/base/plainData';
import { generatedDocument } from '../../frontend/document/fixtures/generatedDocument';
import type { Project } from '../../frontend/document/records';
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
