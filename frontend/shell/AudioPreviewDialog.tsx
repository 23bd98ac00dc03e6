// The body of the "Preview audio" / "Preview saved audio" dialog: settings,
// a silent preparation, then play, pause, seek and stop through the audio
// context's clock, an optional following of the root timeline, the finished
// animation shown beside the sound, and the prepared PCM as a WAV download.
// Closing cancels everything it started.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Project } from '../document/records';
import { preparedSummary, type PreparedPreview } from '../sound/audioPreview';
import { createPreviewPlayer, errorText, type PreviewAudioContext, type PreviewPlayer } from '../sound/audioPreviewPlayer';
import { createPreviewPreparation, initialPreviewSettings, previewReady, referencedAudioPaths, type PreviewPreparation, type PreviewSettings } from '../sound/audioPreviewSettings';
import { AudioPreviewFields } from './AudioPreviewFields';
import type { AudioAssetLoader } from '../sound/projectAudio';
import { createFramePresentation, type FramePresentation } from '../export/framePresentation';
import type { WritableFileLike } from '../export/mediaDestination';
import { createWavExport, type WavExport } from '../export/preparedWavExport';
import { SoundDialogFeedback } from '../sound/SoundDialogFeedback';

interface SaveFilePickerWindow {
  showSaveFilePicker?: (options: object) => Promise<{ createWritable(): Promise<WritableFileLike> }>;
}

/** Where the player's audio context and the download come from; tests put others in. */
export const audioPreviewPlatform = {
  context: (sampleRate: number): PreviewAudioContext => new AudioContext({ sampleRate }),
  download(bytes: Uint8Array, name: string): void {
    const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'audio/wav' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  },
  /** The platform's save-file picker for a WAV, where it has one: answers the chosen file's writable stream. */
  saveFile(): (() => Promise<WritableFileLike>) | undefined {
    const picker = typeof window === 'undefined' ? undefined : (window as SaveFilePickerWindow).showSaveFilePicker;
    if (typeof picker !== 'function') return undefined;
    return async () => {
      const handle = await picker.call(window, { suggestedName: 'tavrin-audio.wav', types: [{ description: 'PCM16 WAV audio', accept: { 'audio/wav': ['.wav'] } }] });
      return handle.createWritable();
    };
  },
};

export interface AudioPreviewProps {
  saved: boolean;
  fps: number;
  duration: number;
  /** The saved document (saved mode). */
  document: Project;
  /** Reads the project folder's WAVs (desktop editor or local back end with a project folder). */
  folderLoader?: AudioAssetLoader;
  /** Moves the editor's stage to a zero-based frame; throws its refusal. */
  followFrame?: (frame: number) => void;
  /** Gives the stage back the frame it had before following. */
  releaseFrame?: () => void;
  /** The document whose frames are shown beside the sound (browser editor). */
  animation?: Project;
}

