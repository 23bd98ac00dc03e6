// The body of the "Preview audio" / "Preview saved audio" dialog: settings,
// a silent preparation, then play, pause, seek and stop through the audio
// context's clock, an optional following of the root timeline, the finished
// animation shown beside the sound, and the prepared PCM as a WAV download.
// Closing cancels everything it started.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Project } from '../document/records';
import { createAudioPlayback, type AudioPlayback, type PlaybackContext } from '../sound/audioPlayback';
import {
  PREPARATION_CANCELLED,
  PREVIEW_RATES,
  prepareSavedPreview,
  prepareTemporaryPreview,
  preparedSummary,
  type PreparedPreview,
  type PreviewChannels,
  type PreviewRate,
} from '../sound/audioPreview';
import type { AudioAssetLoader } from '../sound/projectAudio';
import { encodePcm16WavAsync } from '../sound/wavClient';
import { WAV_MAX_BYTES } from '../sound/wavCodec';
import { streamPcm16Wav } from '../sound/wavStream';
import { createFramePresentation, type FramePresentation } from '../export/framePresentation';
import { createMediaWritableDestination, type WritableFileLike } from '../export/mediaDestination';
import { SoundDialogFeedback } from '../sound/SoundDialogFeedback';

interface SaveFilePickerWindow {
  showSaveFilePicker?: (options: object) => Promise<{ createWritable(): Promise<WritableFileLike> }>;
}

