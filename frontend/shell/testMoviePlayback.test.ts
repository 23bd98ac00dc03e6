import { effect } from '@preact/signals';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import { box, document as fixtureDocument, layer } from '../presentation/fixtures/presentationFixtures';
import { shellPlayback } from './playback';
import { createShellState } from './shellState';

const rendered = vi.hoisted(() => ({ frames: [] as number[] }));

vi.mock('../stage/testMovieRenderer', () => ({
  chooseTestMovieRenderer: async (canvas: unknown) => ({
    canvas,
    label: 'Canvas2D fallback',
    renderer: { render: (_project: unknown, frame: number) => rendered.frames.push(frame), destroy: () => undefined },
  }),
}));

let frames: ((t: number) => void)[] = [];
beforeEach(() => {
  frames = [];
  rendered.frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: (t: number) => void) => frames.push(callback));
  vi.stubGlobal('document', { activeElement: null, getElementById: () => null });
});
afterEach(() => vi.unstubAllGlobals());

/** Runs the pending animation frame at time t (ms). */
const runFrame = (t: number) => frames.shift()?.(t);

/** An 8-frame, 10 fps document whose square moves on every frame, opened in Test Movie from frame 2. */
async function openedMovie() {
  const keys = Array.from({ length: 8 }, (_, frame) => ({ frame, shapes: [box('square', '#222222', frame * 10)] }));
  const shell = createShellState(createEditorStore(fixtureDocument([layer('slide', keys)], [], 8)));
  setCurrentFrame(shell.current.value, 2);
  const playback = shellPlayback(shell);
  playback.openTestMovie(false, null);
  playback.attachCanvas({} as HTMLCanvasElement);
  await vi.waitFor(() => expect(playback.testMovie.value?.pending).toBe(false));
  return { shell, playback, editorFrame: () => shell.current.value.state.frame.value };
}

describe('Test Movie playing', () => {
  it('plays its own frames while the editor behind keeps its frame, and the editor shows the frame reached once it closes', async () => {
    const { playback, editorFrame } = await openedMovie();
    let editorFrameChanges = 0;
    let viewChanges = 0;
    const stopWatching = effect(() => {
      editorFrame();
      editorFrameChanges += 1;
    });
    const stopCounting = effect(() => {
      playback.testMovie.value;
      viewChanges += 1;
    });
    for (const t of [1000, 1150, 1350, 1650]) runFrame(t);
    expect(rendered.frames).toEqual([2, 3, 5, 0]);
    expect(editorFrame()).toBe(2);
    // The dialog's view is replaced only when something it shows changes, not on every presented frame.
    expect(viewChanges).toBe(1);
    playback.closeTestMovie();
    expect(editorFrame()).toBe(0);
    stopWatching();
    stopCounting();
    expect(editorFrameChanges).toBe(2);
    await new Promise((settle) => setTimeout(settle, 20));
  });

  it('continues from where it stopped when it plays again, and the editor keeps its frame meanwhile', async () => {
    const { playback, editorFrame } = await openedMovie();
    runFrame(0);
    runFrame(300);
    playback.togglePlay();
    runFrame(2000);
    playback.togglePlay();
    runFrame(5000);
    runFrame(5200);
    expect(rendered.frames).toEqual([2, 5, 7]);
    expect(editorFrame()).toBe(2);
    playback.closeTestMovie();
    expect(editorFrame()).toBe(7);
    await new Promise((settle) => setTimeout(settle, 20));
  });
});
