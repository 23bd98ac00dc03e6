// The Export dialog's fieldsets, one per kind of export and one per group of
// shared settings. Each takes the dialog's controls: the settings, their
// setter, the running export and what pressing a button does.
import { desktopHost } from '../host/hostBridge';
import { STILL_FORMATS, type StillFormatId } from '../export/stillExport';
import { CANVAS_SIZINGS, type CanvasSizing } from '../export/htmlPage';
import { HTML_SOUND_CHOICES, webFolderFieldsetText, type HtmlSound } from '../export/htmlExportRunners';
import { cancelRunningExport, exportRunners, type ExportButton, type ExportOpener, type ExportRun, type ExportSettings } from './exportRunners';
import { buttonBlockReason, fieldNumber, NO_AUDIO_CLIPS, pageExportBlockReason, platform, shown } from './exportDialogModel';
import { EXPORT_ALREADY_RUNNING } from './exportRefusal';
import { APP_KITS } from './appKitRunners';
import { VIDEO_BITRATES, WEBM_AUDIO_BITRATES, WEBM_CHANNEL_CHOICES, type WebmChannels } from './videoExportRunners';
import { WavChoosers } from './WavChoosers';
import { SOUND_NOT_INCLUDED } from '../export/soundNotice';

type SoundPicks = ReadonlyMap<string, Blob>;

type ExportList = readonly (ExportButton | ExportOpener)[] | undefined;

export interface ExportControls {
  settings: ExportSettings;
  update<K extends keyof ExportSettings>(key: K, value: ExportSettings[K]): void;
  running: ExportRun | null;
  usesSound: boolean;
  /** Why no export may start now (the editor is busy or shows a frame between tween keys), or null. */
  refusal: string | null;
  /** Runs a button's export, or opens the dialog an opener names. */
  press(button: ExportButton | ExportOpener, origin: HTMLElement): void;
}

/** The names of the canvas sizings in the select; the hint below it says what each does. */
const SIZING_OPTIONS: Record<CanvasSizing, string> = { fit: 'Fit window', shrink: 'Shrink to fit', actual: 'Actual size' };

/**
 * The buttons of a list this platform shows, disabled while an export runs,
 * while no export may start, or where they cannot run; a disabled button
 * says why in its tooltip (`blockedBy`: the reason its whole fieldset cannot run).
 */
function ExportButtons({ controls, list, blockedBy = null }: { controls: ExportControls; list: ExportList; blockedBy?: string | null }) {
  return (
    <>
      {(list ?? []).filter(shown).map((button) => {
        const reason = (controls.running !== null ? EXPORT_ALREADY_RUNNING : null) ?? blockedBy ?? buttonBlockReason(button, controls.usesSound) ?? controls.refusal;
        return (
          <button key={button.label} type="button" disabled={reason !== null} title={reason ?? undefined}
            onClick={(event) => controls.press(button, event.currentTarget)}>
            {button.label}
          </button>
        );
      })}
    </>
  );
}

/** The cancel button, shown while one of the list's exports runs. */
function CancelExport({ controls, label, list }: { controls: ExportControls; label: string; list: ExportList }) {
  const running = controls.running;
  return running !== null && (list ?? []).some((button) => button.label === running.label) ? (
    <button type="button" class="export-cancel" onClick={cancelRunningExport}>
      {label}
    </button>
  ) : null;
}

/** A setting's checkbox; `disabledBy` disables it and says why in its tooltip. */
function SettingCheck({ controls, name, label, disabledBy = null }: { controls: ExportControls; name: keyof ExportSettings; label: string; disabledBy?: string | null }) {
  return (
    <label title={disabledBy ?? undefined}>
      <input type="checkbox" checked={controls.settings[name] as boolean} disabled={disabledBy !== null || controls.running !== null} onChange={(event) => controls.update(name, event.currentTarget.checked as never)} />
      {label}
    </label>
  );
}

