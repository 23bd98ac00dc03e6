// The Export dialog: the one place where every export starts. The Format
// select shows the settings and buttons of the chosen kind; each button runs
// its export through the runners, with progress in the status line and any
// failure in the alert.
import { useEffect, useRef, useState } from 'preact/hooks';
import { setCurrentFrame } from '../document/editorView';
import { desktopHost } from '../host/hostBridge';
import { STILL_FORMATS, type StillFormatId } from '../export/stillExport';
import { CANVAS_SIZINGS, type CanvasSizing } from '../export/htmlPage';
import { HTML_SOUND_CHOICES, webFolderFieldsetText, type HtmlSound } from '../export/htmlExportRunners';
import { selectedFrames, timelineView } from '../timeline/timelineState';
import { Dialog } from './dialogs';
import {
  bundleSoundPaths,
  cancelRunningExport,
  defaultExportSettings,
  EXPORT_KINDS,
  exportRunners,
  htmlExportButtons,
  runExportButton,
  runningExport,
  savePickerAvailable,
  type ExportButton,
  type ExportKind,
  type ExportOpener,
  type ExportSettings,
} from './exportRunners';
import { exportFormatChoice } from './exportKindChoice';
import type { ShellState } from './shellState';
import { FfmpegDesktopDialog, type DesktopEncodeSource } from './FfmpegDesktopDialog';
import { FfmpegBundleDialog } from './FfmpegBundleDialog';
import { WavChoosers } from './WavChoosers';
import { WebmAudioDialog } from './WebmAudioDialog';
import { APP_KITS } from './appKitRunners';
import { VIDEO_BITRATES, WEBM_AUDIO_BITRATES, WEBM_CHANNEL_CHOICES, type WebmChannels } from './videoExportRunners';
import './exportDialog.css';

/** The format options, kept from one opening of the dialog to the next. */
const { start: _start, end: _end, frame: _frame, ...formatDefaults } = defaultExportSettings(0);
const formatOptions = Object.assign(exportFormatChoice, formatDefaults, { kind: exportFormatChoice.kind });

/** The names of the canvas sizings in the select; the hint below it says what each does. */
const SIZING_OPTIONS: Record<CanvasSizing, string> = { fit: 'Fit window', shrink: 'Shrink to fit', actual: 'Actual size' };

/** A button this platform shows (enabled or not): the desktop's own buttons are left out of a browser. */
const shown = (button: ExportButton | ExportOpener) => !('desktopOnly' in button && button.desktopOnly && !desktopHost);
const kindAvailable = (kind: ExportKind) => kind === 'all' || (exportRunners[kind] ?? []).some(shown);

function buttonUsable(button: ExportButton | ExportOpener, usesSound: boolean): boolean {
  if (button.browserOnly && desktopHost) return false;
  if (button.picker && !savePickerAvailable()) return false;
  if ('sound' in button && button.sound && (!usesSound || !platform.av)) return false;
  return true;
}

/** What the platform offers the video exports, checked once. */
const platform = {
  video: typeof VideoEncoder === 'function' && typeof VideoFrame === 'function',
  get avc() {
    return this.video && typeof VideoEncoder.isConfigSupported === 'function';
  },
  get av() {
    return this.video && this.audio;
  },
  audio: typeof AudioEncoder === 'function' && typeof AudioData === 'function',
};

interface Feedback {
  error: string;
  status: string;
}

