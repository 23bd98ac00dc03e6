// Editing-stage repaint of generated documents, in the editor page as a user
// sees it: bundled into the page by run.mjs (Chromium) and desktop.mjs (the
// desktop web view), which both open the editor first and then measure a
// stage mounted in the editor's own stage area.
import { createEditorStore } from '../../frontend/document/editorStore';
import type { Project, Shape } from '../../frontend/document/records';
import { mountEditingStage } from '../../frontend/stage/editingStage';

/** A 960 × 540 document of `count` filled shapes (rectangles, ellipses and polygons), seeded. */
export function generatedDocument(count: number): Project {
  let seed = 12345;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const colour = () => `#${Math.floor(random() * 0xffffff).toString(16).padStart(6, '0')}`;
  const shapes: Shape[] = [];
  for (let i = 0; i < count; i += 1) {
    const kind = (['rectangle', 'ellipse', 'polygon'] as const)[i % 3];
    const width = 8 + random() * 60;
    const height = 8 + random() * 60;
    const shape: Shape = {
      id: `s${i}`, kind, x: random() * 900, y: random() * 500, width, height, rotation: random() * 90,
      strokeWidth: 0, fill: colour(), stroke: '#000000', points: [],
    };
    if (kind === 'polygon') shape.contours = [[{ x: 0, y: 0 }, { x: width, y: height * 0.2 }, { x: width * 0.6, y: height }, { x: 0, y: height * 0.7 }]];
    shapes.push(shape);
  }
  return {
    schemaVersion: 60, id: 'bench', name: 'bench', width: 960, height: 540, fps: 24, background: '#ffffff', duration: 1,
    layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, keys: [{ frame: 0, shapes }] }], assets: [],
  };
}

export interface StageFigures {
  shapes: number;
  /** The stage canvas in device pixels. */
  canvas: string;
  repaintMs: number;
  /** One repaint after a pan of a few pixels (the raster moves; uncovered strips are painted). */
  panRepaintMs: number;
  panFps: number;
  panFrames: number;
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Presses "Open editor" on the startup screen and waits until the screen is gone and the stage is up. */
export async function openEditor(timeoutMs = 60_000): Promise<void> {
  const deadline = performance.now() + timeoutMs;
  for (;;) {
    const screen = document.getElementById('startup-screen');
    const open = screen?.shadowRoot?.querySelector<HTMLButtonElement>('#startup-open');
    if (!screen && document.querySelector('.drawing-stage-viewport canvas')) return;
    if (open) open.click();
    if (performance.now() > deadline) throw new Error('The editor did not open.');
    await pause(50);
  }
}

/**
 * Full repaints (each with a new zoom, so the artwork raster is never reused),
 * then 5 s of continuous pan, on a stage mounted in the editor's stage area
 * in place of the editor's own canvas (which comes back afterwards).
 */
export async function measure(count: number, seconds = 5): Promise<StageFigures> {
  const area = document.querySelector<HTMLElement>('.drawing-stage-viewport');
  if (!area) throw new Error('The editor is not open: no stage area.');
  const own = [...area.children] as HTMLElement[];
  for (const element of own) element.style.visibility = 'hidden';
  const host = document.createElement('div');
  host.style.cssText = 'position:absolute;inset:0';
  if (getComputedStyle(area).position === 'static') area.style.position = 'relative';
  area.append(host);
  const store = createEditorStore(generatedDocument(count));
  const stage = mountEditingStage(host, store);
  // Let layout settle so the canvas has its size before the first repaint.
  await new Promise((resolve) => requestAnimationFrame(resolve));
  try {
    stage.repaint();
    const rounds = count > 5000 ? 20 : 60;
    const start = performance.now();
    for (let i = 0; i < rounds; i += 1) {
      // A zoom change redraws every shape (a pan alone only moves the raster).
      stage.view.zoom.value = i % 2 === 0 ? 1.0001 : 1;
      stage.repaint();
    }
    // Reading one pixel waits for the raster work queued by the repaints.
    stage.canvas.getContext('2d')!.getImageData(0, 0, 1, 1);
    const repaintMs = (performance.now() - start) / rounds;
    stage.view.zoom.value = 1;
    if (stage.error.value) throw new Error(stage.error.value);
    stage.repaint();
    const panStart = performance.now();
    for (let i = 0; i < 60; i += 1) {
      stage.view.pan.value = { x: (i % 10) * 3, y: i % 2 };
      stage.repaint();
    }
    stage.canvas.getContext('2d')!.getImageData(0, 0, 1, 1);
    const panRepaintMs = (performance.now() - panStart) / 60;
    const panFrames = await new Promise<number>((resolve) => {
      let frames = 0;
      const began = performance.now();
      const step = (now: number) => {
        if (now - began >= seconds * 1000) {
          resolve(frames);
          return;
        }
        frames += 1;
        // A triangle wave of ±200 CSS pixels; every frame moves the view.
        const phase = ((now - began) / 1400) % 2;
        stage.view.pan.value = { x: Math.round(200 * (phase < 1 ? 2 * phase - 1 : 3 - 2 * phase)), y: frames % 40 };
        stage.repaint();
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    return { shapes: count, canvas: `${stage.canvas.width} × ${stage.canvas.height}`, repaintMs, panRepaintMs, panFps: panFrames / seconds, panFrames };
  } finally {
    stage.dispose();
    host.remove();
    for (const element of own) element.style.visibility = '';
  }
}
