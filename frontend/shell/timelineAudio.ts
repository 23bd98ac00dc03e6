// The sound of timeline playback: a run mixes the whole timeline from the
// project folder's WAV files at the audio context's rate, then loops it from
// the frame playing started on, and the play loop takes its frame from what
// is heard. A run lives only while the document, folder and revision it was
// made for stay current and nothing else takes the editor.
import { clearNotice, setStatus, showNotice } from '../document/editorView';
import type { EditorStore } from '../document/editorStore';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import type { AudioReading } from '../presentation/playbackClock';
import { createTimelineAudioLoop, type PlaybackContext, type TimelineAudioLoop } from '../sound/audioPlayback';
import { openAudioStore, type AudioStore } from '../sound/audioStore';
import { prepareProjectAudio } from '../sound/projectAudio';
import type { ShellState } from './shellState';
import { timelineAudioExclusiveExclusion, timelineAudioHeldExclusion } from './editorMode';

export const PREPARING_TIMELINE_AUDIO = 'Preparing timeline audio…';
export const PLAYING_TIMELINE_AUDIO = 'Playing timeline audio.';
const SOURCE_CHANGED = 'Timeline audio source changed.';
const PREPARATION_MS = 60_000;

/** The parts of an `AudioContext` a run uses. */
export type TimelineAudioContext = PlaybackContext & Pick<AudioContext, 'close'>;

/** What playback hears from a run that started. */
export interface TimelineAudioEvents {
  /** The loop runs (`silent` false), or the audio output never came up and playback goes on without it. */
  ready(silent: boolean): void;
  /** The run ended by itself (a failure or a changed source). */
  ended(): void;
}

/**
 * The timeline audio that can drive playback: `start` answers false when its
 * conditions do not hold (playback then runs silently on the wall clock).
 */
export interface TimelineAudio {
  start(frame: number, events: TimelineAudioEvents): boolean;
  /** The run's reading, or null once the run is no longer valid (which ends it). */
  reading(): AudioReading | null;
  /** Whether the run loops (an ended looping run stops playback). */
  looping(): boolean;
  /** Ends the run, if any, without telling playback. */
  stop(): void;
}

/** Where a run's audio context and WAV files come from; tests put others in. */
export const timelineAudioPlatform = {
  context: (): TimelineAudioContext | null => (typeof AudioContext === 'function' ? new AudioContext() : null),
  store: (folder: string): Pick<AudioStore, 'readAudio'> => openAudioStore(folder),
  /** How long a finished mix waits for a suspended context (no sound card) before playback goes on silently. */
  resumeGraceMs: 1_000,
};