export function AudioPreviewDialog(props: AudioPreviewProps) {
  const { saved, fps, duration, document } = props;
  const referenced = saved ? referencedAudioPaths(document) : [];
  const [settings, setSettings] = useState<PreviewSettings>(() => initialPreviewSettings(duration, props.folderLoader !== undefined));
  const [prepared, setPrepared] = useState<PreparedPreview | null>(null);
  const [preparing, setPreparing] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [committing, setCommitting] = useState(false);
  const [saveFile] = useState(() => audioPreviewPlatform.saveFile());
  const [shown, setShown] = useState(1);
  const [seekFrame, setSeekFrame] = useState('1');
  const [playing, setPlaying] = useState(false);
  const [follow, setFollow] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const latest = useRef(props);
  latest.current = props;
  const following = useRef({ on: false, active: false });
  following.current.on = follow;
  const [showAnimation, setShowAnimation] = useState(false);
  const [animationFrame, setAnimationFrame] = useState<number | null>(null);
  const animationCanvas = useRef<HTMLCanvasElement | null>(null);
  const presentation = useRef<FramePresentation | null>(null);
  const animating = useRef(false);
  animating.current = showAnimation;

  /** Ends the frame presentation; the preview shows no frame until one is asked for again. */
  const endAnimation = () => {
    presentation.current?.dispose();
    presentation.current = null;
    setAnimationFrame(null);
  };
  /** Stops showing the animation after a failure, which the error line shows. */
  const failAnimation = (failure: unknown) => {
    animating.current = false;
    setShowAnimation(false);
    setError(errorText(failure));
  };
  /** Asks for the frame's picture, creating the presentation on first need. */
  const requestAnimationFrameImage = (frame: number) => {
    const source = latest.current.animation;
    if (!animating.current || !source) return;
    try {
      if (!presentation.current) {
        const created = createFramePresentation(
          source,
          (shownFrame, image) => {
            if (presentation.current !== created) return;
            const canvas = animationCanvas.current;
            if (!canvas) return;
            canvas.width = image.width;
            canvas.height = image.height;
            canvas.getContext('2d')?.putImageData(image, 0, 0);
            setAnimationFrame(shownFrame + 1);
          },
          (failure) => {
            if (presentation.current !== created) return;
            presentation.current = null;
            setAnimationFrame(null);
            failAnimation(failure);
          },
        );
        presentation.current = created;
      }
      presentation.current.request(frame);
    } catch (failure) {
      endAnimation();
      failAnimation(failure);
    }
  };

  const releaseStage = () => {
    if (!following.current.active) return;
    following.current.active = false;
    latest.current.releaseFrame?.();
  };
  const showFrame = (frame: number) => {
    setShown(frame + 1);
    requestAnimationFrameImage(frame);
    const followFrame = latest.current.followFrame;
    if (!following.current.on || !followFrame) return;
    try {
      followFrame(frame);
      following.current.active = true;
    } catch (failure) {
      setFollow(false);
      following.current.on = false;
      setError(errorText(failure));
    }
  };

  const made = useRef<{ player: PreviewPlayer; wavExport: WavExport; preparation: PreviewPreparation } | null>(null);
  made.current ??= {
    player: createPreviewPlayer({
      get fps() {
        return latest.current.fps;
      },
      context: (sampleRate) => audioPreviewPlatform.context(sampleRate),
      showFrame: (frame) => showFrame(frame),
      playing: setPlaying,
      status: setStatus,
      error: setError,
      stopped: () => {
        releaseStage();
        endAnimation();
      },
      requestFrame: (callback) => requestAnimationFrame(callback),
      cancelFrame: (handle) => cancelAnimationFrame(handle),
    }),
    wavExport: createWavExport({ download: (bytes, name) => audioPreviewPlatform.download(bytes, name), exporting: setExporting, committing: setCommitting, status: setStatus, error: setError }),
    preparation: createPreviewPreparation({
      preparing: setPreparing,
      prepared: (result) => {
        setPrepared(result);
        setShown(result.startFrame + 1);
        setSeekFrame(String(result.startFrame + 1));
      },
      status: setStatus,
      error: setError,
    }),
  };
  const { player, wavExport, preparation } = made.current;

  useEffect(
    () => () => {
      preparation.discard();
      if (!wavExport.committing) wavExport.abort(new DOMException('Audio export cancelled.', 'AbortError'));
      player.stop();
    },
    [],
  );

  /** A changed setting discards the prepared result and any playback. */
  const change = (update: (before: PreviewSettings) => PreviewSettings, message = 'Prepare the changed settings.') => {
    setSettings(update);
    preparation.discard();
    wavExport.abort(new Error('Stale audio export.'));
    setPreparing(false);
    player.stop();
    if (prepared || status !== '') setStatus(message);
    setPrepared(null);
    setError('');
  };

  const prepare = () => {
    player.stop();
    setPrepared(null);
    setError('');
    return preparation.start(settings, { saved, document, fps, duration, folderLoader: props.folderLoader });
  };
  const stop = () => {
    player.stop();
    if (prepared) setShown(prepared.startFrame + 1);
    setStatus('Audio stopped.');
  };

  const ready = previewReady(settings, saved, referenced);
  const clipCount = document.audioClips?.length ?? 0;
  return (
    <form
      class="audio-preview-form"
      inert={committing}
      onSubmit={(event) => {
        event.preventDefault();
        void prepare();
      }}
    >
      <AudioPreviewFields
        saved={saved}
        fps={fps}
        duration={duration}
        clipCount={clipCount}
        referenced={referenced}
        hasFolder={props.folderLoader !== undefined}
        settings={settings}
        change={change}
      />
      <div class="dialog-actions">
        <button type="submit" class="audio-preview-prepare" disabled={!ready || preparing}>
          Prepare audio
        </button>
        {preparing && (
          <button type="button" onClick={() => preparation.cancel()}>
            Cancel audio preparation
          </button>
        )}
      </div>
      {prepared && (
        <div class="audio-preview-player" role="group" aria-label="Prepared audio">
          <p class="audio-preview-summary">{preparedSummary(prepared.mix)}</p>
          {prepared.note && <p class="hint">{prepared.note}</p>}
          <p class="audio-preview-position">{`Audio frame ${shown} of ${duration}`}</p>
          <div class="dialog-actions">
            <button type="button" disabled={playing} onClick={() => void player.play(prepared, shown)}>
              Play audio
            </button>
            <button type="button" disabled={!playing} onClick={() => player.pause()}>
              Pause audio
            </button>
            <button type="button" onClick={stop}>
              Stop audio
            </button>
          </div>
          <label class="field">
            <span>Audio seek frame</span>
            <input type="number" step={1} value={seekFrame} onInput={(event) => setSeekFrame(event.currentTarget.value)} />
          </label>
          <button type="button" onClick={() => player.seek(prepared, Number(seekFrame), shown)}>
            Seek audio and pause
          </button>
          {props.followFrame && (
            <>
              <label class="check">
                <input
                  type="checkbox"
                  checked={follow}
                  onChange={(event) => {
                    const on = event.currentTarget.checked;
                    setFollow(on);
                    following.current.on = on;
                    if (!on) releaseStage();
                  }}
                />
                <span>Follow audio on root timeline</span>
              </label>
              <p class="hint">Opt-in root frame preview only. Stop, source changes or closing restores the prior stage frame. Nested movie clocks are not synchronized to audio.</p>
            </>
          )}
          {props.animation && (
            <>
              <label class="check">
                <input
                  type="checkbox"
                  checked={showAnimation}
                  onChange={(event) => {
                    const on = event.currentTarget.checked;
                    setShowAnimation(on);
                    animating.current = on;
                    if (on) requestAnimationFrameImage(shown - 1);
                    else endAnimation();
                  }}
                />
                <span>Show animation with audio</span>
              </label>
              <p class="hint">Detached animation follows the audio frame, including nested movies. Buttons stay Up and scripts do not run. Rendering may lag playback.</p>
              {showAnimation && (
                <div class="audio-preview-animation">
                  <canvas ref={animationCanvas} aria-label="Audio animation preview" width={0} height={0} style={{ maxWidth: '100%' }} />
                  <p class="audio-preview-animation-frame">{animationFrame === null ? 'No animation frame displayed.' : `Animation frame ${animationFrame}`}</p>
                </div>
              )}
            </>
          )}
          <div class="dialog-actions">
            <button type="button" disabled={exporting} onClick={() => void wavExport.download(prepared)}>
              Download prepared WAV
            </button>
            {saveFile && (
              <button type="button" disabled={exporting} onClick={() => void wavExport.save(prepared, saveFile)}>
                Save prepared WAV to file...
              </button>
            )}
            {exporting && !committing && (
              <button type="button" onClick={() => wavExport.abort(new DOMException('Audio export cancelled.', 'AbortError'))}>
                Cancel WAV export
              </button>
            )}
          </div>
        </div>
      )}
      <SoundDialogFeedback error={error} status={status} />
    </form>
  );
}
