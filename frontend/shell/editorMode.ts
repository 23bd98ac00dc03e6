// What the editor is doing, as one value. Several things truly run at once,
// so the mode has one field for each kind of thing that runs beside the
// others:
// - the sessions the editor is inside, in the order they were entered: an
//   in-place symbol scope holds a Test Movie or the script editor, the
//   sampled stage holds live curve controls, and so on;
// - the one gesture under way inside them (a Pen path, a drag, a rename, a
//   text edit): their starts refuse one another, so there is at most one;
// - playback, which runs beside sessions and gestures (Test Movie opens over
//   a playing timeline, a sound previews while a Pen path is open);
// - work that holds the editor while it runs (a system clipboard transfer
//   may start while a Pen path is open);
// - queued drawing jobs in the geometry worker, which run in the background
//   of everything else.
// Commands state what excludes them as an `Exclusion`; `excludes` reads it.

export type SessionKind =
  | 'symbolInPlace'
  | 'symbolWorkspace'
  | 'advancedSymbolTimeline'
  | 'scriptEditor'
  | 'sampledStage'
  | 'liveCurves'
  | 'crossLayerSelection'
  | 'testMovie';

export type GestureKind = 'penPath' | 'timelineDrag' | 'libraryDrag' | 'libraryRename' | 'textEdit';

export type BusyKind = 'clipboardTransfer' | 'simplification';

/** The timeline plays with or without its sound, or a sound plays alone. */
export type Playback = { kind: 'stopped' } | { kind: 'timeline'; sound: boolean } | { kind: 'sound' };

/** Queued drawing jobs: none, waiting in the worker, or waiting with the controls showing the wait. */
export type DrawingWork = 'none' | 'pending' | 'shown';

export interface EditorMode {
  readonly sessions: readonly SessionKind[];
  readonly gesture: GestureKind | null;
  readonly busy: BusyKind | null;
  readonly playback: Playback;
  readonly drawing: DrawingWork;
}

export const idleMode: EditorMode = Object.freeze({ sessions: Object.freeze([]), gesture: null, busy: null, playback: Object.freeze({ kind: 'stopped' }), drawing: 'none' });

/** The timeline plays (its picture), whatever its sound does. */
export const timelinePlays = (mode: EditorMode): boolean => mode.playback.kind === 'timeline';

/** Sound plays: the timeline's, or a sound alone. */
export const soundPlays = (mode: EditorMode): boolean => mode.playback.kind === 'sound' || (mode.playback.kind === 'timeline' && mode.playback.sound);

export const inSession = (mode: EditorMode, kind: SessionKind): boolean => mode.sessions.includes(kind);

/**
 * What keeps a command or a control from starting. Each listed session,
 * gesture or busy work excludes; `playback` 'timeline' excludes while the
 * timeline plays, 'any' also while a sound plays alone; `drawing` 'shown'
 * excludes once the controls show the wait for queued drawing, 'pending' as
 * soon as drawing jobs are queued.
 */
export interface Exclusion {
  readonly sessions?: readonly SessionKind[];
  readonly gestures?: readonly GestureKind[];
  readonly busy?: readonly BusyKind[];
  readonly playback?: 'timeline' | 'any';
  readonly drawing?: 'shown' | 'pending';
}

export function excludes(mode: EditorMode, exclusion: Exclusion): boolean {
  if (exclusion.sessions?.some((kind) => mode.sessions.includes(kind))) return true;
  if (mode.gesture !== null && exclusion.gestures?.includes(mode.gesture)) return true;
  if (mode.busy !== null && exclusion.busy?.includes(mode.busy)) return true;
  if (exclusion.playback === 'timeline' && timelinePlays(mode)) return true;
  if (exclusion.playback === 'any' && mode.playback.kind !== 'stopped') return true;
  if (exclusion.drawing === 'shown' && mode.drawing === 'shown') return true;
  if (exclusion.drawing === 'pending' && mode.drawing !== 'none') return true;
  return false;
}

const ALL_GESTURES: readonly GestureKind[] = ['penPath', 'timelineDrag', 'libraryDrag', 'libraryRename', 'textEdit'];

/**
 * Everything that holds the editor for menus, dialogs, tab switches, the
 * timeline and the tools: every session but the cross-layer selection and
 * the advanced symbol timeline, every gesture, any playback, a clipboard
 * transfer, and the shown wait for queued drawing. Queued drawing that is not yet
 * shown leaves the editor free for the next drawing.
 */
export const editorBusyExclusion: Exclusion = {
  sessions: ['symbolInPlace', 'symbolWorkspace', 'scriptEditor', 'sampledStage', 'liveCurves', 'testMovie'],
  gestures: ALL_GESTURES,
  busy: ['clipboardTransfer'],
  playback: 'any',
  drawing: 'shown',
};

export function isBusy(mode: EditorMode): boolean {
  return excludes(mode, editorBusyExclusion);
}

/** The exclusion less the sessions an allowing caller looks after itself. */
export function allowing(exclusion: Exclusion, allowed: readonly SessionKind[]): Exclusion {
  return { ...exclusion, sessions: exclusion.sessions?.filter((kind) => !allowed.includes(kind)) };
}

// The mode changes. Each returns the mode itself when nothing changes, so a
// signal holding it does not notify.

export function withSession(mode: EditorMode, kind: SessionKind, open: boolean): EditorMode {
  if (mode.sessions.includes(kind) === open) return mode;
  return { ...mode, sessions: open ? [...mode.sessions, kind] : mode.sessions.filter((session) => session !== kind) };
}

/** Starts the gesture, or ends it if it is the one under way. */
export function withGesture(mode: EditorMode, kind: GestureKind, held: boolean): EditorMode {
  if (held) return mode.gesture === kind ? mode : { ...mode, gesture: kind };
  return mode.gesture === kind ? { ...mode, gesture: null } : mode;
}

/** Starts the busy work, or ends it if it is the one running. */
export function withBusy(mode: EditorMode, kind: BusyKind, held: boolean): EditorMode {
  if (held) return mode.busy === kind ? mode : { ...mode, busy: kind };
  return mode.busy === kind ? { ...mode, busy: null } : mode;
}

/** The playback from whether the timeline's picture plays and whether sound plays. */
function playbackOf(picture: boolean, sound: boolean): Playback {
  if (picture) return { kind: 'timeline', sound };
  return sound ? { kind: 'sound' } : { kind: 'stopped' };
}

export function withTimelinePlaying(mode: EditorMode, playing: boolean): EditorMode {
  if (timelinePlays(mode) === playing) return mode;
  return { ...mode, playback: playbackOf(playing, soundPlays(mode)) };
}

export function withSoundPlaying(mode: EditorMode, playing: boolean): EditorMode {
  if (soundPlays(mode) === playing) return mode;
  return { ...mode, playback: playbackOf(timelinePlays(mode), playing) };
}

export function withDrawing(mode: EditorMode, drawing: DrawingWork): EditorMode {
  return mode.drawing === drawing ? mode : { ...mode, drawing };
}