interface Run {
  store: EditorStore;
  context: TimelineAudioContext;
  abort: AbortController;
  document: Project;
  folder: string;
  revision: number;
  firstFrame: number;
  events: TimelineAudioEvents;
  loop?: TimelineAudioLoop;
  timer?: ReturnType<typeof setTimeout>;
}

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function createTimelineAudio(shell: ShellState): TimelineAudio {
  let run: Run | undefined;

  /** An edit, a pending live edit, a timeline drag or a dialog. */
  const held = () => shell.current.value.state.busy.value !== '' || shell.mode.excludes(timelineAudioHeldExclusion).value || shell.dialog.value !== null;
  /** Symbol editing, Test Movie or another playback of its own. */
  const exclusive = () =>
    shell.mode.excludes(timelineAudioExclusiveExclusion).value || shell.current.value.state.liveMotionView.value;

  const valid = (r: Run): boolean => {
    const state = r.store.state;
    return (
      run === r &&
      shell.current.value === r.store &&
      state.document.value === r.document &&
      state.folder.value === r.folder &&
      state.revision.value === r.revision &&
      !held() &&
      (r.loop ? shell.mode.timelinePlaying.value : state.frame.value === r.firstFrame)
    );
  };
  const check = (r: Run) => {
    if (!valid(r)) throw new Error(SOURCE_CHANGED);
  };

  /** Forgets the run and releases everything it holds; `failure` is shown on the error line. */
  const end = (r: Run, failure?: unknown): boolean => {
    if (run !== r) return false;
    run = undefined;
    const status = r.store.state.status.value;
    if (status === PREPARING_TIMELINE_AUDIO || status === PLAYING_TIMELINE_AUDIO) setStatus(r.store, '');
    clearTimeout(r.timer);
    r.abort.abort(new DOMException(SOURCE_CHANGED, 'AbortError'));
    r.loop?.stop();
    void Promise.resolve()
      .then(() => r.context.close())
      .catch(() => undefined);
    if (failure !== undefined) showNotice(r.store, failure instanceof Error ? failure : new Error(String(failure)));
    return true;
  };
  const fail = (r: Run, failure: unknown) => {
    if (end(r, failure)) r.events.ended();
  };

  const prepare = async (r: Run, copy: Project, resumed: Promise<unknown>) => {
    const files = timelineAudioPlatform.store(r.folder);
    const used = new Set((copy.audioClips ?? []).map((clip) => clip.assetId));
    const stereo = copy.assets.some((asset) => used.has(asset.id) && asset.audio?.channels === 2);
    const loader = async (path: string, signal: AbortSignal) => {
      check(r);
      const bytes = await files.readAudio(path, signal);
      check(r);
      return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'audio/wav' });
    };
    const mix = await prepareProjectAudio(copy, loader, {
      signal: r.abort.signal,
      timeoutMs: PREPARATION_MS,
      sampleRate: r.context.sampleRate,
      channelCount: stereo ? 2 : 1,
      startFrame: 0,
      endFrame: copy.duration,
    });
    check(r);
    if (r.context.state !== 'running') await Promise.race([resumed, delay(timelineAudioPlatform.resumeGraceMs)]);
    check(r);
    if (r.context.state !== 'running') {
      // Without an audio output the context never runs: playback goes on, on the wall clock.
      end(r, new Error('Audio context did not resume.'));
      r.events.ready(true);
      return;
    }
    clearTimeout(r.timer);
    r.loop = createTimelineAudioLoop(r.context, mix.channels, copy.fps, copy.duration, r.firstFrame);
    setStatus(r.store, PLAYING_TIMELINE_AUDIO);
    r.events.ready(false);
  };

  return {
    start(frame, events) {
      if (run) end(run);
      const store = shell.current.value;
      const state = store.state;
      const document = state.document.value;
      const folder = state.folder.value;
      if (folder === null || (document.audioClips?.length ?? 0) === 0 || exclusive() || held()) return false;
      let context: TimelineAudioContext | null;
      try {
        context = timelineAudioPlatform.context();
      } catch {
        context = null;
      }
      if (!context) return false;
      const copy = validateProject(structuredClone(document));
      const r: Run = { store, context, abort: new AbortController(), document, folder, revision: state.revision.value, firstFrame: frame, events };
      run = r;
      clearNotice(store);
      setStatus(store, PREPARING_TIMELINE_AUDIO);
      const resumed = Promise.resolve()
        .then(() => context.resume())
        .catch(() => undefined);
      r.timer = setTimeout(() => fail(r, new Error('Timeline audio preparation timed out.')), PREPARATION_MS);
      void prepare(r, copy, resumed).catch((error: unknown) => {
        if (run === r) fail(r, error);
      });
      return true;
    },
    reading() {
      const r = run;
      if (!r?.loop) return null;
      if (!valid(r)) {
        end(r);
        return null;
      }
      try {
        const at = r.loop.position();
        return { frame: at.frame, position: at.absoluteFrame, firstFrame: r.firstFrame };
      } catch (error) {
        end(r, error);
        return null;
      }
    },
    looping: () => run?.loop !== undefined,
    stop() {
      if (run) end(run);
    },
  };
}
