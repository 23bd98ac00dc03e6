// A handle drag on the sampled stage with 100 sampled units (ten remembered
// tracks of ten rectangles, frame 4): the rotation knob of one picked root is
// pressed, then turned by 40 pointer moves, each followed by the animation
// frame on which its preview is prepared (the gesture's checks, the promotion
// with the rotation on a plain copy, the re-sampled stage of the candidate).
// Figure: the milliseconds from the move to the end of its frame, median and
// 95th percentile. Where a document exists (Chromium) each frame also draws
// the previewed artwork on an 800 × 600 canvas at the stage's zoom as the
// sampled stage's painter does: the kept pixels beneath the moved unit, then
// the shapes from it on.
import { computed, signal } from '../../frontend/node_modules/@preact/signals';
import { atan2, cos, sin } from '../../frontend/base/deterministicMath';
import { createEditorStore } from '../../frontend/document/editorStore';
import { setCurrentFrame } from '../../frontend/document/editorView';
import { createSampledHandleGestures, type SampledPointer } from '../../frontend/live-motion/sampledHandleGestures';
import { createSampledPoseCommands, type SampledPosePick } from '../../frontend/live-motion/sampledPoseCommands';
import { prepareSampledStage } from '../../frontend/live-motion/sampledStage';
import { drawShape } from '../../frontend/stage/renderShape';
import { ArtworkPrefixCache } from '../../frontend/stage/artworkPrefixCache';
import { sampledUnits } from './sampledStageBench';

export const MOVES = 40;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values: number[], p: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

export function runSampledDragBench() {
  const project = sampledUnits();
  const store = createEditorStore(project);
  setCurrentFrame(store, 4);
  const shown = signal(true);
  const options = signal({ multiple: false, groups: false });
  const pick = signal<SampledPosePick | null>({ stamp: 'stamp', layerId: 't5', shapeId: 's5-5' });
  const session = signal<object | null>(null);
  const presentation = computed(() => ({ stamp: 'stamp', ...prepareSampledStage(store.state.document.value, 4, false) }));
  const frames: (() => void)[] = [];
  const errors: string[] = [];
  const captured = new Set<number>();
  const report = (error: unknown) => void errors.push(error instanceof Error ? error.message : String(error));
  const commands = createSampledPoseCommands({
    store: () => store,
    stage: { shown, options, pick, presentation, handleSessionOpen: computed(() => session.value !== null), leave: () => (shown.value = false), listen: () => () => {} },
    blocked: () => false,
    playing: () => false,
    sample: (candidate, frame) => prepareSampledStage(candidate, frame, false),
    showError: report,
    clearError: () => {},
  });
  const gestures = createSampledHandleGestures({
    store: () => store,
    stage: {
      shown,
      options,
      pick,
      presentation,
      policy: signal(0),
      openHandleSession: () => {
        const entry = {};
        session.value = entry;
        return { close: () => void (session.value = null) };
      },
      pickSampledStageUnit: () => {},
      clearPick: () => {},
    },
    commands,
    canvas: () => ({
      focus: () => {},
      setPointerCapture: (id) => void captured.add(id),
      releasePointerCapture: (id) => void captured.delete(id),
      hasPointerCapture: (id) => captured.has(id),
    }),
    view: () => ({ origin: { x: 0, y: 0 }, zoom: 2, width: 800, height: 600, left: 0, top: 0, cssWidth: 800, cssHeight: 600 }),
    blocked: () => false,
    rotationSnap: () => 0,
    mergeLayer: () => false,
    sample: (candidate, frame, _groups, basis) => prepareSampledStage(candidate, frame, false, undefined, basis),
    showError: report,
    clearError: () => {},
    repaint: () => {},
    requestFrame: (callback) => frames.push(callback),
    cancelFrame: () => {},
  });
  const stops = [commands.install(), gestures.install()];
  // The stage's canvas: its background, then the sampled artwork or its preview.
  const canvas = typeof document === 'undefined' ? null : document.createElement('canvas');
  const context = canvas?.getContext('2d') ?? null;
  const artwork = new ArtworkPrefixCache();
  const draw = () => {
    if (context === null || canvas === null) return;
    const base = presentation.peek().rendered;
    const rendered = gestures.pose.peek()?.rendered ?? base;
    context.setTransform(2, 0, 0, 2, 0, 0);
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, canvas.width / 2, canvas.height / 2);
    artwork.draw(context, 'stage', base, rendered, (shape, ready) => drawShape(context, shape, project.assets, ready), () => {});
    context.getImageData(0, 0, 1, 1);
  };
  if (canvas !== null) {
    canvas.width = 800;
    canvas.height = 600;
  }
  const pointer = (x: number, y: number): SampledPointer => ({ pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, clientX: x, clientY: y, shiftKey: false, preventDefault: () => {} });
  try {
    gestures.setDragOption('rotation', true);
    draw();
    const { center, knob } = gestures.handles().rotation!;
    gestures.down(pointer(knob.x, knob.y));
    if (gestures.gesture.peek() === null) throw new Error(`The rotation knob did not take the press. ${errors.join(' ')}`);
    const radius = Math.sqrt((knob.x - center.x) ** 2 + (knob.y - center.y) ** 2);
    const start = atan2(knob.y - center.y, knob.x - center.x);
    const times: number[] = [];
    let previews = 0;
    for (let move = 1; move <= MOVES; move += 1) {
      const angle = start + (move * Math.PI) / 60;
      const begin = performance.now();
      gestures.move(pointer(center.x + radius * cos(angle), center.y + radius * sin(angle)), false);
      frames.splice(0).forEach((run) => run());
      draw();
      times.push(performance.now() - begin);
      if (gestures.pose.peek() !== null) previews += 1;
    }
    if (errors.length > 0 || gestures.gesture.peek() === null) throw new Error(`The drag ended early. ${errors.join(' ')}`);
    gestures.cancel();
    return { units: 100, moves: MOVES, previews, drawn: context !== null, medianMs: median(times), p95Ms: percentile(times, 0.95) };
  } finally {
    gestures.dispose();
    stops.forEach((stop) => stop());
  }
}