/** The note of an export that leaves sound out, shown when the document has sound. */
function SoundLeftOut({ controls }: { controls: ExportControls }) {
  return controls.usesSound ? <p class="export-note export-sound-note">{SOUND_NOT_INCLUDED}</p> : null;
}

/**
 * A fieldset of one kind's buttons and, when given, its cancel button;
 * `blockedBy` disables it with its reason, and a silent kind notes that sound
 * is left out.
 */
export function RunnerFieldset({ controls, className, legend, list, cancel, blockedBy = null, silent = false }: { controls: ExportControls; className: string; legend: string; list: ExportList; cancel?: string; blockedBy?: string | null; silent?: boolean }) {
  return (
    <fieldset class={className} disabled={blockedBy !== null} title={blockedBy ?? undefined}>
      <legend>{legend}</legend>
      {silent && <SoundLeftOut controls={controls} />}
      <ExportButtons controls={controls} list={list} blockedBy={blockedBy} />
      {cancel !== undefined && <CancelExport controls={controls} label={cancel} list={list} />}
    </fieldset>
  );
}

export function FrameRangeFieldset({ controls, duration, frame, selection, onUseRange }: { controls: ExportControls; duration: number; frame: number; selection: { start: number; end: number }; onUseRange: () => void }) {
  const { settings, update, running } = controls;
  return (
    <fieldset class="export-range">
      <legend>Frame range</legend>
      <label>Start frame <input type="number" aria-label="Export start frame" min={1} max={duration} value={settings.start} disabled={running !== null} onInput={(event) => update('start', fieldNumber(event.currentTarget.value))} /></label>
      <label>End frame <input type="number" aria-label="Export end frame" min={1} max={duration} value={settings.end} disabled={running !== null} onInput={(event) => update('end', fieldNumber(event.currentTarget.value))} /></label>
      <button type="button" disabled={running !== null} onClick={onUseRange}>Use frame range</button>
      <p class="export-note">
        {`Current frame: ${frame + 1}. Selected range: ${selection.start + 1}–${selection.end + 1}. Range commands use this timeline selection. HTML exports the full timeline. Each format keeps its supported background, playback and size limits.`}
      </p>
    </fieldset>
  );
}

export function StillFieldset({ controls, duration }: { controls: ExportControls; duration: number }) {
  const { settings, update, running } = controls;
  const format = STILL_FORMATS.find((candidate) => candidate.id === settings.stillFormat)!;
  return (
    <fieldset class="export-still">
      <legend>Single frame</legend>
      <label>Frame <input type="number" min={1} max={duration} value={settings.frame + 1} disabled={running !== null} onInput={(event) => update('frame', fieldNumber(event.currentTarget.value) - 1)} /></label>
      <label>
        File type
        <select value={settings.stillFormat} disabled={running !== null} onChange={(event) => update('stillFormat', event.currentTarget.value as StillFormatId)}>
          {STILL_FORMATS.map((entry) => <option key={entry.id} value={entry.id}>{entry.label}</option>)}
        </select>
      </label>
      {format.transparency && <SettingCheck controls={controls} name="stillTransparent" label="Transparent background" />}
      {format.id === 'eps' && <p class="export-note">EPS supports solid, opaque vector paths. Transparent background leaves the page unpainted.</p>}
      <ExportButtons controls={controls} list={exportRunners.still} />
      <CancelExport controls={controls} label="Cancel single-frame export" list={exportRunners.still} />
    </fieldset>
  );
}

