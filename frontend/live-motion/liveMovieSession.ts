// The session behind "Test live movie": a live movie player and renderer over
// the command's snapshot, its preview clocks, the pointer and key input on the
// interaction canvas, and the renders. A render is superseded by the next one
// through a counter: only the latest may publish or report, and each checks
// the command and the view before and after every awaited step.
import { batch, signal, type Signal } from '@preact/signals';
import type { Project } from '../document/records';
import type { ButtonToken } from '../presentation/buttonSamplers';
import { createLiveMoviePlayer, type LiveMovieInput, type LiveMoviePlayer, type LiveMovieState } from '../stage/liveMoviePlayer';
import { createLiveMovieRenderer, type LiveMovieRenderer } from '../stage/liveMovieRenderer';
import { errorText } from '../document/editPipeline';

export type LiveMovieRenderKind = 'current' | 'advance' | 'restart';

export const LIVE_MOVIE_READY = 'Live movie ready. Scripts are disabled.';
export const LIVE_MOVIE_PREPARING = 'Preparing live movie…';
export const LIVE_MOVIE_CANCELLED = 'Rendering cancelled. Render retries the retained tick.';

export interface LiveMovieSessionOptions {
  snapshot: Project;
  at: number;
  validate(): void;
  close(): void;
  /** The interaction canvas, once mounted. */
  canvas(): HTMLCanvasElement | null;
  /** Schedules the start; the dialog passes the animation frame. */
  later?: (start: () => void) => void;
}

export interface LiveMovieSession {
  readonly clocks: Signal<boolean>;
  readonly root: Signal<boolean>;
  readonly rendering: Signal<boolean>;
  readonly ready: Signal<boolean>;
  readonly status: Signal<string>;
  /** The presented state, or null before the first frame. */
  readonly shown: Signal<LiveMovieState | null>;
  readonly focused: Signal<ButtonToken | null>;
  readonly activations: Signal<number>;
  start(): void;
  render(kind: LiveMovieRenderKind): Promise<void>;
  toggleClocks(): void;
  toggleRoot(): void;
  step(): void;
  restart(): void;
  cancelRendering(): void;
  pointerDown(event: PointerEvent): void;
  pointerMove(event: PointerEvent): void;
  pointerUp(event: PointerEvent): void;
  pointerLost(event: PointerEvent): void;
  pointerLeave(): void;
  keyDown(event: KeyboardEvent): void;
  keyUp(event: KeyboardEvent): void;
  blur(): void;
  /** Window scrolling or resizing: the view moved. */
  viewMoved(): void;
  dispose(): void;
}

const TAKEN_KEYS = new Set([' ', 'Enter', 'ArrowLeft', 'ArrowRight', 'Escape']);
/** What a session holds: the options, the shown signals, the player and renderer once started, and the pointer or key press under way. */
interface MovieState {
  options: LiveMovieSessionOptions;
  clocks: Signal<boolean>;
  root: Signal<boolean>;
  rendering: Signal<boolean>;
  ready: Signal<boolean>;
  status: Signal<string>;
  shown: Signal<LiveMovieState | null>;
  focused: Signal<ButtonToken | null>;
  activations: Signal<number>;
  player?: LiveMoviePlayer;
  renderer?: LiveMovieRenderer;
  started: boolean;
  closed: boolean;
  /** Bumped by every render and cancel: only the latest render may publish or report. */
  counter: number;
  timer?: ReturnType<typeof setTimeout>;
  pointer: number | null;
  hovered: ButtonToken | null;
  pressed: ButtonToken | null;
  keyHeld: string | null;
  lastPoint: { x: number; y: number } | null;
  /** The view at the press; a press released over another view does not activate. */
  pressView: string | null;
}

const dialogCheck = (movie: MovieState) => {
  movie.options.validate();
  if (movie.closed) throw new Error('Live movie closed.');
};

const canvasOf = (movie: MovieState): HTMLCanvasElement => {
  const canvas = movie.options.canvas();
  if (!canvas) throw new Error('Live movie view is unavailable.');
  return canvas;
};

