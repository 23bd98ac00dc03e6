// The script runtime of an exported interactive page. The page carries the
// compiled program and the bounded engine's worker text; this controller runs
// the program's session tick by tick from the page's buttons, in engine
// workers started from that text, and asks the player's canvas to draw each
// new frame. Everything lives in the page; nothing is stored.
import type { ProgramSource, ProgramTimeline } from './compileClient';
import { createScriptSession, type RunOptions, type ScriptSession } from './scriptSession';
import { cloneState } from './scriptRuntime';
import { stopEngineWorkers, useEngineWorkers } from './pageEngineWorkers';

export const SCRIPT_INPUT_LIMIT = 65_536;
const DISPATCH_DEADLINE = 1_000;
const READY = 'Ready. Press Play scripts, Step script or Send JSON to run saved scripts.';
const ARTWORK_FAILED = 'Artwork could not load.';
const ARTWORK_EVENT = 'tavrin-script-artwork';

/** The player's canvas in script-artwork mode. */
interface ScriptCanvas extends HTMLCanvasElement {
  tavrinPresentScriptFrame?: (frame: number, tick: number) => void;
}

interface PageProgram {
  config: ProgramTimeline;
  frames: ProgramSource[];
  worker: string;
}

const errorText = (error: unknown): string => {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return (text === '' ? 'Script playback failed.' : text).slice(0, 2_000);
};

function readProgram(element: Element): PageProgram {
  let program: unknown;
  try {
    program = JSON.parse(element.textContent ?? '');
  } catch {
    throw new Error('The script program of this page is damaged.');
  }
  const { config, frames, worker } = (program ?? {}) as Partial<PageProgram>;
  if (typeof config !== 'object' || config === null || !Array.isArray(frames) || typeof worker !== 'string' || worker === '') throw new Error('The script program of this page is damaged.');
  return { config, frames, worker };
}

/** Starts the runtime on the page's document: reads the program, prepares the session and wires the controls. */
export function startStandaloneRuntime(page: Document): void {
  const view = page.defaultView!;
  const status = page.querySelector<HTMLElement>('#script-status');
  const play = page.querySelector<HTMLButtonElement>('#script-play');
  const step = page.querySelector<HTMLButtonElement>('#script-step');
  const form = page.querySelector<HTMLFormElement>('#script-input');
  const input = form?.querySelector<HTMLInputElement>('input');
  const send = form?.querySelector<HTMLButtonElement>('button');
  const canvas = page.querySelector<ScriptCanvas>('canvas');
  const programElement = page.querySelector('#script-program');
  if (!status || !play || !step || !form || !input || !send) return;
  const show = (text: string) => void (status.textContent = text);

  let session: ScriptSession;
  let fps: number;
  let workerUrl: string;
  try {
    if (!programElement) throw new Error('The script program of this page is missing.');
    const program = readProgram(programElement);
    programElement.remove();
    fps = program.config.fps;
    workerUrl = URL.createObjectURL(new Blob([program.worker], { type: 'text/javascript' }));
    // The session's dispatches start their engine workers from this address (see pageEngineWorkers.ts).
    useEngineWorkers(workerUrl);
    session = createScriptSession(program.config, program.frames, { initialState: {} });
  } catch (error) {
    show(errorText(error));
    return;
  }

  let ready = false;
  let closing = false;
  let playing = false;
  let running: AbortController | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const controls = () => {
    play.disabled = !ready || closing;
    const idle = ready && !closing && running === undefined && !playing;
    step.disabled = !idle;
    send.disabled = !idle;
    play.textContent = playing ? 'Pause scripts' : 'Play scripts';
  };
  const leavePlay = () => {
    playing = false;
    clearTimeout(timer);
    timer = undefined;
  };

  /** One tick of the session, with JSON input and a playback command when given. */
  async function tick(data?: unknown, playFlag?: boolean): Promise<void> {
    if (!ready || closing || running) return;
    timer = undefined;
    const started = performance.now();
    const current = session.checkpoint().timeline.tick;
    const controller = new AbortController();
    running = controller;
    controls();
    const options: RunOptions = { timeoutMs: DISPATCH_DEADLINE, signal: controller.signal };
    if (playFlag !== undefined) options.playback = [{ tick: current, playing: playFlag }];
    if (data !== undefined) options.events = [{ tick: current, data }];
    try {
      const { timeline } = (await session.runWithPresentation(1, options)).checkpoint;
      if (closing) return;
      canvas!.tavrinPresentScriptFrame!(timeline.frame, timeline.tick);
      show(`Frame ${timeline.frame + 1} · Tick ${timeline.tick}`);
      if (!timeline.playing) leavePlay();
      if (playing) timer = setTimeout(() => void tick(), Math.max(0, 1000 / fps - (performance.now() - started)));
    } catch (error) {
      leavePlay();
      if (!closing) show(controller.signal.aborted ? 'Script playback paused.' : errorText(error));
    } finally {
      if (running === controller) running = undefined;
      controls();
    }
  }

  play.addEventListener('click', () => {
    if (playing) {
      leavePlay();
      running?.abort();
      controls();
    } else if (!running) {
      playing = true;
      void tick(undefined, true);
    }
  });
  step.addEventListener('click', () => void tick(undefined, false));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (!ready || closing || running || playing) return;
    const text = input.value;
    let data: unknown;
    try {
      if (text.length > SCRIPT_INPUT_LIMIT) throw new Error('Script input exceeds 65,536 characters.');
      try {
        data = JSON.parse(text);
      } catch {
        throw new Error('Script input must be JSON text.');
      }
      data = cloneState(data);
    } catch (error) {
      show(errorText(error));
      return;
    }
    void tick(data, false);
  });
  view.addEventListener('pagehide', () => {
    closing = true;
    leavePlay();
    running?.abort();
    stopEngineWorkers();
    URL.revokeObjectURL(workerUrl);
    controls();
  });

  const artworkReady = () => canvas?.dataset.scriptArtwork === 'ready' && typeof canvas.tavrinPresentScriptFrame === 'function';
  const settle = () => {
    ready = artworkReady();
    show(ready ? READY : ARTWORK_FAILED);
    controls();
  };
  if (!canvas || canvas.dataset.scriptArtwork !== undefined) settle();
  else canvas.addEventListener(ARTWORK_EVENT, settle, { once: true });
}
