// The editor's mode as a signal, with the reads components and commands make
// of it. Each read is a computed over the mode, so it notifies only when its
// own answer changes.
import { computed, signal, type ReadonlySignal } from '@preact/signals';
import {
  excludes,
  idleMode,
  inSession,
  soundPlays,
  timelinePlays,
  withBusy,
  withDrawing,
  withGesture,
  withSession,
  withSoundPlaying,
  withTimelinePlaying,
  type BusyKind,
  type DrawingWork,
  type EditorMode,
  type Exclusion,
  type GestureKind,
  type SessionKind,
} from './editorMode';

export interface EditorModeState {
  readonly value: ReadonlySignal<EditorMode>;
  session(kind: SessionKind): ReadonlySignal<boolean>;
  gesture(kind: GestureKind): ReadonlySignal<boolean>;
  busy(kind: BusyKind): ReadonlySignal<boolean>;
  /** The timeline plays (its picture). */
  readonly timelinePlaying: ReadonlySignal<boolean>;
  /** Sound plays: the timeline's or a sound alone. */
  readonly soundPlaying: ReadonlySignal<boolean>;
  /** Drawing jobs wait or run in the geometry worker. */
  readonly drawingPending: ReadonlySignal<boolean>;
  /** The controls show the wait for queued drawing work. */
  readonly drawingShown: ReadonlySignal<boolean>;
  /** Whether the mode holds what the exclusion names; pass a constant exclusion. */
  excludes(exclusion: Exclusion): ReadonlySignal<boolean>;
  setSession(kind: SessionKind, open: boolean): void;
  setGesture(kind: GestureKind, held: boolean): void;
  setBusy(kind: BusyKind, held: boolean): void;
  setTimelinePlaying(playing: boolean): void;
  setSoundPlaying(playing: boolean): void;
  setDrawing(drawing: DrawingWork): void;
}

export function createEditorModeState(): EditorModeState {
  const mode = signal<EditorMode>(idleMode);
  const cached = <K>(read: (mode: EditorMode, key: K) => boolean) => {
    const reads = new Map<K, ReadonlySignal<boolean>>();
    return (key: K) => {
      let found = reads.get(key);
      if (!found) {
        found = computed(() => read(mode.value, key));
        reads.set(key, found);
      }
      return found;
    };
  };
  const change = (next: EditorMode) => {
    if (next !== mode.peek()) mode.value = next;
  };
  return {
    value: mode,
    session: cached(inSession),
    gesture: cached((current, kind: GestureKind) => current.gesture === kind),
    busy: cached((current, kind: BusyKind) => current.busy === kind),
    timelinePlaying: computed(() => timelinePlays(mode.value)),
    soundPlaying: computed(() => soundPlays(mode.value)),
    drawingPending: computed(() => mode.value.drawing !== 'none'),
    drawingShown: computed(() => mode.value.drawing === 'shown'),
    excludes: cached(excludes),
    setSession: (kind, open) => change(withSession(mode.peek(), kind, open)),
    setGesture: (kind, held) => change(withGesture(mode.peek(), kind, held)),
    setBusy: (kind, held) => change(withBusy(mode.peek(), kind, held)),
    setTimelinePlaying: (playing) => change(withTimelinePlaying(mode.peek(), playing)),
    setSoundPlaying: (playing) => change(withSoundPlaying(mode.peek(), playing)),
    setDrawing: (drawing) => change(withDrawing(mode.peek(), drawing)),
  };
}