const viewText = (movie: MovieState): string => {
  const canvas = movie.options.canvas();
  if (!canvas) return 'null';
  const box = canvas.getBoundingClientRect();
  return JSON.stringify([box.x, box.y, box.width, box.height]);
};

/** A client point in document coordinates. */
const documentPoint = (movie: MovieState, client: { x: number; y: number }) => {
  const box = canvasOf(movie).getBoundingClientRect();
  const { snapshot } = movie.options;
  if (!(box.width > 0) || !(box.height > 0)) throw new Error('Live movie view is unavailable.');
  return { x: ((client.x - box.left) * snapshot.width) / box.width, y: ((client.y - box.top) * snapshot.height) / box.height };
};

const input = (movie: MovieState): LiveMovieInput => ({ over: movie.hovered, down: movie.pressed });

function dropPointer(movie: MovieState): void {
  const canvas = movie.options.canvas();
  if (movie.pointer !== null && canvas?.hasPointerCapture?.(movie.pointer)) canvas.releasePointerCapture(movie.pointer);
  movie.pointer = null;
  movie.hovered = null;
  movie.pressed = null;
  movie.keyHeld = null;
  movie.pressView = null;
}

const presentedTokens = (state: LiveMovieState | null): ButtonToken[] => (state ? state.presentation.buttons.map((entry) => entry.token) : []);

const pick = (movie: MovieState, state: LiveMovieState, client: { x: number; y: number }): ButtonToken | null => movie.player!.pick(state, documentPoint(movie, client))?.token ?? null;

/** Brings the pointer state in line with a new state; answers the state to present. */
function reconcile(movie: MovieState, given: LiveMovieState): LiveMovieState {
  const { focused } = movie;
  let state = given;
  if (movie.pressed !== null && state.input.down !== movie.pressed) dropPointer(movie);
  if (focused.peek() !== null && !presentedTokens(state).includes(focused.peek()!)) focused.value = null;
  if (movie.lastPoint !== null && movie.keyHeld === null) {
    if (movie.pressView !== null && movie.pressView !== viewText(movie)) {
      dropPointer(movie);
    } else {
      const hover = pick(movie, state, movie.lastPoint);
      if (movie.pressed !== null && hover !== movie.pressed) dropPointer(movie);
      else movie.hovered = hover;
    }
    if (state.input.over !== movie.hovered || state.input.down !== movie.pressed) state = movie.player!.current(input(movie));
  }
  return state;
}

function stopPending(movie: MovieState): void {
  movie.counter += 1;
  if (movie.timer !== undefined) clearTimeout(movie.timer);
  movie.timer = undefined;
  movie.renderer?.cancel();
  batch(() => {
    movie.rendering.value = false;
    movie.ready.value = false;
  });
}

async function renderMovie(movie: MovieState, kind: LiveMovieRenderKind): Promise<void> {
  stopPending(movie);
  if (movie.closed || !movie.started) return;
  const { clocks, status } = movie;
  const mine = movie.counter;
  const began = performance.now();
  const view = viewText(movie);
  batch(() => {
    movie.rendering.value = true;
    status.value = LIVE_MOVIE_PREPARING;
  });
  await Promise.resolve();
  const renderCheck = () => {
    movie.options.validate();
    if (movie.closed) throw new Error('Live movie closed.');
    if (movie.counter !== mine || viewText(movie) !== view) throw new Error('Live movie input or view changed. Render again.');
  };
  try {
    renderCheck();
    const player = movie.player!;
    const next = kind === 'restart' ? player.restart() : kind === 'advance' ? player.advance(movie.root.peek(), input(movie)) : player.current(input(movie));
    const state = reconcile(movie, next);
    renderCheck();
    await movie.renderer!.prepare(state, renderCheck);
    renderCheck();
    movie.renderer!.publish(canvasOf(movie), state);
    batch(() => {
      movie.shown.value = state;
      movie.ready.value = true;
      status.value = LIVE_MOVIE_READY;
    });
    if (clocks.peek()) {
      const period = 1000 / movie.options.snapshot.fps;
      const took = performance.now() - began;
      movie.timer = setTimeout(() => void renderMovie(movie, 'advance'), took >= period ? period : period - took);
    }
  } catch (error) {
    if (movie.counter === mine && !movie.closed) {
      dropPointer(movie);
      batch(() => {
        clocks.value = false;
        movie.ready.value = false;
        status.value = errorText(error);
      });
    }
  } finally {
    if (movie.counter === mine) movie.rendering.value = false;
  }
}

