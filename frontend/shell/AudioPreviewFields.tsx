// The settings fields of the "Preview audio" dialog: the saved document's
// output channels and WAV sources, or the temporary WAV with its start,
// gain and fades; then the output rate and the frame range. Every change goes
// through the dialog's `change`, which discards what was prepared.
import { PREVIEW_RATES, type PreviewChannels } from '../sound/audioPreview';
import { withChosenFile, type PreviewSettings } from '../sound/audioPreviewSettings';

type TypedNumber = 'startFrame' | 'gain' | 'fadeIn' | 'fadeOut' | 'firstFrame' | 'lastFrame';

export interface AudioPreviewFieldsProps {
  saved: boolean;
  fps: number;
  duration: number;
  clipCount: number;
  /** The WAV paths the saved document's clips use. */
  referenced: readonly string[];
  /** The project folder's WAVs can be used. */
  hasFolder: boolean;
  settings: PreviewSettings;
  change(update: (before: PreviewSettings) => PreviewSettings, message?: string): void;
}

export function AudioPreviewFields({ saved, fps, duration, clipCount, referenced, hasFolder, settings, change }: AudioPreviewFieldsProps) {
  const set = <K extends keyof PreviewSettings>(key: K, value: PreviewSettings[K], message?: string) => change((before) => ({ ...before, [key]: value }), message);
  const number = (key: TypedNumber, message?: string) => (event: Event) => {
    set(key, (event.currentTarget as HTMLInputElement).value, message);
  };
  return (
    <>
      {saved ? (
        <>
          <p class="hint">{`Preview ${clipCount} saved clips over ${duration} frames at ${fps} fps. Select the WAV for each reference. Timing, sample offsets and gains come from the project; metadata must match. Preparation is silent and playback is independent of the stage. File selections are temporary.`}</p>
          <label class="field">
            <span>Output channels</span>
            <select class="audio-preview-channels" value={settings.channels} onChange={(event) => set('channels', event.currentTarget.value as PreviewChannels)}>
              <option value="keep">Keep matching source channels</option>
              <option value="mono">Mono (average stereo)</option>
              <option value="stereo">Stereo (duplicate mono)</option>
            </select>
          </label>
          <p class="hint">Conversion applies to preview and WAV download only. Keep source rate requires matching rates; choose an output rate to convert mixed-rate assets.</p>
          {hasFolder && (
            <label class="check">
              <input type="checkbox" checked={settings.useFolder} onChange={(event) => set('useFolder', event.currentTarget.checked)} />
              <span>Use project folder WAV files</span>
            </label>
          )}
          {!settings.useFolder &&
            referenced.map((path) => (
              <label class="field" key={path}>
                <span>{`WAV for ${path}`}</span>
                <input
                  type="file"
                  accept=".wav,audio/wav"
                  onChange={(event) => {
                    const chosen = event.currentTarget.files?.[0];
                    change((before) => ({ ...before, files: withChosenFile(before.files, path, chosen) }));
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
            <input type="file" class="audio-preview-file" accept=".wav,audio/wav" onChange={(event) => set('file', event.currentTarget.files?.[0] ?? null)} />
          </label>
          <label class="field">
            <span>Audio start frame</span>
            <input type="number" min={1} max={duration} step={1} value={settings.startFrame} onInput={number('startFrame')} />
          </label>
          <label class="field">
            <span>Audio gain</span>
            <input type="number" min={0} max={4} step={0.1} value={settings.gain} onInput={number('gain')} />
          </label>
          <label class="field">
            <span>Audio fade in (ms)</span>
            <input type="number" min={0} step={1} value={settings.fadeIn} onInput={number('fadeIn')} />
          </label>
          <label class="field">
            <span>Audio fade out (ms)</span>
            <input type="number" min={0} step={1} value={settings.fadeOut} onInput={number('fadeOut')} />
          </label>
          <p class="hint">Linear fades use the source WAV endpoints, rounded to the nearest sample. Zero disables a fade; overlapping fades multiply. Each fade must fit the source duration.</p>
        </>
      )}
      <label class="field">
        <span>Audio output sample rate</span>
        <select class="audio-preview-rate" value={String(settings.rate)} onChange={(event) => set('rate', event.currentTarget.value === 'keep' ? 'keep' : Number(event.currentTarget.value))}>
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
          <input type="number" min={1} max={duration} step={1} value={settings.firstFrame} onInput={number('firstFrame', 'Prepare the changed range.')} />
        </label>
        <label class="field">
          <span>Last frame</span>
          <input type="number" min={1} max={duration} step={1} value={settings.lastFrame} onInput={number('lastFrame', 'Prepare the changed range.')} />
        </label>
      </fieldset>
    </>
  );
}
