// Test Movie on documents of 10,000 root shapes: one of buttons, movie clips,
// graphics holding both and plain rectangles, one of plain rectangles with a
// few clips and buttons. Each played frame samples
// the movie clocks, resolves the buttons with the pointer over one of them,
// and draws the frame with the Canvas 2D stage, as Test Movie's loop does.
import type { Project } from '../../frontend/document/records';
import { box, document, instance, largeFixture, layer, movie, spin, spinButton } from '../../frontend/presentation/fixtures/presentationFixtures';
import { createPlayedFrames } from '../../frontend/presentation/playedFrames';
import { Canvas2DStage } from '../../frontend/stage/frameArtwork';

const SHAPES = 10_000;
const FRAMES = 120;

/** 10,000 plain rectangles with ten movie clips and ten buttons among them. */
function mostlyPlain(): Project {
  const shapes = Array.from({ length: SHAPES - 20 }, (_, i) => box(`r${i}`, '#446688', i % 90, (i * 7) % 90, 4));
  for (let i = 0; i < 10; i += 1) shapes.push(instance(`m${i}`, 'spin', movie(i % 4), i * 9, 5), instance(`b${i}`, 'btn', undefined, i * 9, 60));
  return document([layer('a', [{ frame: 0, shapes }])], [spin(), spinButton()], 24);
}

export function runTestMovieBench() {
  return { symbolHeavy: run(largeFixture(SHAPES)), mostlyPlain: run(mostlyPlain()) };
}

function run(project: Project) {
  const canvas = new OffscreenCanvas(project.width, project.height);
  const stage = new Canvas2DStage(canvas);
  const played = createPlayedFrames();
  const first = played.present({ project, frame: 0, position: 0, seconds: 0 });
  const hover = first.buttons[0]?.token ?? null;
  const times: number[] = [];
  const drawing: number[] = [];
  for (let position = 0; position < FRAMES; position += 1) {
    const start = performance.now();
    const frame = played.present({
      project,
      frame: position % project.duration,
      position,
      seconds: position / project.fps,
      pointer: { hover, pressed: null, entrySeconds: position / project.fps },
    });
    const drawn = performance.now();
    stage.render(frame.project, frame.frame, frame.clocks);
    drawing.push(performance.now() - drawn);
    times.push(performance.now() - start);
  }
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const drawMedian = [...drawing].sort((a, b) => a - b)[Math.floor(drawing.length / 2)];
  return { drawMedianMs: drawMedian, shapes: SHAPES, frames: FRAMES, buttons: first.buttons.length, medianMs: median, worstMs: sorted[sorted.length - 1], fps: 1000 / median };
}
