// Bundled into one script for the live movie checks: plays a document with a
// live span, a movie clip and a button through the live movie player and
// renderer, and answers the colours drawn at a few document points.
import type { LayerMask, Project } from '../../frontend/document/records';
import { box, document, instance, layer, movie, symbol } from '../../frontend/presentation/fixtures/presentationFixtures';
import { createLiveMoviePlayer, type LiveMovieState } from '../../frontend/stage/liveMoviePlayer';
import { createLiveMovieRenderer } from '../../frontend/stage/liveMovieRenderer';

/**
 * On "clips" a movie clip blinking red then green at (0, 60) and a button at
 * (40, 60), grey Up and yellow Over; above them on "slide" a blue 20 × 20
 * square whose live span carries it from x 0 at frame 0 to x 80 at frame 8.
 * With `mask`, the layer "window" (its left half) masks the slide.
 */
function liveDocument(mask: boolean): Project {
  const blink = symbol('blink', 2, [{ frame: 0, shapes: [box('lamp', '#ff0000')] }, { frame: 1, shapes: [box('lamp', '#00ff00')] }], { defaultPlayback: 'movie' });
  const button = symbol('btn', 3, [{ frame: 0, shapes: [box('face', '#808080')] }, { frame: 1, shapes: [box('face', '#ffff00')] }, { frame: 2, shapes: [box('face', '#000000')] }], {
    buttonStates: { up: 0, over: 1, down: 2, hit: 0 },
  });
  const slide = layer('slide', [{ frame: 0, shapes: [box('cover', '#0000ff', 0, 0, 20)] }, { frame: 8, shapes: [box('cover', '#0000ff', 80, 0, 20)] }]);
  slide.liveMotionSpans = [{ id: 'span', start: 0, end: 8, ease: 'linear' }];
  const layers = [layer('clips', [{ frame: 0, shapes: [instance('clip', 'blink', movie(), 0, 60), instance('press', 'btn', undefined, 40, 60)] }]), slide];
  const project = document(layers, [blink, button], 10);
  if (mask) {
    project.layers.push(layer('window', [{ frame: 0, shapes: [box('pane', '#000000', 0, 0, 50)] }]));
    project.layerMasks = [{ maskLayerId: 'window', layerIds: ['slide'] } satisfies LayerMask];
  }
  return project;
}

const hex = (data: Uint8ClampedArray) => '#' + [data[0], data[1], data[2]].map((v) => v.toString(16).padStart(2, '0')).join('');

/** Renders a sequence of steps and answers, per step, its tick, frame and the colours at the points. */
export async function runLiveMovie(mask: boolean, steps: { kind: 'current' | 'advance' | 'restart'; playing?: boolean; hover?: boolean }[], points: [number, number][]) {
  const project = liveDocument(mask);
  const player = createLiveMoviePlayer(project, 0);
  let invalidated = 0;
  const renderer = createLiveMovieRenderer(project, player, () => undefined, () => (invalidated += 1));
  const canvas = window.document.createElement('canvas');
  const out: { tick: number; frame: number; colours: string[]; sameAsFresh: boolean }[] = [];
  let notReady = '';
  let state: LiveMovieState = player.current({ over: null, down: null });
  try {
    renderer.check(state);
  } catch (error) {
    notReady = (error as Error).message;
  }
  for (const step of steps) {
    const token = step.hover ? state.presentation.buttons[0]?.token ?? null : null;
    const input = { over: token, down: null };
    state = step.kind === 'restart' ? player.restart() : step.kind === 'advance' ? player.advance(step.playing ?? true, input) : player.current(input);
    await renderer.prepare(state, () => undefined);
    renderer.publish(canvas, state);
    const context = canvas.getContext('2d')!;
    // A renderer of its own paints the state whole: the kept renderer, which repaints what changed, must match it byte for byte.
    const fresh = createLiveMovieRenderer(project, player, () => undefined, () => undefined);
    const whole = window.document.createElement('canvas');
    await fresh.prepare(state, () => undefined);
    fresh.publish(whole, state);
    fresh.dispose();
    const pixels = (target: HTMLCanvasElement) => target.getContext('2d')!.getImageData(0, 0, target.width, target.height).data;
    const expected = pixels(whole);
    const sameAsFresh = pixels(canvas).every((value, index) => value === expected[index]);
    out.push({ tick: state.tick, frame: state.frame, colours: points.map(([x, y]) => hex(context.getImageData(x, y, 1, 1).data)), sameAsFresh });
  }
  renderer.dispose();
  player.dispose();
  return { steps: out, notReady, invalidated, size: [canvas.width, canvas.height] };
}