export function ExportDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const store = shell.current.value;
  const state = store.state;
  const project = state.document.value;
  const selection = selectedFrames(store);
  const [kind, setKind] = useState<ExportKind>(formatOptions.kind);
  const [settings, setSettings] = useState<ExportSettings>(() => ({
    ...formatOptions,
    start: selection.start + 1,
    end: project.duration,
    frame: state.frame.value,
  }));
  const [feedback, setFeedback] = useState<Feedback>({ error: '', status: '' });
  /** The second dialog shown in place of this one, if any. */
  const [desktopEncode, setDesktopEncode] = useState<DesktopEncodeSource | null>(null);
  const [bundle, setBundle] = useState<{ selected: boolean; save: boolean } | null>(null);
  const [webmAudio, setWebmAudio] = useState<{ selected: boolean; save: boolean } | null>(null);
  const usesSound = (project.audioClips ?? []).length > 0;
  const soundPaths = bundleSoundPaths(project);
  const [pickedSounds, setPickedSounds] = useState<ReadonlyMap<string, Blob>>(new Map());
  const htmlButtons = htmlExportButtons(pickedSounds);
  const open = useRef(true);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const running = runningExport.value;
  // An export never outlives its dialog (the editor torn down, the tab closed).
  useEffect(() => () => {
    open.current = false;
    cancelRunningExport();
  }, []);

  const update = <K extends keyof ExportSettings>(key: K, value: ExportSettings[K]) => {
    if (key in formatOptions) (formatOptions as Record<string, unknown>)[key] = value;
    setSettings((current) => ({ ...current, [key]: value }));
  };
  const close = () => {
    if (runningExport.value) return;
    open.current = false;
    onClose();
  };

  const useRange = () => {
    const { start, end } = settings;
    if (!Number.isInteger(start) || !Number.isInteger(end) || start < 1 || end < start || end > project.duration) {
      setFeedback({ error: 'Choose a whole-number frame range within the timeline.', status: '' });
      return;
    }
    const view = timelineView(store);
    const layerIds = view.selection.value?.layerIds ?? [state.activeLayerId.value];
    view.selection.value = { layerIds, start: start - 1, end: end - 1 };
    setCurrentFrame(store, end - 1);
    setFeedback({ error: '', status: '' });
  };

  const run = async (button: ExportButton, origin: HTMLElement) => {
    setFeedback({ error: '', status: '' });
    const outcome = await runExportButton(button, {
      store,
      settings: settingsRef.current,
      selected: selectedFrames(store),
      dialogOpen: () => open.current,
      status: (text) => setFeedback({ error: '', status: text }),
    });
    if (outcome === null) return;
    if (outcome.ok) {
      setFeedback({ error: '', status: outcome.summary });
      if (/^(Exported|Saved)/.test(outcome.summary)) {
        open.current = false;
        onClose();
        return;
      }
    } else {
      setFeedback({ error: outcome.message, status: '' });
    }
    if (origin.isConnected) origin.focus();
  };

  /** The desktop FFmpeg buttons open the encoding dialog; the selected range is the two fields. */
  const openSecond = ({ opens }: ExportOpener) => {
    setFeedback({ error: '', status: '' });
    if (opens.dialog === 'desktop-bundle') {
      setDesktopEncode({ kind: 'bundle' });
      return;
    }
    if (opens.dialog === 'bundle' || opens.dialog === 'webm-audio') {
      (opens.dialog === 'bundle' ? setBundle : setWebmAudio)({ selected: opens.selected, save: opens.save });
      return;
    }
    let range = { start: 0, end: project.duration - 1 };
    if (opens.selected) {
      const { start, end } = settings;
      if (!Number.isInteger(start) || !Number.isInteger(end) || start < 1 || end < start || end > project.duration) {
        setFeedback({ error: 'Choose a whole-number frame range within the timeline.', status: '' });
        return;
      }
      range = { start: start - 1, end: end - 1 };
    }
    setDesktopEncode({ kind: 'capture', range });
  };

  const buttons = (list: readonly (ExportButton | ExportOpener)[] | undefined) =>
    (list ?? [])
      .filter(shown)
      .map((button) => (
        <button key={button.label} type="button" disabled={running !== null || !buttonUsable(button, usesSound)}
          onClick={(event) => ('opens' in button ? openSecond(button) : void run(button, event.currentTarget))}>
          {button.label}
        </button>
      ));
  const cancel = (label: string, labels: readonly (ExportButton | ExportOpener)[] | undefined) =>
    running !== null && (labels ?? []).some((button) => button.label === running.label) ? (
      <button type="button" class="export-cancel" onClick={cancelRunningExport}>
        {label}
      </button>
    ) : null;

  const shows = (which: ExportKind) => kind === which || kind === 'all';
  const format = STILL_FORMATS.find((candidate) => candidate.id === settings.stillFormat)!;
  const number = (value: string) => (value.trim() === '' ? Number.NaN : Number(value));
  const check = (key: keyof ExportSettings, label: string, disabled = false) => (
    <label>
      <input type="checkbox" checked={settings[key] as boolean} disabled={disabled || running !== null} onChange={(event) => update(key, event.currentTarget.checked as never)} />
      {label}
    </label>
  );

  if (desktopEncode) {
    return <FfmpegDesktopDialog store={store} source={desktopEncode} settings={settings} onClose={() => setDesktopEncode(null)} />;
  }
  if (webmAudio) {
    return <WebmAudioDialog store={store} selected={webmAudio.selected} save={webmAudio.save} settings={settings} onClose={() => setWebmAudio(null)} />;
  }
  if (bundle) {
    return <FfmpegBundleDialog store={store} selected={bundle.selected} save={bundle.save} settings={settings} onClose={() => setBundle(null)} />;
  }

  return (
    <Dialog kind="export-dialog" title="Export" closeLabel="Close Export" refuseClose={running !== null} focus=".export-format" onClose={close}
      footer={<button type="button" disabled={running !== null} onClick={close}>Close export</button>}>
      <p class="export-summary">{`${project.name} · ${project.width} × ${project.height} · ${project.fps} fps · ${project.duration} frames`}</p>
      <label>
        Format
        <select class="export-format" aria-label="Export format" value={kind} disabled={running !== null}
          onChange={(event) => {
            const next = event.currentTarget.value as ExportKind;
            formatOptions.kind = next;
            setKind(next);
          }}>
          {EXPORT_KINDS.filter((entry) => !(entry.browserOnly && desktopHost)).map((entry) => (
            <option key={entry.value} value={entry.value} disabled={!kindAvailable(entry.value)}>{entry.option}</option>
          ))}
        </select>
      </label>
      {kind !== 'still' && kind !== 'interactive' && !kind.endsWith('-app') && (
        <fieldset class="export-range">
          <legend>Frame range</legend>
          <label>Start frame <input type="number" aria-label="Export start frame" min={1} max={project.duration} value={settings.start} disabled={running !== null} onInput={(event) => update('start', number(event.currentTarget.value))} /></label>
          <label>End frame <input type="number" aria-label="Export end frame" min={1} max={project.duration} value={settings.end} disabled={running !== null} onInput={(event) => update('end', number(event.currentTarget.value))} /></label>
          <button type="button" disabled={running !== null} onClick={useRange}>Use frame range</button>
          <p class="export-note">
            {`Current frame: ${state.frame.value + 1}. Selected range: ${selection.start + 1}–${selection.end + 1}. Range commands use this timeline selection. HTML exports the full timeline. Each format keeps its supported background, playback and size limits.`}
          </p>
        </fieldset>
      )}
      {shows('still') && (
        <fieldset class="export-still">
          <legend>Single frame</legend>
          <label>Frame <input type="number" min={1} max={project.duration} value={settings.frame + 1} disabled={running !== null} onInput={(event) => update('frame', number(event.currentTarget.value) - 1)} /></label>
          <label>
            File type
            <select value={settings.stillFormat} disabled={running !== null} onChange={(event) => update('stillFormat', event.currentTarget.value as StillFormatId)}>
              {STILL_FORMATS.map((entry) => <option key={entry.id} value={entry.id}>{entry.label}</option>)}
            </select>
          </label>
          {format.transparency && check('stillTransparent', 'Transparent background')}
          {format.id === 'eps' && <p class="export-note">EPS supports solid, opaque vector paths. Transparent background leaves the page unpainted.</p>}
          {buttons(exportRunners.still)}
          {cancel('Cancel single-frame export', exportRunners.still)}
        </fieldset>
      )}
      {shows('html') && (
        <fieldset class="export-html">
          <legend>HTML animation</legend>
          <p class="export-note">{webFolderFieldsetText(desktopHost)}</p>
          <label>
            Canvas size{' '}
            <select value={settings.htmlSizing} disabled={running !== null} onChange={(event) => update('htmlSizing', event.currentTarget.value as CanvasSizing)}>
              {CANVAS_SIZINGS.map((sizing) => (
                <option key={sizing.value} value={sizing.value}>{SIZING_OPTIONS[sizing.value]}</option>
              ))}
            </select>
          </label>
          <p class="export-hint">{CANVAS_SIZINGS.find((sizing) => sizing.value === settings.htmlSizing)?.label}</p>
          <label>
            Audio{' '}
            <select value={usesSound ? settings.htmlSound : 'none'} disabled={running !== null || !usesSound} onChange={(event) => update('htmlSound', event.currentTarget.value as HtmlSound)}>
              {HTML_SOUND_CHOICES.filter((choice) => choice.value !== 'opus' || platform.audio).map((choice) => (
                <option key={choice.value} value={choice.value}>{choice.label}</option>
              ))}
            </select>
          </label>
          {usesSound && settings.htmlSound !== 'none' && (
            <WavChoosers paths={soundPaths} saved={state.folder.value !== null} disabled={running !== null} purpose="export" onPick={setPickedSounds} />
          )}
          {buttons(htmlButtons)}
          {cancel('Cancel web folder export', htmlButtons)}
        </fieldset>
      )}
      {!desktopHost && shows('interactive') && (
        <fieldset class="export-interactive">
          <legend>Interactive script HTML</legend>
          <p class="export-note">One HTML file that plays the animation and runs its saved main-timeline frame scripts offline with Play scripts, Step script and Send JSON. Scripts there may use timeline, runtime, state and JSON input only.</p>
          {buttons(exportRunners.interactive)}
          {cancel('Cancel interactive HTML export', exportRunners.interactive)}
        </fieldset>
      )}
      {!desktopHost && APP_KITS.filter((kit) => shows(kit.exportKind)).map((kit) => (
        <fieldset key={kit.kind} class={`export-app export-${kit.exportKind}`}>
          <legend>{kit.legend}</legend>
          <p class="export-note">{kit.note}</p>
          {buttons(exportRunners[kit.exportKind])}
        </fieldset>
      ))}
      {(shows('png') || shows('ffmpeg')) && (
        <fieldset class="export-image-settings">
          <legend>Image settings</legend>
          {!desktopHost && check('pngRemembered', 'Evaluate remembered motion for PNG output')}
          {!desktopHost && check('trim', 'Trim transparent sprite borders')}
          {!desktopHost && check('extrude', 'Extend sprite edges into padding', settings.padding === 0)}
          {!desktopHost && (
            <label>
              Sprite sheet padding
              <select value={settings.padding} disabled={running !== null} onChange={(event) => update('padding', Number(event.currentTarget.value))}>
                {[[0, 'None'], [1, '1 pixel'], [2, '2 pixels'], [4, '4 pixels']].map(([value, label]) => <option key={value} value={value}>{label}</option>)}
              </select>
            </label>
          )}
          <label>
            PNG resolution
            <select value={settings.scale} disabled={running !== null || (desktopHost && kind !== 'ffmpeg')} onChange={(event) => update('scale', Number(event.currentTarget.value))}>
              {[[0.5, 'Half size'], [1, 'Document size'], [2, '2× size'], [4, '4× size']].map(([value, label]) => <option key={value} value={value}>{label}</option>)}
            </select>
          </label>
          {check('pngTransparent', 'Transparent PNG background', desktopHost && kind !== 'ffmpeg')}
        </fieldset>
      )}
      {shows('png') && (
        <fieldset class="export-png" disabled={desktopHost}>
          <legend>PNG image, sequence and sprite sheet</legend>
          {buttons(exportRunners.png)}
          {cancel('Cancel PNG export', exportRunners.png)}
        </fieldset>
      )}
      {shows('gif') && (
        <fieldset class="export-gif" disabled={desktopHost}>
          <legend>Animated GIF</legend>
          {check('gifRemembered', 'Evaluate remembered motion for GIF output')}
          {check('gifLoop', 'Loop GIF forever')}
          {check('gifTransparent', 'Transparent GIF background (white matte edges)')}
          <label>
            <input type="checkbox" checked={settings.gifDither === 'ordered'} disabled={running !== null} onChange={(event) => update('gifDither', event.currentTarget.checked ? 'ordered' : 'none')} />
            Dither reduced GIF colors
          </label>
          <label>
            <input type="checkbox" checked={settings.gifCompression === 'dictionary'} disabled={running !== null} onChange={(event) => update('gifCompression', event.currentTarget.checked ? 'dictionary' : 'literal')} />
            Compress GIF with LZW dictionary
          </label>
          {buttons(exportRunners.gif)}
          {cancel('Cancel GIF export', exportRunners.gif)}
        </fieldset>
      )}
      {(shows('webm') || shows('mp4') || shows('ivf')) && (
        <fieldset class="export-video-settings" disabled={desktopHost || !platform.video}>
          <legend>Video settings</legend>
          {check('videoRemembered', 'Evaluate remembered motion for video output')}
          <label>
            Video target bitrate
            <select value={settings.videoBitrate} disabled={running !== null} onChange={(event) => update('videoBitrate', Number(event.currentTarget.value))}>
              {VIDEO_BITRATES.map((value) => <option key={value} value={value}>{`${value} Mbps`}</option>)}
            </select>
          </label>
          <label>
            Video keyframe interval
            <input type="number" min={1} max={300} value={settings.videoKeyInterval} disabled={running !== null} onInput={(event) => update('videoKeyInterval', number(event.currentTarget.value))} />
          </label>
          <p class="export-note">1 makes every frame independent. Larger intervals can reduce file size. Target bitrate is not a file-size guarantee.</p>
        </fieldset>
      )}
      {shows('webm') && (
        <fieldset class="export-webm" disabled={desktopHost || !platform.video}>
          <legend>WebM video and project audio</legend>
          <label>
            WebM audio bitrate
            <select value={settings.webmAudioBitrate} disabled={running !== null || !usesSound} onChange={(event) => update('webmAudioBitrate', Number(event.currentTarget.value))}>
              {WEBM_AUDIO_BITRATES.map((value) => <option key={value} value={value}>{`${value} kbps`}</option>)}
            </select>
          </label>
          <label>
            WebM audio channels
            <select value={settings.webmChannels} disabled={running !== null || !usesSound} onChange={(event) => update('webmChannels', event.currentTarget.value as WebmChannels)}>
              {WEBM_CHANNEL_CHOICES.map((choice) => <option key={choice.value} value={choice.value}>{choice.label}</option>)}
            </select>
          </label>
          <p class="export-note">Audio commands use referenced project WAVs, converted to 48 kHz Opus. Choose files when saved audio storage is unavailable.</p>
          {buttons(exportRunners.webm)}
          {cancel('Cancel WebM export', exportRunners.webm)}
        </fieldset>
      )}
      {shows('mp4') && (
        <fieldset class="export-mp4" disabled={desktopHost || !platform.avc}>
          <legend>MP4 video</legend>
          {buttons(exportRunners.mp4)}
          {cancel('Cancel MP4 export', exportRunners.mp4)}
        </fieldset>
      )}
      {shows('ivf') && (
        <fieldset class="export-ivf" disabled={desktopHost || !platform.video}>
          <legend>IVF video</legend>
          {buttons(exportRunners.ivf)}
          {cancel('Cancel IVF export', exportRunners.ivf)}
        </fieldset>
      )}
      {shows('ffmpeg') && (
        <fieldset class="export-ffmpeg">
          <legend>FFmpeg input bundle</legend>
          {buttons(exportRunners.ffmpeg)}
        </fieldset>
      )}
      {feedback.error !== '' && (
        <div class="export-alert" role="alert">
          <span>{feedback.error}</span>
          <button type="button" onClick={() => setFeedback({ error: '', status: '' })}>Dismiss</button>
        </div>
      )}
      <p class="export-status" role="status">{feedback.status}</p>
    </Dialog>
  );
}
