// A playing page with a soundtrack: the audio element drives the picture.
// The shown frame is the audio time's frame (never past the last frame), a
// wrap of the audio time backwards counts one more loop, and the page's button
// plays and pauses the sound. The canvas records the audio state.

export const PLAY_LABEL = 'Play animation';

/** Draws the played position with the movie clocks' seconds. */
type Draw = (position: number, seconds: number) => void;

export function driveBySoundtrack(fps: number, duration: number, canvas: HTMLCanvasElement, audio: HTMLAudioElement, button: HTMLButtonElement, draw: Draw): { redraw(): void } {
  let loops = 0;
  let previous = 0;
  let shown = -1;
  let dirty = true;
  canvas.dataset.audio = 'paused';
  const failed = () => {
    canvas.dataset.audio = 'error';
    button.disabled = true;
    button.textContent = 'Audio unavailable';
  };
  const ready = () => {
    if (canvas.dataset.audio !== 'error') button.disabled = false;
  };
  audio.addEventListener('error', failed);
  audio.addEventListener('canplay', ready);
  // The sound starts loading with the page, before the player runs: it may have failed or be ready already.
  if (audio.error) failed();
  else if (audio.readyState >= HTMLMediaElement.HAVE_FUTURE_DATA) ready();
  audio.addEventListener('play', () => {
    canvas.dataset.audio = 'playing';
    button.textContent = 'Pause animation';
  });
  audio.addEventListener('pause', () => {
    if (canvas.dataset.audio === 'error') return;
    canvas.dataset.audio = 'paused';
    button.textContent = PLAY_LABEL;
  });
  button.addEventListener('click', () => {
    if (!audio.paused) {
      audio.pause();
      return;
    }
    audio.play().catch((error: unknown) => {
      if (!(error instanceof DOMException && error.name === 'AbortError')) failed();
    });
  });
  const step = () => {
    const time = audio.currentTime;
    if (time < previous) loops += 1;
    previous = time;
    const frame = Math.min(duration - 1, Math.floor(time * fps));
    const position = loops * duration + frame;
    if (position !== shown || dirty) {
      shown = position;
      dirty = false;
      draw(position, (loops * duration) / fps + time);
    }
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
  return {
    redraw() {
      dirty = true;
    },
  };
}
