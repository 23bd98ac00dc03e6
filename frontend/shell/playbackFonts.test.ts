import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { document as fixtureDocument, layer } from '../presentation/fixtures/presentationFixtures';
import { shellPlayback } from './playback';
import { createShellState } from './shellState';

const fonts = vi.hoisted(() => ({ retired: false, checks: 0 }));
const rendered = vi.hoisted(() => ({ frames: 0, destroyed: 0 }));

vi.mock('./projectFontRegistration', () => ({
  shellProjectFonts: () => ({
    current: () => ({
      signature: '["face"]',
      ready: Promise.resolve(),
      check: () => {
        fonts.checks += 1;
        if (fonts.retired) throw new Error('Project font resources changed. Reopen Test Movie.');
      },
    }),
  }),
}));

vi.mock('../stage/testMovieRenderer', () => ({
  chooseTestMovieRenderer: async (canvas: unknown) => ({
    canvas,
    label: 'Canvas2D fallback',
    renderer: { render: () => (rendered.frames += 1), destroy: () => (rendered.destroyed += 1) },
  }),
}));

let frames: ((t: number) => void)[] = [];
beforeEach(() => {
  frames = [];
  fonts.retired = false;
  fonts.checks = 0;
  rendered.frames = 0;
  rendered.destroyed = 0;
  vi.stubGlobal('requestAnimationFrame', (callback: (t: number) => void) => frames.push(callback));
  vi.stubGlobal('document', { activeElement: null, getElementById: () => null });
});
afterEach(() => vi.unstubAllGlobals());

describe('Test Movie with project fonts', () => {
  it('checks the faces on every played frame and closes with the check sentence once they are gone', async () => {
    const shell = createShellState(createEditorStore(fixtureDocument([layer('l', [{ frame: 0, shapes: [] }])], [], 8)));
    const playback = shellPlayback(shell);
    playback.openTestMovie(false, null);
    expect(playback.testMovie.value?.status).toBe('Waiting for project fonts');
    playback.attachCanvas({} as HTMLCanvasElement);
    await vi.waitFor(() => expect(playback.testMovie.value?.pending).toBe(false));
    frames.shift()?.(0);
    expect(rendered.frames).toBe(1);
    const checked = fonts.checks;
    fonts.retired = true;
    frames.shift()?.(100);
    expect(fonts.checks).toBeGreaterThan(checked);
    expect(playback.testMovie.value).toBeNull();
    expect(rendered.destroyed).toBe(1);
    expect(shell.current.value.state.notice.value).toContain('Project font resources changed. Reopen Test Movie.');
    // The focus goes back to the editor after the dialog has gone.
    await new Promise((settle) => setTimeout(settle, 20));
  });

  it('opens Test live movie for a document with live motion once its fonts are ready', async () => {
    const slide = layer('slide', [{ frame: 0, shapes: [] }, { frame: 6, shapes: [] }]);
    slide.liveMotionSpans = [{ id: 'span', start: 0, end: 6, ease: 'linear' }];
    const shell = createShellState(createEditorStore(fixtureDocument([slide], [], 8)));
    const playback = shellPlayback(shell);
    const opened: (Element | null)[] = [];
    playback.liveMovie = (focusReturn) => opened.push(focusReturn);
    const origin = { id: 'menu' } as unknown as Element;
    playback.openTestMovie(false, origin);
    expect([playback.testMovie.value?.status, opened]).toEqual(['Waiting for project fonts', []]);
    await vi.waitFor(() => expect(opened).toEqual([origin]));
    expect([playback.testMovie.value, shell.mode.session('testMovie').value, rendered.frames]).toEqual([null, false, 0]);
  });
});