export function HtmlFieldset({ controls, buttons, soundPaths, saved, onPickSounds }: {
  controls: ExportControls;
  buttons: ExportList;
  soundPaths: string[];
  /** The project is saved in a folder, where its sounds can be read. */
  saved: boolean;
  onPickSounds: (update: (current: SoundPicks) => SoundPicks) => void;
}) {
  const { settings, update, running, usesSound } = controls;
  return (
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
        <select title={usesSound ? undefined : NO_AUDIO_CLIPS} value={usesSound ? settings.htmlSound : 'none'} disabled={running !== null || !usesSound} onChange={(event) => update('htmlSound', event.currentTarget.value as HtmlSound)}>
          {HTML_SOUND_CHOICES.filter((choice) => choice.value !== 'opus' || platform.audio).map((choice) => (
            <option key={choice.value} value={choice.value}>{choice.label}</option>
          ))}
        </select>
      </label>
      {usesSound && settings.htmlSound !== 'none' && (
        <WavChoosers paths={soundPaths} saved={saved} disabled={running !== null} purpose="export" onPick={onPickSounds} />
      )}
      <ExportButtons controls={controls} list={buttons} />
      <CancelExport controls={controls} label="Cancel web folder export" list={buttons} />
    </fieldset>
  );
}

export function InteractiveFieldset({ controls }: { controls: ExportControls }) {
  return (
    <fieldset class="export-interactive">
      <legend>Interactive script HTML</legend>
      <p class="export-note">One HTML file that plays the animation and runs its saved main-timeline frame scripts offline with Play scripts, Step script and Send JSON. Scripts there may use timeline, runtime, state and JSON input only.</p>
      <SoundLeftOut controls={controls} />
      <ExportButtons controls={controls} list={exportRunners.interactive} />
      <CancelExport controls={controls} label="Cancel interactive HTML export" list={exportRunners.interactive} />
    </fieldset>
  );
}

export function AppKitFieldset({ controls, kit }: { controls: ExportControls; kit: (typeof APP_KITS)[number] }) {
  return (
    <fieldset class={`export-app export-${kit.exportKind}`}>
      <legend>{kit.legend}</legend>
      <p class="export-note">{kit.note}</p>
      <SoundLeftOut controls={controls} />
      <ExportButtons controls={controls} list={exportRunners[kit.exportKind]} />
    </fieldset>
  );
}

/** PNG output settings; on the desktop only the FFmpeg bundle uses the resolution and background. */
export function ImageSettingsFieldset({ controls, ffmpeg }: { controls: ExportControls; ffmpeg: boolean }) {
  const { settings, update, running } = controls;
  const desktopOnlyFfmpeg = desktopHost && !ffmpeg ? 'In the desktop program these settings apply to the "FFmpeg input bundle" format: choose it to change them.' : null;
  return (
    <fieldset class="export-image-settings">
      <legend>Image settings</legend>
      {!desktopHost && <SettingCheck controls={controls} name="pngRemembered" label="Evaluate remembered motion for PNG output" />}
      {!desktopHost && <SettingCheck controls={controls} name="trim" label="Trim transparent sprite borders" />}
      {!desktopHost && <SettingCheck controls={controls} name="extrude" label="Extend sprite edges into padding" disabledBy={settings.padding === 0 ? 'Choose a sprite sheet padding first.' : null} />}
      {!desktopHost && (
        <label>
          Sprite sheet padding
          <select value={settings.padding} disabled={running !== null} onChange={(event) => update('padding', Number(event.currentTarget.value))}>
            {[[0, 'None'], [1, '1 pixel'], [2, '2 pixels'], [4, '4 pixels']].map(([value, label]) => <option key={value} value={value}>{label}</option>)}
          </select>
        </label>
      )}
      <label title={desktopOnlyFfmpeg ?? undefined}>
        PNG resolution
        <select value={settings.scale} disabled={running !== null || desktopOnlyFfmpeg !== null} onChange={(event) => update('scale', Number(event.currentTarget.value))}>
          {[[0.5, 'Half size'], [1, 'Document size'], [2, '2× size'], [4, '4× size']].map(([value, label]) => <option key={value} value={value}>{label}</option>)}
        </select>
      </label>
      <SettingCheck controls={controls} name="pngTransparent" label="Transparent PNG background" disabledBy={desktopOnlyFfmpeg} />
    </fieldset>
  );
}

