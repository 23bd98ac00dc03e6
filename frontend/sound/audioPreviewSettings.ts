// The settings of the "Preview audio" dialog as the user typed them, and the
// preparation they ask for: the saved document's clips (from the project
// folder or from the files chosen for each referenced WAV), or one temporary
// WAV placed on the timeline with a gain and fades. One preparation runs at a
// time; a newer one, a changed setting or closing the dialog drops the older
// without showing its outcome.
import type { Project } from '../document/records';
import { PREPARATION_CANCELLED, prepareSavedPreview, prepareTemporaryPreview, type PreparedPreview, type PreviewChannels, type PreviewRate } from './audioPreview';
import { errorText } from './audioPreviewPlayer';
import type { AudioAssetLoader, AudioBlobLike } from './projectAudio';

/** The dialog's settings; numbers stay the typed text until preparation reads them. */
export interface PreviewSettings {
  rate: PreviewRate;
  channels: PreviewChannels;
  /** Saved mode: the project folder's WAVs rather than chosen files. */
  useFolder: boolean;
  /** Saved mode: the chosen file for each referenced path. */
  files: ReadonlyMap<string, AudioBlobLike>;
  /** Temporary mode: the WAV to preview. */
  file: AudioBlobLike | null;
  startFrame: string;
  gain: string;
  fadeIn: string;
  fadeOut: string;
  firstFrame: string;
  lastFrame: string;
}

/** What the dialog was opened over. */
export interface PreviewGivens {
  saved: boolean;
  document: Project;
  fps: number;
  duration: number;
  folderLoader?: AudioAssetLoader;
}

/** The settings a dialog opens with: the whole document, the folder's WAVs where there is a folder. */
export function initialPreviewSettings(duration: number, hasFolder: boolean): PreviewSettings {
  return {
    rate: 'keep',
    channels: 'keep',
    useFolder: hasFolder,
    files: new Map(),
    file: null,
    startFrame: '1',
    gain: '1',
    fadeIn: '0',
    fadeOut: '0',
    firstFrame: '1',
    lastFrame: String(duration),
  };
}

/** The asset paths the document's clips use, each once, in clip order. */
export function referencedAudioPaths(document: Project): string[] {
  return [...new Set((document.audioClips ?? []).map((clip) => document.assets.find((asset) => asset.id === clip.assetId)?.path ?? ''))];
}

/** Preparation can start: a temporary WAV is chosen, or every referenced WAV comes from the folder or a chosen file. */
export function previewReady(settings: PreviewSettings, saved: boolean, referenced: readonly string[]): boolean {
  return saved ? settings.useFolder || referenced.every((path) => settings.files.has(path)) : settings.file !== null;
}

/** The files with the one chosen for a path (none: the choice is cleared). */
export function withChosenFile(files: ReadonlyMap<string, AudioBlobLike>, path: string, chosen: AudioBlobLike | undefined): Map<string, AudioBlobLike> {
  const next = new Map(files);
  if (chosen) next.set(path, chosen);
  else next.delete(path);
  return next;
}

/** Prepares the preview the settings ask for. */
export function prepareAudioPreview(settings: PreviewSettings, givens: PreviewGivens, signal: AbortSignal): Promise<PreparedPreview> {
  const range = { firstFrame: Number(settings.firstFrame), lastFrame: Number(settings.lastFrame), rate: settings.rate };
  if (givens.saved) {
    const folderLoader = settings.useFolder ? givens.folderLoader : undefined;
    return prepareSavedPreview({ ...range, document: givens.document, channels: settings.channels, folderLoader, files: settings.files }, signal);
  }
  return prepareTemporaryPreview(
    {
      ...range,
      fps: givens.fps,
      duration: givens.duration,
      file: settings.file,
      startFrame: Number(settings.startFrame),
      gain: Number(settings.gain),
      fadeInMs: Number(settings.fadeIn),
      fadeOutMs: Number(settings.fadeOut),
    },
    signal,
  );
}

export interface PreparationHooks {
  preparing(on: boolean): void;
  prepared(result: PreparedPreview): void;
  status(text: string): void;
  error(text: string): void;
}

export interface PreviewPreparation {
  /** Prepares the settings' preview, overtaking the running preparation. */
  start(settings: PreviewSettings, givens: PreviewGivens): Promise<void>;
  /** Cancels the running preparation, which then says it was cancelled. */
  cancel(): void;
  /** Drops the running preparation without showing its outcome. */
  discard(): void;
}

const cancelledError = () => new DOMException(PREPARATION_CANCELLED, 'AbortError');

export function createPreviewPreparation(hooks: PreparationHooks): PreviewPreparation {
  let generation = 0;
  let running: AbortController | null = null;
  return {
    async start(settings, givens) {
      const mine = ++generation;
      const abort = new AbortController();
      running = abort;
      try {
        const work = prepareAudioPreview(settings, givens, abort.signal);
        hooks.preparing(true);
        hooks.status('Preparing audio...');
        const result = await work;
        if (mine !== generation) throw new Error('Stale audio preparation.');
        hooks.prepared(result);
        hooks.status('Audio prepared. Playback starts only when you press Play.');
      } catch (failure) {
        if (mine !== generation) return;
        const cancelled = abort.signal.aborted && !(abort.signal.reason instanceof Error && abort.signal.reason.message === 'Audio preparation timed out.');
        hooks.status(cancelled ? PREPARATION_CANCELLED : 'Preparation failed.');
        hooks.error(errorText(failure));
      } finally {
        if (mine === generation) {
          running = null;
          hooks.preparing(false);
        }
      }
    },
    cancel() {
      running?.abort(cancelledError());
    },
    discard() {
      generation += 1;
      running?.abort(cancelledError());
      running = null;
    },
  };
}
