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

const busyAllowing = new Map<string, Exclusion>();

/** The editor's busy exclusion less the sessions the caller looks after itself: one object for each set allowed. */
export function editorBusyAllowing(allowed: readonly SessionKind[]): Exclusion {
  const key = allowed.join(' ');
  let found = busyAllowing.get(key);
  if (!found) {
    found = allowed.length === 0 ? editorBusyExclusion : allowing(editorBusyExclusion, allowed);
    busyAllowing.set(key, found);
  }
  return found;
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

/** A text session starts or runs while none of these holds the editor (the text session itself does not count). */
export const textSessionExclusion: Exclusion = { sessions: ['testMovie', 'symbolWorkspace', 'sampledStage', 'liveCurves'], gestures: ['penPath', 'timelineDrag', 'libraryDrag'], busy: ['clipboardTransfer'], playback: 'timeline', drawing: 'shown' };

/** No live command opens or publishes while any of these holds the editor. */
export const liveCommandExclusion: Exclusion = { sessions: ['testMovie', 'sampledStage', 'liveCurves', 'symbolInPlace', 'symbolWorkspace', 'crossLayerSelection'], gestures: ['penPath', 'textEdit', 'timelineDrag', 'libraryDrag'], playback: 'any', drawing: 'shown' };

/** Live or sampled editing, a text edit or an unfinished Pen path holds the view's rotation. */
export const stageRotationExclusion: Exclusion = { sessions: ['sampledStage', 'liveCurves'], gestures: ['textEdit', 'penPath'] };

/** Selecting across layers is refused while any of these runs. */
export const crossLayerStartExclusion: Exclusion = { sessions: ['testMovie', 'liveCurves', 'sampledStage', 'symbolWorkspace'], gestures: ['penPath'], playback: 'timeline', drawing: 'shown' };

/** A selection across layers ends when any of these starts. */
export const crossLayerEndExclusion: Exclusion = { sessions: ['liveCurves', 'sampledStage', 'symbolWorkspace', 'testMovie'], playback: 'timeline' };

/** The document settings are held while any of these runs (an in-place scope leaves them usable). */
export const documentSettingsExclusion: Exclusion = { sessions: ['symbolWorkspace', 'advancedSymbolTimeline', 'liveCurves'], gestures: ['penPath', 'textEdit'], drawing: 'shown' };

/** Motion commands are ignored while any of these runs. */
export const motionPanelExclusion: Exclusion = { sessions: ['testMovie', 'sampledStage', 'liveCurves'], gestures: ['timelineDrag', 'penPath'], playback: 'timeline', drawing: 'shown' };

/** F10 does not open the menus while any of these runs. */
export const menuKeyExclusion: Exclusion = { sessions: ['symbolWorkspace', 'testMovie'], gestures: ['textEdit'] };

/** The context menu does not open while any of these runs. */
export const contextMenuExclusion: Exclusion = { sessions: ['testMovie'], gestures: ['timelineDrag', 'penPath'], playback: 'timeline' };

/** Timeline audio waits while a live curve session or a timeline drag holds the editor. */
export const timelineAudioHeldExclusion: Exclusion = { sessions: ['liveCurves'], gestures: ['timelineDrag'] };

/** Timeline audio does not play in symbol editing, Test Movie or the sampled stage, which play on their own. */
export const timelineAudioExclusiveExclusion: Exclusion = { sessions: ['symbolInPlace', 'symbolWorkspace', 'testMovie', 'sampledStage'] };

/** An audio import waits while any of these runs. */
export const audioImportExclusion: Exclusion = { sessions: ['symbolInPlace', 'symbolWorkspace', 'sampledStage', 'liveCurves', 'testMovie'], gestures: ['penPath', 'timelineDrag', 'libraryRename'], drawing: 'shown' };

/** Files dropped on the stage are refused while any of these runs (an in-place scope takes drops: its scene is the stage's document). */
export const stageDropExclusion: Exclusion = { sessions: ['symbolWorkspace', 'testMovie', 'liveCurves', 'sampledStage', 'crossLayerSelection'], gestures: ['penPath', 'textEdit'], playback: 'timeline', drawing: 'shown' };

/** The Library panel is held while any of these runs. */
export const libraryExclusion: Exclusion = { sessions: ['testMovie', 'symbolWorkspace', 'liveCurves', 'sampledStage'], gestures: ['penPath', 'timelineDrag', 'textEdit'], busy: ['clipboardTransfer'], playback: 'timeline', drawing: 'shown' };

/** Copy and cut events are left to the page while any of these runs. */
export const copyEventExclusion: Exclusion = { sessions: ['testMovie'], gestures: ['textEdit', 'penPath'], drawing: 'shown' };

/** The paste event is left to the page while any of these runs. */
export const pasteEventExclusion: Exclusion = { sessions: ['testMovie', 'symbolWorkspace'], gestures: ['textEdit'] };

/** A font import waits while any of these runs. */
export const fontImportExclusion: Exclusion = { sessions: ['symbolInPlace', 'symbolWorkspace', 'sampledStage', 'liveCurves', 'testMovie'], gestures: ['penPath', 'libraryRename'], playback: 'timeline', drawing: 'shown' };

/** A paste is not read while a Pen path is open or the sampled stage shows. */
export const pasteReadExclusion: Exclusion = { sessions: ['sampledStage'], gestures: ['penPath'] };

/** The color targets are read-only while any of these runs. */
export const colorTargetsExclusion: Exclusion = { sessions: ['testMovie', 'sampledStage', 'liveCurves'], gestures: ['textEdit'], playback: 'timeline', drawing: 'shown' };

/** The system clipboard commands are held while any of these runs. */
export const systemClipboardExclusion: Exclusion = { sessions: ['crossLayerSelection', 'testMovie', 'liveCurves', 'sampledStage'], gestures: ['textEdit'], busy: ['clipboardTransfer'], playback: 'timeline', drawing: 'shown' };

/** The panels are not resized while a Pen path is open or the wait for queued drawing shows. */
export const panelResizeExclusion: Exclusion = { gestures: ['penPath'], drawing: 'shown' };

/** Any playback: the timeline's or a sound alone. */
export const playbackExclusion: Exclusion = { playback: 'any' };

/** Export and publishing are held in symbol editing in place, Test Movie and an open Pen path. */
export const exportExclusion: Exclusion = { sessions: ['symbolInPlace', 'testMovie'], gestures: ['penPath'] };

/** Converting to a symbol is held while any of these runs. */
export const convertExclusion: Exclusion = { sessions: ['sampledStage', 'liveCurves', 'crossLayerSelection'], gestures: ['penPath'], drawing: 'shown' };

/** The motion commands are held while any of these runs. */
export const motionCommandExclusion: Exclusion = { sessions: ['testMovie', 'sampledStage', 'symbolWorkspace', 'crossLayerSelection'], gestures: ['timelineDrag', 'penPath'], playback: 'timeline', drawing: 'shown' };

/** Embedding a project font is held while any of these runs. */
export const embedFontExclusion: Exclusion = { sessions: ['symbolWorkspace', 'symbolInPlace', 'sampledStage'], gestures: ['penPath', 'libraryRename'], drawing: 'shown' };

/** The preferences do not open while any of these runs. */
export const preferencesExclusion: Exclusion = { sessions: ['testMovie'], gestures: ['textEdit', 'penPath'], playback: 'timeline' };

/** Test remembered movie is held during a timeline drag, an open Pen path and the shown wait for queued drawing. */
export const rememberedMovieExclusion: Exclusion = { gestures: ['timelineDrag', 'penPath'], drawing: 'shown' };

/** The layer mask preview is held while any of these runs. */
export const maskPreviewExclusion: Exclusion = { sessions: ['sampledStage', 'symbolWorkspace', 'crossLayerSelection'], gestures: ['penPath', 'timelineDrag'], playback: 'timeline', drawing: 'shown' };

/** A symbol is edited, in place or in its workspace. */
export const symbolEditingExclusion: Exclusion = { sessions: ['symbolInPlace', 'symbolWorkspace'] };

/** Live curve controls are open or the sampled stage shows: live editing. */
export const liveEditingExclusion: Exclusion = { sessions: ['sampledStage', 'liveCurves'] };

/** The timeline plays on the stage or Test Movie runs: the stage's artwork holds still. */
export const stagePlaybackExclusion: Exclusion = { sessions: ['testMovie'], playback: 'timeline' };

/** A timeline or library drag. */
export const dragExclusion: Exclusion = { gestures: ['timelineDrag', 'libraryDrag'] };

/** Test remembered movie does not open during a timeline drag or a live curve session. */
export const rememberedMovieOpenExclusion: Exclusion = { sessions: ['liveCurves'], gestures: ['timelineDrag'] };
