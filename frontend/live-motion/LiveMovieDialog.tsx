// The body of "Test live movie": the interaction canvas, the preview clock and
// root playback buttons, step, render, restart and cancel, and the position,
// button and status lines of the session.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Project } from '../document/records';
import { createLiveMovieSession } from './liveMovieSession';

export interface LiveMovieDialogProps {
  snapshot: Project;
  at: number;
  validate(): void;
  close(): void;
}

export function LiveMovieDialog({ snapshot, at, validate, close }: LiveMovieDialogProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [session] = useState(() => createLiveMovieSession({ snapshot, at, validate, close, canvas: () => canvas.current }));
  useEffect(() => {
    session.start();
    const moved = () => session.viewMoved();
    window.addEventListener('scroll', moved);
    window.addEventListener('resize', moved);
    return () => {
      window.removeEventListener('scroll', moved);
      window.removeEventListener('resize', moved);
      session.dispose();
    };
  }, []);
  const state = session.shown.value;
  const rendering = session.rendering.value;
  const ready = session.ready.value;
  const clocks = session.clocks.value;
  const rootPlaying = session.root.value;
  const focusedName = state?.presentation.buttons.find((entry) => entry.token === session.focused.value)?.name ?? 'None';
  const position = `Frame ${state ? state.frame + 1 : '—'} · Tick ${state ? state.tick : 0} · ${rootPlaying ? 'Root playing' : 'Root paused'}`;
  return (
    <div class="live-command live-movie">
      <p>Live tweens and stored symbol timelines play without changing artwork. Scripts are disabled.</p>
      <div class="live-movie-view" style={{ aspectRatio: `${snapshot.width} / ${snapshot.height}` }}>
        <canvas
          ref={canvas}
          class="live-movie-canvas"
          role="button"
          tabIndex={0}
          aria-label="Live movie interaction"
          aria-disabled={rendering || !ready ? 'true' : 'false'}
          width={snapshot.width}
          height={snapshot.height}
          style={{ opacity: ready ? 1 : 0 }}
          onPointerDown={(event) => session.pointerDown(event)}
          onPointerMove={(event) => session.pointerMove(event)}
          onPointerUp={(event) => session.pointerUp(event)}
          onPointerCancel={(event) => session.pointerLost(event)}
          onLostPointerCapture={(event) => session.pointerLost(event)}
          onPointerLeave={() => session.pointerLeave()}
          onKeyDown={(event) => session.keyDown(event)}
          onKeyUp={(event) => session.keyUp(event)}
          onBlur={() => session.blur()}
        />
      </div>
      <div class="live-buttons">
        <button type="button" class="live-movie-clocks" onClick={() => session.toggleClocks()}>
          {clocks ? 'Pause preview clocks' : 'Play preview clocks'}
        </button>
        <button type="button" onClick={() => session.toggleRoot()}>
          {rootPlaying ? 'Pause live root' : 'Play live root'}
        </button>
        <button type="button" aria-disabled={clocks || rendering ? 'true' : 'false'} onClick={() => session.step()}>
          Step live preview
        </button>
      </div>
      <div class="live-buttons">
        <button type="button" onClick={() => void session.render('current')}>
          Render live movie
        </button>
        <button type="button" onClick={() => session.restart()}>
          Restart live movie
        </button>
        <button type="button" disabled={!rendering} onClick={() => session.cancelRendering()}>
          Cancel live rendering
        </button>
      </div>
      <p class="hint">Pause the root to keep movie clips running independently. Pause preview clocks to hold everything.</p>
      <p class="live-movie-position" aria-label="Live movie position">
        {position}
      </p>
      <p class="live-movie-buttons" aria-label="Live movie buttons">
        {`Button: ${focusedName} · Activations: ${session.activations.value}`}
      </p>
      <p class="live-status" role="status" aria-label="Live movie status">
        {session.status.value}
      </p>
    </div>
  );
}
