// Timings of the document model on generated documents, each beside the
// JSON round trip of the same document in the same run.
import { applyEdit, undoEdit } from '../../frontend/document/editPipeline';
import { createEditorStore } from '../../frontend/document/editorStore';
import { cloneJson, contentStamp } from '../../frontend/base/plainData';
import { createProject } from '../../frontend/document/project';
import type { Project, Shape } from '../../frontend/document/records';
import { validateProject } from '../../frontend/document/validateProject';

function shape(index: number): Shape {
  const base: Shape = {
    id: `s${index}`,
    kind: 'rectangle',
    x: (index * 37) % 900,
    y: (index * 53) % 500,
    width: 20 + (index % 40),
    height: 10 + (index % 30),
    rotation: index % 360,
    strokeWidth: 1 + (index % 5),
    fill: '#336699',
    stroke: '#000000',
    points: [],
  };
  switch (index % 4) {
    case 1:
      return { ...base, kind: 'ellipse', opacity: 0.8 };
    case 2:
      return { ...base, kind: 'path', points: Array.from({ length: 8 }, (_, i) => ({ x: i * 3, y: (i * 7) % 11, pressure: 0.5 })) };
    case 3:
      return { ...base, kind: 'bezier', closed: true, nodes: Array.from({ length: 4 }, (_, i) => ({ x: i * 5, y: i % 2, out: { x: i * 5 + 1, y: 2 } })) };
    default:
      return base;
  }
}

/** `layers` layers with `keys` keys of `perKey` shapes each. */
export function generatedDocument(layers: number, keys: number, perKey: number): Project {
  const project = createProject('Bench');
  project.duration = Math.max(48, keys);
  let next = 0;
  project.layers = Array.from({ length: layers }, (_, l) => ({
    id: `layer-${l}`,
    name: `Layer ${l + 1}`,
    visible: true,
    locked: false,
    keys: Array.from({ length: keys }, (_, k) => ({ frame: k, shapes: Array.from({ length: perKey }, () => shape(next++)) })),
  }));
  return project;
}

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
