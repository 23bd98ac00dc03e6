// Bundled into one script for the live stage checks: a document whose live
// layer is masked, prepared by the live stage at a frame inside the span,
// asked for tween roots at a few points and painted onto a canvas; and the
// pictures of drafts made from a frozen document, as a curve drag makes them.
import { cloneJson, freezeSnapshot } from '../../frontend/base/plainData';
import { freezeDocument } from '../../frontend/document/documentValues';
import type { Project } from '../../frontend/document/records';
import { createLiveStage } from '../../frontend/live-motion/liveStage';
import { updateLiveMotionSpans } from '../../frontend/motion/liveMotionAdmission';
import { box, document, layer } from '../../frontend/presentation/fixtures/presentationFixtures';

/**
 * On "slide" a red 40 × 40 square whose live span carries it from x 0 at
 * frame 0 to x 100 at frame 10 (at frame 5 it covers 50–90 × 20–60); above it
 * the mask layer "window" holds a pane covering 50–70 × 0–100. With
 * `outline`, the mask layer is in outline mode and masks nothing.
 */
function maskedDocument(outline: boolean): Project {
  const slide = layer('slide', [{ frame: 0, shapes: [box('sq', '#ff0000', 0, 20, 40)] }, { frame: 10, shapes: [box('sq', '#ff0000', 100, 20, 40)] }]);
  slide.liveMotionSpans = [{ id: 'span', start: 0, end: 10, ease: 'linear' }];
  const pane = { ...box('pane', '#000000', 50, 0, 20), height: 100 };
  const window = { ...layer('window', [{ frame: 0, shapes: [pane] }]), outline, outlineColor: '#00ff00' };
  const project = document([slide, window], [], 12);
  project.width = 200;
  project.height = 100;
  project.layerMasks = [{ maskLayerId: 'window', layerIds: ['slide'] }];
  return project;
}

export async function runLiveStage(outline: boolean, points: [number, number][]) {
  const stage = createLiveStage(maskedDocument(outline), () => undefined);
  await stage.prepare(5, () => undefined);
  const roots = points.map(([x, y]) => stage.foregroundTweenRoot(5, { x, y }, 0)?.shapeId ?? null);
  const canvas = new OffscreenCanvas(200, 100);
  const context = canvas.getContext('2d')!;
  stage.paint(context, 5, 1);
  const colours = points.map(([x, y]) => {
    const [r, g, b, a] = context.getImageData(x, y, 1, 1).data;
    return `#${[r, g, b, a].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  });
  const moved = new OffscreenCanvas(200, 100);
  const movedContext = moved.getContext('2d')!;
  stage.paint(movedContext, 5, 1, { layerId: 'slide', ids: ['sq'], offset: { x: -40, y: 0 } });
  const shifted = points.map(([x, y]) => movedContext.getImageData(x, y, 1, 1).data[3]);
  stage.dispose();
  return { roots, colours, shifted };
}

/** The live stage's picture of a frozen document at a frame, as RGBA bytes. */
async function picture(project: Project, frame: number): Promise<number[]> {
  const stage = createLiveStage(project, () => undefined);
  await stage.prepare(frame, () => undefined);
  const context = new OffscreenCanvas(200, 100).getContext('2d')!;
  stage.paint(context, frame, 1);
  stage.dispose();
  return Array.from(context.getImageData(0, 0, 200, 100).data);
}

/**
 * Drafts of the masked document (with a still layer below) whose span path
 * bends further each time, each admitted from the frozen document as a curve
 * drag admits them and so sharing its frozen keys: for each, how many bytes
 * of the stage's picture differ from the picture of a fresh copy of it, and
 * how many bytes differ from the undrafted picture (the drafts do move the square).
 */
export async function runDraftPictures(): Promise<{ differing: number[]; moved: number[] }> {
  const source = maskedDocument(false);
  source.layers.unshift(layer('ground', [{ frame: 0, shapes: [{ ...box('floor', '#3366cc', 0, 70, 30), width: 200 }] }]));
  const base = freezeDocument(source);
  const still = await picture(base, 5);
  const differing: number[] = [];
  const moved: number[] = [];
  for (const bend of [-10, -30, -50]) {
    const path = { startX: 0, startY: bend, endX: 0, endY: bend };
    const draft = freezeSnapshot(updateLiveMotionSpans(base, [{ layerId: 'slide', spanId: 'span', changes: { path } }]));
    const shown = await picture(draft, 5);
    const fresh = await picture(freezeDocument(cloneJson(draft)), 5);
    differing.push(shown.filter((byte, index) => byte !== fresh[index]).length);
    moved.push(shown.filter((byte, index) => byte !== still[index]).length);
  }
  return { differing, moved };
}
