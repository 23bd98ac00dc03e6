// Test Movie on a document of 10,000 root shapes (buttons, movie clips,
// graphics holding both, and plain rectangles): each played frame samples
// the movie clocks, resolves the buttons with the pointer over one of them,
// and draws the frame with the Canvas 2D stage, as Test Movie's loop does.
import { largeFixture } from '../../frontend/presentation/fixtures/presentationFixtures';
import { createPlayedFrames } from '../../frontend/presentation/playedFrames';
import { Canvas2DStage } from '../../frontend/stage/frameArtwork';

const SHAPES = 10_000;
const FRAMES = 120;

export function runTestMovieBench() {
  const project = largeFixture(SHAPES);
  const canvas = new OffscreenCanvas(project.width, project.height);
  const stage = new Canvas2DStage(canvas);
  const played = createPlayedFrames();
  const first = played.present({ project, frame: 0, position: 0, seconds: 0 });
  const hover = first.buttons[0]?.token ?? null;
  const times: number[] = [];
  for (let position = 0; position < FRAMES; position += 1) {
    const start = performance.now();
    const frame = played.present({
      project,
      frame: position % project.duration,
      position,
      seconds: position / project.fps,
      pointer: { hover, pressed: null, entrySeconds: position / project.fps },
    });
    stage.render(frame.project, frame.frame, frame.clocks);
    times.push(performance.now() - start);
  }
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return { shapes: SHAPES, frames: FRAMES, buttons: first.buttons.length, medianMs: median, worstMs: sorted[sorted.length - 1], fps: 1000 / median };
}