const current = (movie: MovieState) => void renderMovie(movie, 'current');
const interactive = (movie: MovieState) => movie.ready.peek() && !movie.rendering.peek();

/** Drops the pointer or key press under way and renders the current state again. */
function dropAndRender(movie: MovieState): void {
  dropPointer(movie);
  current(movie);
}

/** Creates the player and renderer on the next frame the dialog gives, then renders the current state. */
function startMovie(movie: MovieState): void {
  const { options } = movie;
  const begin = () => {
    if (movie.closed) return;
    try {
      const check = () => dialogCheck(movie);
      check();
      const player = createLiveMoviePlayer(options.snapshot, options.at, { validate: check });
      movie.player = player;
      movie.renderer = createLiveMovieRenderer(options.snapshot, player, check, () => dropAndRender(movie));
      movie.started = true;
      current(movie);
    } catch (error) {
      batch(() => {
        movie.clocks.value = false;
        movie.status.value = errorText(error);
      });
    }
  };
  (options.later ?? ((run) => requestAnimationFrame(run)))(begin);
}

/** A primary press on a button captures the pointer, focuses and presses it. */
function pointerDown(movie: MovieState, event: PointerEvent): void {
  if (event.button !== 0 || !interactive(movie) || movie.pointer !== null || movie.keyHeld !== null) return;
  const state = movie.shown.peek();
  if (!state) return;
  let token: ButtonToken | null;
  try {
    token = pick(movie, state, { x: event.clientX, y: event.clientY });
  } catch (error) {
    movie.status.value = errorText(error);
    return;
  }
  if (token === null) return;
  const canvas = canvasOf(movie);
  canvas.setPointerCapture?.(event.pointerId);
  canvas.focus({ preventScroll: true });
  movie.pointer = event.pointerId;
  movie.lastPoint = { x: event.clientX, y: event.clientY };
  movie.pressView = viewText(movie);
  movie.focused.value = token;
  movie.hovered = token;
  movie.pressed = token;
  current(movie);
}

/** The button under a moving pointer becomes the hovered one; leaving the pressed button drops the press. */
function pointerMove(movie: MovieState, event: PointerEvent): void {
  movie.lastPoint = { x: event.clientX, y: event.clientY };
  if (!interactive(movie)) {
    if (movie.pointer !== null) dropAndRender(movie);
    return;
  }
  const state = movie.shown.peek();
  if (!state || movie.keyHeld !== null) return;
  let hover: ButtonToken | null;
  try {
    hover = pick(movie, state, movie.lastPoint);
  } catch {
    return;
  }
  if (hover !== movie.hovered) {
    if (movie.pressed !== null && hover !== movie.pressed) dropPointer(movie);
    else movie.hovered = hover;
    current(movie);
  }
}

/** A release over the pressed button in the view of the press activates it. */
function pointerUp(movie: MovieState, event: PointerEvent): void {
  if (movie.pointer === null || event.pointerId !== movie.pointer) return;
  const state = movie.shown.peek();
  let over: ButtonToken | null = null;
  try {
    if (state && interactive(movie)) over = pick(movie, state, { x: event.clientX, y: event.clientY });
  } catch {
    over = null;
  }
  if (movie.pressed !== null && over === movie.pressed && movie.pressView === viewText(movie)) movie.activations.value += 1;
  dropAndRender(movie);
}

