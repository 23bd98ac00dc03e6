// The live motion bake of an export at its bound: one span of 10 interior
// frames of 100,000 rectangles, exactly 1,000,000 generated shapes.
import { minimalProject, rectangle } from '../../frontend/document/fixtures/fixtures';
import type { Project } from '../../frontend/document/records';
import { bakeLiveMotionForExport } from '../../frontend/motion/liveExportBake';

function boundDocument(): Project {
  const document = minimalProject();
  document.duration = 12;
  const shapes = (x: number) => Array.from({ length: 100_000 }, (_, index) => rectangle(`r${index}`, { x: x + (index % 500) }));
  document.layers = [
    {
      id: 'large',
      name: 'Large',
      visible: true,
      locked: false,
      keys: [
        { frame: 0, shapes: shapes(0) },
        { frame: 11, shapes: shapes(100) },
      ],
      liveMotionSpans: [{ id: 'live', start: 0, end: 11, ease: 'linear' }],
    },
  ];
  return document;
}

export function runLiveExportBakeBench(): { shapes: number; ms: number } {
  const document = boundDocument();
  const start = performance.now();
  const baked = bakeLiveMotionForExport(document);
  const ms = performance.now() - start;
  const shapes = baked.layers[0].keys.slice(1, -1).reduce((sum, key) => sum + key.shapes.length, 0);
  if (shapes !== 1_000_000) throw new Error('The bake did not generate one million shapes.');
  return { shapes, ms };
}
