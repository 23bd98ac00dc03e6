// The Test Movie dialog: the played document on its own renderer, its
// status, and the buttons' pointer and keyboard interaction. The dialog
// only forwards events; the shell's playback owns the state and the loop.
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { Dialog } from './dialogs';
import { shellPlayback } from './playback';
import type { ShellState } from './shellState';
import './testMovie.css';

export function TestMovieDialog({ shell }: { shell: ShellState }) {
  const playback = shellPlayback(shell);
  const shown = playback.testMovie.value;
  const host = useRef<HTMLDivElement>(null);
  const input = playback.input;

  // Handed over before the browser paints the opened dialog, so that the renderer is ready for the first animation frame.
  useLayoutEffect(() => {
    const canvas = host.current?.querySelector('canvas');
    if (canvas) playback.attachCanvas(canvas);
  }, []);
  useEffect(() => {
    const release = () => {
      input.release();
      playback.inputChanged();
    };
    window.addEventListener('blur', release);
    return () => window.removeEventListener('blur', release);
  }, []);

  if (!shown) return null;
  const ready = !shown.pending && shown.error === '';
  const canvas = () => playback.canvas.value;
  const changed = () => playback.inputChanged();

  return (
    <Dialog
      kind="test-movie-dialog"
      title={shown.remembered ? 'REMEMBERED TEST MOVIE' : 'TEST MOVIE'}
      closeLabel="Close Test Movie"
      focus=".test-movie-close"
      onClose={() => playback.closeTestMovie()}
      footer={
        <>
          {shown.remembered && (
            <button type="button" disabled={!ready} onClick={() => playback.togglePlay()}>
              {shown.playing ? 'Pause remembered movie' : 'Play remembered movie'}
            </button>
          )}
          <button type="button" class="test-movie-close" onClick={() => playback.closeTestMovie()}>
            Close ×
          </button>
        </>
      }
    >
      <p class="test-movie-status" role="status">
        {shown.status}
      </p>
      {shown.remembered && shown.pending && (
        <p class="note">{shown.waitingForFonts ? 'Close cancels the preview.' : 'Preparing remembered movie. Close cancels preparation.'}</p>
      )}
      {shown.error !== '' && (
        <p class="feedback error" role="alert">
          {shown.error}
        </p>
      )}
      <div
        ref={host}
        class="test-movie-stage"
        hidden={!ready}
        onPointerDown={(event) => {
          if (!ready) return;
          const picked = playback.pick(event.clientX, event.clientY);
          if (input.pointerDown(event.pointerId, event.button === 0, picked)) {
            const element = canvas();
            element?.focus({ preventScroll: true });
            element?.setPointerCapture?.(event.pointerId);
          }
          changed();
        }}
        onPointerMove={(event) => {
          if (!ready) return;
          input.pointerMove(event.pointerId, playback.pick(event.clientX, event.clientY));
          changed();
        }}
        onPointerUp={(event) => {
          if (!ready) return;
          input.pointerUp(event.pointerId, playback.pick(event.clientX, event.clientY));
          changed();
        }}
        onPointerLeave={() => {
          input.pointerLeave();
          changed();
        }}
        onPointerCancel={() => {
          input.release();
          changed();
        }}
        onLostPointerCapture={(event) => {
          // The capture ends by itself after a release; only a capture lost during a press releases it.
          if (input.pointer !== event.pointerId) return;
          input.release();
          changed();
        }}
        onKeyDown={(event) => {
          if (!ready || event.target !== canvas()) return;
          if (input.keyDown(event.key, event.repeat)) {
            event.preventDefault();
            event.stopPropagation();
            changed();
          } else if (event.key === 'Enter' && !shown.remembered) {
            event.preventDefault();
            event.stopPropagation();
            playback.togglePlay();
          }
        }}
        onKeyUp={(event) => {
          if (input.keyUp(event.key)) {
            event.preventDefault();
            event.stopPropagation();
            changed();
          }
        }}
      >
        <canvas role="button" aria-label="Test movie interaction" tabIndex={0} />
      </div>
      {ready && shown.buttons && <p class="test-movie-buttons">{shown.buttonLine}</p>}
      {shown.remembered && !shown.buttons && <p class="test-movie-buttons">{`Button activations: ${shown.activations}`}</p>}
    </Dialog>
  );
}