/** The arrow keys move the focus between buttons; Space and Enter press the focused one; Escape closes. */
function keyDown(movie: MovieState, event: KeyboardEvent): void {
  if (!TAKEN_KEYS.has(event.key)) return;
  event.preventDefault();
  event.stopPropagation();
  if (event.key === 'Escape') {
    movie.options.close();
    return;
  }
  const { focused } = movie;
  const state = movie.shown.peek();
  if (!interactive(movie) || !state || event.repeat || movie.pointer !== null || movie.keyHeld !== null) return;
  const tokens = presentedTokens(state);
  if (tokens.length === 0) return;
  movie.lastPoint = null;
  const index = focused.peek() === null ? -1 : tokens.indexOf(focused.peek()!);
  if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
    const next = event.key === 'ArrowRight' ? (index + 1) % tokens.length : (index <= 0 ? tokens.length : index) - 1;
    focused.value = tokens[next];
  } else {
    const token = index >= 0 ? tokens[index] : tokens[0];
    focused.value = token;
    movie.hovered = token;
    movie.pressed = token;
    movie.keyHeld = event.key;
  }
  current(movie);
}

/** Releasing the key that pressed a still presented button activates it. */
function keyUp(movie: MovieState, event: KeyboardEvent): void {
  if (!TAKEN_KEYS.has(event.key)) return;
  event.preventDefault();
  event.stopPropagation();
  if (movie.keyHeld === null || event.key !== movie.keyHeld) return;
  if (interactive(movie) && movie.pressed !== null && presentedTokens(movie.shown.peek()).includes(movie.pressed)) movie.activations.value += 1;
  dropAndRender(movie);
}

export function createLiveMovieSession(options: LiveMovieSessionOptions): LiveMovieSession {
  const movie: MovieState = {
    options,
    clocks: signal(true),
    root: signal(true),
    rendering: signal(false),
    ready: signal(false),
    status: signal(LIVE_MOVIE_PREPARING),
    shown: signal<LiveMovieState | null>(null),
    focused: signal<ButtonToken | null>(null),
    activations: signal(0),
    started: false,
    closed: false,
    counter: 0,
    pointer: null,
    hovered: null,
    pressed: null,
    keyHeld: null,
    lastPoint: null,
    pressView: null,
  };
  const { clocks, root, rendering, ready, status, shown, focused, activations } = movie;
  return {
    clocks,
    root,
    rendering,
    ready,
    status,
    shown,
    focused,
    activations,
    start: () => startMovie(movie),
    render: (kind) => renderMovie(movie, kind),
    toggleClocks() {
      clocks.value = !clocks.peek();
      current(movie);
    },
    toggleRoot() {
      root.value = !root.peek();
      dropAndRender(movie);
    },
    step() {
      if (clocks.peek() || rendering.peek()) return;
      void renderMovie(movie, 'advance');
    },
    restart() {
      dropPointer(movie);
      focused.value = null;
      void renderMovie(movie, 'restart');
    },
    cancelRendering() {
      clocks.value = false;
      dropPointer(movie);
      stopPending(movie);
      status.value = LIVE_MOVIE_CANCELLED;
    },
    pointerDown: (event) => pointerDown(movie, event),
    pointerMove: (event) => pointerMove(movie, event),
    pointerUp: (event) => pointerUp(movie, event),
    pointerLost(event) {
      if (movie.pointer === null || event.pointerId !== movie.pointer) return;
      dropAndRender(movie);
    },
    pointerLeave() {
      movie.lastPoint = null;
      if (movie.pointer === null && movie.hovered !== null) {
        movie.hovered = null;
        current(movie);
      }
    },
    keyDown: (event) => keyDown(movie, event),
    keyUp: (event) => keyUp(movie, event),
    blur() {
      if (movie.pointer === null && movie.keyHeld === null) return;
      dropAndRender(movie);
    },
    viewMoved() {
      if (!movie.started) return;
      dropAndRender(movie);
    },
    dispose() {
      if (movie.closed) return;
      stopPending(movie);
      movie.closed = true;
      movie.renderer?.dispose();
      movie.player?.dispose();
    },
  };
}