/** Where the player's audio context and the download come from; tests put others in. */
export const audioPreviewPlatform = {
  context: (sampleRate: number): PlaybackContext & Pick<AudioContext, 'close'> => new AudioContext({ sampleRate }),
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

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const cancelledError = () => new DOMException(PREPARATION_CANCELLED, 'AbortError');

interface Player {
  context: PlaybackContext & Pick<AudioContext, 'close'>;
  playback: AudioPlayback;
}

export function AudioPreviewDialog(props: AudioPreviewProps) {
  const { saved, fps, duration, document } = props;
  const referenced = saved ? [...new Set((document.audioClips ?? []).map((clip) => document.assets.find((asset) => asset.id === clip.assetId)?.path ?? ''))] : [];
  const [rate, setRate] = useState<PreviewRate>('keep');
  const [channels, setChannels] = useState<PreviewChannels>('keep');
  const [useFolder, setUseFolder] = useState(props.folderLoader !== undefined);
  const [files, setFiles] = useState<Map<string, File>>(new Map());
  const [file, setFile] = useState<File | null>(null);
  const [startFrame, setStartFrame] = useState('1');
  const [gain, setGain] = useState('1');
  const [fadeIn, setFadeIn] = useState('0');
  const [fadeOut, setFadeOut] = useState('0');
  const [firstFrame, setFirstFrame] = useState('1');
  const [lastFrame, setLastFrame] = useState(String(duration));
  const [prepared, setPrepared] = useState<PreparedPreview | null>(null);
  const [preparing, setPreparing] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [committing, setCommitting] = useState(false);
  const [saveFile] = useState(() => audioPreviewPlatform.saveFile());
  const committingRef = useRef(false);
  const [shown, setShown] = useState(1);
  const [seekFrame, setSeekFrame] = useState('1');
  const [playing, setPlaying] = useState(false);
  const [follow, setFollow] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const generations = useRef({ preparation: 0, play: 0, export: 0 });
  const preparation = useRef<AbortController | null>(null);
  const exportAbort = useRef<AbortController | null>(null);
  const player = useRef<Player | null>(null);
  const frameLoop = useRef<number | undefined>(undefined);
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
  /** Asks for the frame's picture, creating the presentation on first need. */
  const requestAnimationFrameImage = (frame: number) => {
    const source = props.animation;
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
            animating.current = false;
            setShowAnimation(false);
            setAnimationFrame(null);
            setError(errorText(failure));
          },
        );
        presentation.current = created;
      }
      presentation.current.request(frame);
    } catch (failure) {
      endAnimation();
      animating.current = false;
      setShowAnimation(false);
      setError(errorText(failure));
    }
  };

  const stopLoop = () => {
    if (frameLoop.current !== undefined) cancelAnimationFrame(frameLoop.current);
    frameLoop.current = undefined;
  };
  const releaseStage = () => {
    if (!following.current.active) return;
    following.current.active = false;
    props.releaseFrame?.();
  };
  /** Ends playback: the player and its context go, the stage gets its frame back. */
  const stopPlayer = () => {
    generations.current.play += 1;
    stopLoop();
    const current = player.current;
    player.current = null;
    if (current) {
      current.playback.dispose();
      void Promise.resolve()
        .then(() => current.context.close())
        .catch(() => undefined);
    }
    setPlaying(false);
    releaseStage();
    endAnimation();
  };
  const showFrame = (frame: number) => {
    setShown(frame + 1);
    requestAnimationFrameImage(frame);
    if (!following.current.on || !props.followFrame) return;
    try {
      props.followFrame(frame);
      following.current.active = true;
    } catch (failure) {
      setFollow(false);
      following.current.on = false;
      setError(errorText(failure));
    }
  };

  useEffect(
    () => () => {
      generations.current.preparation += 1;
      preparation.current?.abort(cancelledError());
      if (!committingRef.current) exportAbort.current?.abort(new DOMException('Audio export cancelled.', 'AbortError'));
      stopPlayer();
    },
    [],
  );

  /** A changed setting discards the prepared result and any playback. */
  const changed = (apply: () => void, message = 'Prepare the changed settings.') => {
    apply();
    generations.current.preparation += 1;
    preparation.current?.abort(cancelledError());
    preparation.current = null;
    exportAbort.current?.abort(new Error('Stale audio export.'));
    setPreparing(false);
    stopPlayer();
    if (prepared || status !== '') setStatus(message);
    setPrepared(null);
    setError('');
  };

  const prepare = async () => {
    stopPlayer();
    setPrepared(null);
    setError('');
    const mine = ++generations.current.preparation;
    const abort = new AbortController();
    preparation.current = abort;
    const range = { firstFrame: Number(firstFrame), lastFrame: Number(lastFrame), rate };
    try {
      const work = saved
        ? prepareSavedPreview({ ...range, document, channels, folderLoader: useFolder ? props.folderLoader : undefined, files }, abort.signal)
        : prepareTemporaryPreview(
            { ...range, fps, duration, file, startFrame: Number(startFrame), gain: Number(gain), fadeInMs: Number(fadeIn), fadeOutMs: Number(fadeOut) },
            abort.signal,
          );
      setPreparing(true);
      setStatus('Preparing audio...');
      const result = await work;
      if (mine !== generations.current.preparation) throw new Error('Stale audio preparation.');
      setPrepared(result);
      setShown(result.startFrame + 1);
      setSeekFrame(String(result.startFrame + 1));
      setStatus('Audio prepared. Playback starts only when you press Play.');
    } catch (failure) {
      if (mine !== generations.current.preparation) return;
      const cancelled = abort.signal.aborted && !(abort.signal.reason instanceof Error && abort.signal.reason.message === 'Audio preparation timed out.');
      setStatus(cancelled ? PREPARATION_CANCELLED : 'Preparation failed.');
      setError(errorText(failure));
    } finally {
      if (mine === generations.current.preparation) {
        preparation.current = null;
        setPreparing(false);
      }
    }
  };

  const ensurePlayer = (result: PreparedPreview): Player => {
    if (player.current) return player.current;
    const context = audioPreviewPlatform.context(result.mix.sampleRate);
    try {
      const playback = createAudioPlayback(context, result.mix.channels, { startFrame: result.startFrame, endFrame: result.endFrame, fps, sampleRate: result.mix.sampleRate });
      playback.seek(shown - 1);
      player.current = { context, playback };
      return player.current;
    } catch (failure) {
      void Promise.resolve()
        .then(() => context.close())
        .catch(() => undefined);
      throw failure;
    }
  };
  const failPlayback = (failure: unknown) => {
    stopPlayer();
    setStatus('Playback failed.');
    setError(errorText(failure));
  };
  const follow_ = (mine: number) => {
    const current = player.current;
    if (!current || mine !== generations.current.play) return;
    try {
      const at = current.playback.position();
      showFrame(at.frame);
      if (at.ended) {
        stopLoop();
        setPlaying(false);
        setStatus('Playback ended.');
        return;
      }
      frameLoop.current = requestAnimationFrame(() => follow_(mine));
    } catch (failure) {
      failPlayback(failure);
    }
  };
  const play = async () => {
    if (!prepared) return;
    setError('');
    try {
      const current = ensurePlayer(prepared);
      const mine = ++generations.current.play;
      setStatus('Starting audio...');
      const at = await current.playback.play();
      if (at === null || mine !== generations.current.play) return;
      if (at.ended) {
        showFrame(at.frame);
        setStatus('Playback ended.');
        return;
      }
      setPlaying(true);
      setStatus('Playing audio.');
      stopLoop();
      follow_(mine);
    } catch (failure) {
      failPlayback(failure);
    }
  };
  const pause = () => {
    const current = player.current;
    if (!current) return;
    try {
      generations.current.play += 1;
      stopLoop();
      showFrame(current.playback.pause().frame);
      setPlaying(false);
      setStatus('Audio paused. Play resumes this position.');
    } catch (failure) {
      failPlayback(failure);
    }
  };
  const stop = () => {
    stopPlayer();
    if (prepared) setShown(prepared.startFrame + 1);
    setStatus('Audio stopped.');
  };
  const seek = () => {
    if (!prepared) return;
    const frame = Number(seekFrame);
    if (!Number.isSafeInteger(frame) || frame - 1 < prepared.startFrame || frame - 1 >= prepared.endFrame) {
      setError('Choose a frame inside the prepared range.');
      return;
    }
    setError('');
    try {
      const current = ensurePlayer(prepared);
      generations.current.play += 1;
      stopLoop();
      showFrame(current.playback.seek(frame - 1).frame);
      setPlaying(false);
      setStatus('Audio seeked and paused.');
    } catch (failure) {
      failPlayback(failure);
    }
  };
  const download = async () => {
    if (!prepared) return;
    const mine = ++generations.current.export;
    exportAbort.current?.abort(new DOMException('Stale audio export.', 'AbortError'));
    const abort = new AbortController();
    exportAbort.current = abort;
    setExporting(true);
    setError('');
    setStatus('Encoding WAV...');
    try {
      const bytes = await encodePcm16WavAsync(prepared.mix.channels, prepared.mix.sampleRate, { signal: abort.signal, timeoutMs: 10_000 }).catch((failure: unknown) => {
        throw errorText(failure) === 'WAV encoding timed out.' ? new Error('Audio export timed out.') : failure;
      });
      if (mine !== generations.current.export) throw new Error('Stale audio export.');
      audioPreviewPlatform.download(bytes, 'tavrin-audio.wav');
      setStatus('WAV download started. PCM16 quantization; no dithering.');
    } catch (failure) {
      if (mine !== generations.current.export) return;
      setStatus('Audio export did not download.');
      setError(errorText(failure));
    } finally {
      if (mine === generations.current.export) {
        exportAbort.current = null;
        setExporting(false);
      }
    }
  };

  const saveToFile = async () => {
    if (!prepared || !saveFile) return;
    const mine = ++generations.current.export;
    exportAbort.current?.abort(new DOMException('Stale audio export.', 'AbortError'));
    const abort = new AbortController();
    exportAbort.current = abort;
    setError('');
    let destination: ReturnType<typeof createMediaWritableDestination> | undefined;
    let committed = false;
    try {
      const stream = await saveFile();
      destination = createMediaWritableDestination(stream, WAV_MAX_BYTES);
      if (mine !== generations.current.export) throw new Error('Stale audio export.');
      setExporting(true);
      const deadline = setTimeout(() => abort.abort(new Error('Audio export timed out.')), 10_000);
      try {
        setStatus('Streaming WAV file...');
        const target = destination;
        const receipt = await streamPcm16Wav(prepared.mix.channels, prepared.mix.sampleRate, (bytes, signal) => target.write(bytes, signal), {
          signal: abort.signal,
          timeoutMs: 10_000,
          maxBytes: WAV_MAX_BYTES,
        });
        if (mine !== generations.current.export) throw new Error('Stale audio export.');
        // From here the file is being completed: the dialog is locked and cancelling is withdrawn.
        committingRef.current = true;
        setCommitting(true);
        setStatus('Finishing WAV file...');
        await destination.commit(receipt);
        committed = true;
        setStatus('WAV file saved. PCM16 quantization; no dithering.');
      } finally {
        clearTimeout(deadline);
      }
    } catch (failure) {
      const notCommitted = destination && !committed ? destination.abort(new Error('Audio export did not commit.')).then(() => '', (cleanup: unknown) => `Audio destination cleanup failed: ${errorText(cleanup)}`) : Promise.resolve('');
      const cleanup = await notCommitted;
      if (mine === generations.current.export) {
        setStatus('Audio export did not save.');
        setError(cleanup || errorText(failure));
      }
    } finally {
      committingRef.current = false;
      setCommitting(false);
      if (mine === generations.current.export) {
        exportAbort.current = null;
        setExporting(false);
      }
    }
  };

  const ready = saved ? useFolder || referenced.every((path) => files.has(path)) : file !== null;
  const number = (set: (value: string) => void, message?: string) => (event: Event) => {
    const value = (event.currentTarget as HTMLInputElement).value;
    changed(() => set(value), message);
  };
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
      {saved ? (
        <>
          <p class="hint">{`Preview ${clipCount} saved clips over ${duration} frames at ${fps} fps. Select the WAV for each reference. Timing, sample offsets and gains come from the project; metadata must match. Preparation is silent and playback is independent of the stage. File selections are temporary.`}</p>
          <label class="field">
            <span>Output channels</span>
            <select class="audio-preview-channels" value={channels} onChange={(event) => changed(() => setChannels(event.currentTarget.value as PreviewChannels))}>
              <option value="keep">Keep matching source channels</option>
              <option value="mono">Mono (average stereo)</option>
              <option value="stereo">Stereo (duplicate mono)</option>
            </select>
          </label>
          <p class="hint">Conversion applies to preview and WAV download only. Keep source rate requires matching rates; choose an output rate to convert mixed-rate assets.</p>
          {props.folderLoader && (
            <label class="check">
              <input type="checkbox" checked={useFolder} onChange={(event) => changed(() => setUseFolder(event.currentTarget.checked))} />
              <span>Use project folder WAV files</span>
            </label>
          )}
          {!useFolder &&
            referenced.map((path) => (
              <label class="field" key={path}>
                <span>{`WAV for ${path}`}</span>
                <input
                  type="file"
                  accept=".wav,audio/wav"
                  onChange={(event) => {
                    const chosen = event.currentTarget.files?.[0];
                    changed(() =>
                      setFiles((before) => {
                        const next = new Map(before);
                        if (chosen) next.set(path, chosen);
                        else next.delete(path);
                        return next;
                      }),
                    );
                  }}
                />
              </label>
            ))}
        </>
      ) : (
        <>
          <p class="hint">{`Temporary WAV preview over ${duration} frames at ${fps} fps. Audio is not saved in the project. Prepare is silent; playback is independent of the stage.`}</p>
          <label class="field">
            <span>PCM16 WAV file</span>
            <input type="file" class="audio-preview-file" accept=".wav,audio/wav" onChange={(event) => changed(() => setFile(event.currentTarget.files?.[0] ?? null))} />
          </label>
          <label class="field">
            <span>Audio start frame</span>
            <input type="number" min={1} max={duration} step={1} value={startFrame} onInput={number(setStartFrame)} />
          </label>
          <label class="field">
            <span>Audio gain</span>
            <input type="number" min={0} max={4} step={0.1} value={gain} onInput={number(setGain)} />
          </label>
          <label class="field">
            <span>Audio fade in (ms)</span>
            <input type="number" min={0} step={1} value={fadeIn} onInput={number(setFadeIn)} />
          </label>
          <label class="field">
            <span>Audio fade out (ms)</span>
            <input type="number" min={0} step={1} value={fadeOut} onInput={number(setFadeOut)} />
          </label>
          <p class="hint">Linear fades use the source WAV endpoints, rounded to the nearest sample. Zero disables a fade; overlapping fades multiply. Each fade must fit the source duration.</p>
        </>
      )}
      <label class="field">
        <span>Audio output sample rate</span>
        <select class="audio-preview-rate" value={String(rate)} onChange={(event) => changed(() => setRate(event.currentTarget.value === 'keep' ? 'keep' : Number(event.currentTarget.value)))}>
          <option value="keep">Keep source rate</option>
          {PREVIEW_RATES.map((value) => (
            <option value={String(value)} key={value}>{`${value} Hz`}</option>
          ))}
        </select>
      </label>
      <p class="hint">Optional browser resampling affects preview and WAV download. Cancel discards results; native rendering may finish in the background before another conversion can start.</p>
      <fieldset class="audio-preview-range">
        <legend>Audio range (inclusive document frames)</legend>
        <label class="field">
          <span>First frame</span>
          <input type="number" min={1} max={duration} step={1} value={firstFrame} onInput={number(setFirstFrame, 'Prepare the changed range.')} />
        </label>
        <label class="field">
          <span>Last frame</span>
          <input type="number" min={1} max={duration} step={1} value={lastFrame} onInput={number(setLastFrame, 'Prepare the changed range.')} />
        </label>
      </fieldset>
      <div class="dialog-actions">
        <button type="submit" class="audio-preview-prepare" disabled={!ready || preparing}>
          Prepare audio
        </button>
        {preparing && (
          <button type="button" onClick={() => preparation.current?.abort(cancelledError())}>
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
            <button type="button" disabled={playing} onClick={() => void play()}>
              Play audio
            </button>
            <button type="button" disabled={!playing} onClick={pause}>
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
          <button type="button" onClick={seek}>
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
            <button type="button" disabled={exporting} onClick={() => void download()}>
              Download prepared WAV
            </button>
            {saveFile && (
              <button type="button" disabled={exporting} onClick={() => void saveToFile()}>
                Save prepared WAV to file...
              </button>
            )}
            {exporting && !committing && (
              <button type="button" onClick={() => exportAbort.current?.abort(new DOMException('Audio export cancelled.', 'AbortError'))}>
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
