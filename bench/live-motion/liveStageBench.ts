// The live stage on a document whose one layer moves 200 rectangles in a live
// span: preparing a frame inside the span (sampling, the frame document, the
// layer scene and its resources) and painting it on a 960 × 540 stage; and a
// 420 × 300 preview frame of the same motion rendered as a PNG image
// (presentation, drawing and encoding).
import { freezeDocument } from '../../frontend/document/documentValues';
import { minimalProject, rectangle } from '../../frontend/document/fixtures/fixtures';
import type { Project } from '../../frontend/document/records';
import { createLiveStage } from '../../frontend/live-motion/liveStage';
import { renderLivePose } from '../../frontend/live-motion/livePreview';

const SHAPES = 200;
const ROUNDS = 40;

function liveDocument(): Project {
  const project = minimalProject();
  project.width = 420;
  project.height = 300;
  project.duration = 30;
  const at = (dx: number) =>
    Array.from({ length: SHAPES }, (_, i) => rectangle(`r${i}`, { x: (i % 20) * 18 + dx, y: Math.floor(i / 20) * 24, width: 14, height: 18, fill: `#${(0x204060 + i * 97).toString(16).slice(-6)}` }));
  project.layers = [{ id: 'track', name: 'Track', visible: true, locked: false, keys: [{ frame: 0, shapes: at(0) }, { frame: 20, shapes: at(40) }], liveMotionSpans: [{ id: 'live', start: 0, end: 20, ease: 'linear' }] }];
  return freezeDocument(project);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export async function runLiveStageBench() {
  const project = liveDocument();
  const stage = createLiveStage(project, () => undefined);
  const canvas = new OffscreenCanvas(960, 540);
  const context = canvas.getContext('2d')!;
  context.setTransform(2, 0, 0, 1.8, 0, 0);
  const prepare: number[] = [];
  const paint: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const frame = 1 + (round % 19);
    const start = performance.now();
    await stage.prepare(frame, () => undefined);
    prepare.push(performance.now() - start);
    const drawn = performance.now();
    stage.paint(context, frame, 1);
    paint.push(performance.now() - drawn);
  }
  stage.dispose();
  await new Promise((resolve) => setTimeout(resolve, 0));
  const preview: number[] = [];
  // The longest stretch the page's thread is held during the previews (long tasks are those over 50 ms).
  const longTasks: number[] = [];
  const observer = typeof PerformanceObserver === 'undefined' ? undefined : new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((entry) => entry.duration)));
  try {
    observer?.observe({ entryTypes: ['longtask'] });
  } catch {
    // Long tasks are not observed in this engine.
  }
  for (let round = 0; round < ROUNDS / 4; round += 1) {
    const start = performance.now();
    const image = await renderLivePose({ snapshot: project, frame: 1 + (round % 19), rememberedChildren: false, signal: new AbortController().signal, check: () => undefined });
    if (image.size === 0) throw new Error('empty preview image');
    preview.push(performance.now() - start);
  }
  await new Promise((resolve) => setTimeout(resolve, 0));
  observer?.disconnect();
  return {
    shapes: SHAPES,
    rounds: ROUNDS,
    prepareMs: median(prepare),
    paintMs: median(paint),
    previewMs: median(preview),
    previewRounds: preview.length,
    longestTaskMs: longTasks.length > 0 ? Math.max(...longTasks) : 0,
    longTasks: longTasks.length,
  };
}
