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

export function createLiveMovieSession(options: LiveMovieSessionOptions): LiveMovieSession {
  const { snapshot, at, validate } = options;
  const clocks = signal(true);
  const root = signal(true);
  const rendering = signal(false);
  const ready = signal(false);
  const status = signal(LIVE_MOVIE_PREPARING);
  const shown = signal<LiveMovieState | null>(null);
  const focused = signal<ButtonToken | null>(null);
  const activations = signal(0);
  let player: LiveMoviePlayer | undefined;
  let renderer: LiveMovieRenderer | undefined;
  let started = false;
  let closed = false;
  let counter = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let pointer: number | null = null;
  let hovered: ButtonToken | null = null;
  let pressed: ButtonToken | null = null;
  let keyHeld: string | null = null;
  let lastPoint: { x: number; y: number } | null = null;
  let pressView: string | null = null;

  const dialogCheck = () => {
    validate();
    if (closed) throw new Error('Live movie closed.');
  };

  const canvasOf = (): HTMLCanvasElement => {
    const canvas = options.canvas();
    if (!canvas) throw new Error('Live movie view is unavailable.');
    return canvas;
  };

  const viewText = (): string => {
    const canvas = options.canvas();
    if (!canvas) return 'null';
    const box = canvas.getBoundingClientRect();
    return JSON.stringify([box.x, box.y, box.width, box.height]);
  };

  /** A client point in document coordinates. */
  const documentPoint = (client: { x: number; y: number }) => {
    const box = canvasOf().getBoundingClientRect();
    if (!(box.width > 0) || !(box.height > 0)) throw new Error('Live movie view is unavailable.');
    return { x: ((client.x - box.left) * snapshot.width) / box.width, y: ((client.y - box.top) * snapshot.height) / box.height };
  };

  const input = (): LiveMovieInput => ({ over: hovered, down: pressed });

  const dropPointer = () => {
    const canvas = options.canvas();
    if (pointer !== null && canvas?.hasPointerCapture?.(pointer)) canvas.releasePointerCapture(pointer);
    pointer = null;
    hovered = null;
    pressed = null;
    keyHeld = null;
    pressView = null;
  };

  const presentedTokens = (state: LiveMovieState | null): ButtonToken[] => (state ? state.presentation.buttons.map((entry) => entry.token) : []);

  const pick = (state: LiveMovieState, client: { x: number; y: number }): ButtonToken | null => player!.pick(state, documentPoint(client))?.token ?? null;

  /** Brings the pointer state in line with a new state; answers the state to present. */
  const reconcile = (given: LiveMovieState): LiveMovieState => {
    let state = given;
    if (pressed !== null && state.input.down !== pressed) dropPointer();
    if (focused.peek() !== null && !presentedTokens(state).includes(focused.peek()!)) focused.value = null;
    if (lastPoint !== null && keyHeld === null) {
      if (pressView !== null && pressView !== viewText()) {
        dropPointer();
      } else {
        const hover = pick(state, lastPoint);
        if (pressed !== null && hover !== pressed) dropPointer();
        else hovered = hover;
      }
      if (state.input.over !== hovered || state.input.down !== pressed) state = player!.current(input());
    }
    return state;
  };

  const stopPending = () => {
    counter += 1;
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    renderer?.cancel();
    batch(() => {
      rendering.value = false;
      ready.value = false;
    });
  };

  const render = async (kind: LiveMovieRenderKind): Promise<void> => {
    stopPending();
    if (closed || !started) return;
    const mine = counter;
    const began = performance.now();
    const view = viewText();
    batch(() => {
      rendering.value = true;
      status.value = LIVE_MOVIE_PREPARING;
    });
    await Promise.resolve();
    const renderCheck = () => {
      validate();
      if (closed) throw new Error('Live movie closed.');
      if (counter !== mine || viewText() !== view) throw new Error('Live movie input or view changed. Render again.');
    };
    try {
      renderCheck();
      const next = kind === 'restart' ? player!.restart() : kind === 'advance' ? player!.advance(root.peek(), input()) : player!.current(input());
      const state = reconcile(next);
      renderCheck();
      await renderer!.prepare(state, renderCheck);
      renderCheck();
      renderer!.publish(canvasOf(), state);
      batch(() => {
        shown.value = state;
        ready.value = true;
        status.value = LIVE_MOVIE_READY;
      });
      if (clocks.peek()) {
        const period = 1000 / snapshot.fps;
        const took = performance.now() - began;
        timer = setTimeout(() => void render('advance'), took >= period ? period : period - took);
      }
    } catch (error) {
      if (counter === mine && !closed) {
        dropPointer();
        batch(() => {
          clocks.value = false;
          ready.value = false;
          status.value = errorText(error);
        });
      }
    } finally {
      if (counter === mine) rendering.value = false;
    }
  };

  const current = () => void render('current');
  const interactive = () => ready.peek() && !rendering.peek();

  return {
    clocks,
    root,
    rendering,
    ready,
    status,
    shown,
    focused,
    activations,
    start() {
      const begin = () => {
        if (closed) return;
        try {
          dialogCheck();
          player = createLiveMoviePlayer(snapshot, at, { validate: dialogCheck });
          renderer = createLiveMovieRenderer(snapshot, player, dialogCheck, () => {
            dropPointer();
            current();
          });
          started = true;
          current();
        } catch (error) {
          batch(() => {
            clocks.value = false;
            status.value = errorText(error);
          });
        }
      };
      (options.later ?? ((run) => requestAnimationFrame(run)))(begin);
    },
    render,
    toggleClocks() {
      clocks.value = !clocks.peek();
      current();
    },
    toggleRoot() {
      root.value = !root.peek();
      dropPointer();
      current();
    },
    step() {
      if (clocks.peek() || rendering.peek()) return;
      void render('advance');
    },
    restart() {
      dropPointer();
      focused.value = null;
      void render('restart');
    },
    cancelRendering() {
      clocks.value = false;
      dropPointer();
      stopPending();
      status.value = LIVE_MOVIE_CANCELLED;
    },
    pointerDown(event) {
      if (event.button !== 0 || !interactive() || pointer !== null || keyHeld !== null) return;
      const state = shown.peek();
      if (!state) return;
      let token: ButtonToken | null;
      try {
        token = pick(state, { x: event.clientX, y: event.clientY });
      } catch (error) {
        status.value = errorText(error);
        return;
      }
      if (token === null) return;
      const canvas = canvasOf();
      canvas.setPointerCapture?.(event.pointerId);
      canvas.focus({ preventScroll: true });
      pointer = event.pointerId;
      lastPoint = { x: event.clientX, y: event.clientY };
      pressView = viewText();
      focused.value = token;
      hovered = token;
      pressed = token;
      current();
    },
    pointerMove(event) {
      lastPoint = { x: event.clientX, y: event.clientY };
      if (!interactive()) {
        if (pointer !== null) {
          dropPointer();
          current();
        }
        return;
      }
      const state = shown.peek();
      if (!state || keyHeld !== null) return;
      let hover: ButtonToken | null;
      try {
        hover = pick(state, lastPoint);
      } catch {
        return;
      }
      if (hover !== hovered) {
        if (pressed !== null && hover !== pressed) dropPointer();
        else hovered = hover;
        current();
      }
    },
    pointerUp(event) {
      if (pointer === null || event.pointerId !== pointer) return;
      const state = shown.peek();
      let over: ButtonToken | null = null;
      try {
        if (state && interactive()) over = pick(state, { x: event.clientX, y: event.clientY });
      } catch {
        over = null;
      }
      if (pressed !== null && over === pressed && pressView === viewText()) activations.value += 1;
      dropPointer();
      current();
    },
    pointerLost(event) {
      if (pointer === null || event.pointerId !== pointer) return;
      dropPointer();
      current();
    },
    pointerLeave() {
      lastPoint = null;
      if (pointer === null && hovered !== null) {
        hovered = null;
        current();
      }
    },
    keyDown(event) {
      if (!TAKEN_KEYS.has(event.key)) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.key === 'Escape') {
        options.close();
        return;
      }
      const state = shown.peek();
      if (!interactive() || !state || event.repeat || pointer !== null || keyHeld !== null) return;
      const tokens = presentedTokens(state);
      if (tokens.length === 0) return;
      lastPoint = null;
      const index = focused.peek() === null ? -1 : tokens.indexOf(focused.peek()!);
      if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
        const next = event.key === 'ArrowRight' ? (index + 1) % tokens.length : (index <= 0 ? tokens.length : index) - 1;
        focused.value = tokens[next];
      } else {
        const token = index >= 0 ? tokens[index] : tokens[0];
        focused.value = token;
        hovered = token;
        pressed = token;
        keyHeld = event.key;
      }
      current();
    },
    keyUp(event) {
      if (!TAKEN_KEYS.has(event.key)) return;
      event.preventDefault();
      event.stopPropagation();
      if (keyHeld === null || event.key !== keyHeld) return;
      if (interactive() && pressed !== null && presentedTokens(shown.peek()).includes(pressed)) activations.value += 1;
      dropPointer();
      current();
    },
    blur() {
      if (pointer === null && keyHeld === null) return;
      dropPointer();
      current();
    },
    viewMoved() {
      if (!started) return;
      dropPointer();
      current();
    },
    dispose() {
      if (closed) return;
      stopPending();
      closed = true;
      renderer?.dispose();
      player?.dispose();
    },
  };
}
