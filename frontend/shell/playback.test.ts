import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import { box, document as fixtureDocument, instance, layer, movie, spin } from '../presentation/fixtures/presentationFixtures';
import { shellStageView } from './DocumentSettingsPanel';
import { shellPlayback } from './playback';
import { createShellState } from './shellState';

let frames: ((t: number) => void)[] = [];
beforeEach(() => {
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: (t: number) => void) => frames.push(callback));
});
afterEach(() => vi.unstubAllGlobals());

/** Runs the pending animation frame at time t (ms). */
const runFrame = (t: number) => frames.shift()?.(t);

function playingShell() {
  const project = fixtureDocument([layer('l', [{ frame: 0, shapes: [instance('clip', 'spin', movie())] }])], [spin()], 8);
  const shell = createShellState(createEditorStore(project));
  setCurrentFrame(shell.current.value, 2);
  return { shell, playback: shellPlayback(shell), view: shellStageView(shell) };
}

describe('timeline playback', () => {
  it('advances the playhead from the current frame and plays movie clips one frame per played frame', () => {
    const { shell, playback, view } = playingShell();
    playback.togglePlay();
    expect(shell.mode.timelinePlaying.value).toBe(true);
    runFrame(1000);
    runFrame(1350);
    expect(shell.current.value.state.frame.value).toBe(5);
    expect(view.playback.value?.clocks).toEqual({ 'l/clip/spin': 3 });
    runFrame(1850);
    expect(shell.current.value.state.frame.value).toBe(2);
    expect(view.playback.value?.clocks).toEqual({ 'l/clip/spin': 8 });
    playback.togglePlay();
    expect([shell.mode.timelinePlaying.value, view.playback.value]).toEqual([false, null]);
  });

  it('stops when the frame is changed by hand, and movie clips show their first frame again', () => {
    const { shell, playback, view } = playingShell();
    playback.togglePlay();
    runFrame(0);
    runFrame(200);
    setCurrentFrame(shell.current.value, 0);
    runFrame(300);
    expect([shell.mode.timelinePlaying.value, view.playback.value, shell.current.value.state.frame.value]).toEqual([false, null, 0]);
  });
});

describe('Test Movie on a document with live motion', () => {
  function liveShell() {
    const slide = layer('slide', [{ frame: 0, shapes: [box('square', '#222222')] }, { frame: 6, shapes: [box('square', '#222222', 60)] }]);
    slide.liveMotionSpans = [{ id: 'span', start: 0, end: 6, ease: 'linear' }];
    const shell = createShellState(createEditorStore(fixtureDocument([slide], [], 8)));
    const playback = shellPlayback(shell);
    const opened: (Element | null)[] = [];
    playback.liveMovie = (focusReturn) => opened.push(focusReturn);
    return { shell, playback, opened };
  }

  it('opens Test live movie instead, stopping playback and keeping where the focus returns to', () => {
    const { shell, playback, opened } = liveShell();
    playback.togglePlay();
    const origin = { id: 'menu' } as unknown as Element;
    playback.openTestMovie(false, origin);
    expect([playback.testMovie.value, shell.mode.timelinePlaying.value, shell.mode.session('testMovie').value]).toEqual([null, false, false]);
    expect(opened).toEqual([origin]);
  });

  it('keeps the remembered variant on the ordinary Test Movie', async () => {
    vi.stubGlobal('document', { activeElement: null, getElementById: () => null });
    const { playback, opened } = liveShell();
    playback.openTestMovie(true, null);
    expect(playback.testMovie.value?.remembered).toBe(true);
    expect(opened).toEqual([]);
    playback.closeTestMovie();
    // The focus goes back to the editor after the dialog has gone.
    await new Promise((settle) => setTimeout(settle, 20));
  });
});