export function GifFieldset({ controls }: { controls: ExportControls }) {
  const { settings, update, running } = controls;
  const gifBlock = pageExportBlockReason('image');
  return (
    <fieldset class="export-gif" disabled={gifBlock !== null} title={gifBlock ?? undefined}>
      <legend>Animated GIF</legend>
      <SettingCheck controls={controls} name="gifRemembered" label="Evaluate remembered motion for GIF output" />
      <SettingCheck controls={controls} name="gifLoop" label="Loop GIF forever" />
      <SettingCheck controls={controls} name="gifTransparent" label="Transparent GIF background (white matte edges)" />
      <label>
        <input type="checkbox" checked={settings.gifDither === 'ordered'} disabled={running !== null} onChange={(event) => update('gifDither', event.currentTarget.checked ? 'ordered' : 'none')} />
        Dither reduced GIF colors
      </label>
      <label>
        <input type="checkbox" checked={settings.gifCompression === 'dictionary'} disabled={running !== null} onChange={(event) => update('gifCompression', event.currentTarget.checked ? 'dictionary' : 'literal')} />
        Compress GIF with LZW dictionary
      </label>
      <ExportButtons controls={controls} list={exportRunners.gif} blockedBy={gifBlock} />
      <CancelExport controls={controls} label="Cancel GIF export" list={exportRunners.gif} />
    </fieldset>
  );
}

export function VideoSettingsFieldset({ controls }: { controls: ExportControls }) {
  const { settings, update, running } = controls;
  const videoBlock = pageExportBlockReason('video');
  return (
    <fieldset class="export-video-settings" disabled={videoBlock !== null} title={videoBlock ?? undefined}>
      <legend>Video settings</legend>
      <SettingCheck controls={controls} name="videoRemembered" label="Evaluate remembered motion for video output" />
      <label>
        Video target bitrate
        <select value={settings.videoBitrate} disabled={running !== null} onChange={(event) => update('videoBitrate', Number(event.currentTarget.value))}>
          {VIDEO_BITRATES.map((value) => <option key={value} value={value}>{`${value} Mbps`}</option>)}
        </select>
      </label>
      <label>
        Video keyframe interval
        <input type="number" min={1} max={300} value={settings.videoKeyInterval} disabled={running !== null} onInput={(event) => update('videoKeyInterval', fieldNumber(event.currentTarget.value))} />
      </label>
      <p class="export-note">1 makes every frame independent. Larger intervals can reduce file size. Target bitrate is not a file-size guarantee.</p>
    </fieldset>
  );
}

export function WebmFieldset({ controls }: { controls: ExportControls }) {
  const { settings, update, running, usesSound } = controls;
  const webmBlock = pageExportBlockReason('video');
  return (
    <fieldset class="export-webm" disabled={webmBlock !== null} title={webmBlock ?? undefined}>
      <legend>WebM video and project audio</legend>
      <label>
        WebM audio bitrate
        <select title={usesSound ? undefined : NO_AUDIO_CLIPS} value={settings.webmAudioBitrate} disabled={running !== null || !usesSound} onChange={(event) => update('webmAudioBitrate', Number(event.currentTarget.value))}>
          {WEBM_AUDIO_BITRATES.map((value) => <option key={value} value={value}>{`${value} kbps`}</option>)}
        </select>
      </label>
      <label>
        WebM audio channels
        <select title={usesSound ? undefined : NO_AUDIO_CLIPS} value={settings.webmChannels} disabled={running !== null || !usesSound} onChange={(event) => update('webmChannels', event.currentTarget.value as WebmChannels)}>
          {WEBM_CHANNEL_CHOICES.map((choice) => <option key={choice.value} value={choice.value}>{choice.label}</option>)}
        </select>
      </label>
      <p class="export-note">Audio commands use referenced project WAVs, converted to 48 kHz Opus. Choose files when saved audio storage is unavailable.</p>
      <ExportButtons controls={controls} list={exportRunners.webm} blockedBy={webmBlock} />
      <CancelExport controls={controls} label="Cancel WebM export" list={exportRunners.webm} />
    </fieldset>
  );
}
