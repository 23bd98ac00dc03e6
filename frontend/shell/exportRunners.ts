// The Export dialog's runners: each button runs one export on a snapshot of
// the document and the settings, holds the editor for its whole run, checks
// before and after every step that nothing changed, and only then delivers
// the file (a download, a file chosen in the save-file picker, or the host).
import { signal, type Signal } from '@preact/signals';
import { cloneJson } from '../base/plainData';
import { holdEditor, setStatus, showNotice } from '../document/editorView';
import type { EditorStore } from '../document/editorStore';
import { projectOperation } from '../document/projectStore';
import type { Project } from '../document/records';
import { desktopHost } from '../host/hostBridge';
import { createMediaWritableDestination } from '../export/mediaDestination';
import { exportGif } from '../export/gifExport';
import { exportPngFrame, exportPngSequence, exportSpriteSheets, PNG_SCALES, type PngOptions } from '../export/pngExport';
import { exportFFmpegBundle, exportFFmpegBundleToSink, type FfmpegBundleOptions } from '../export/ffmpegBundle';
import { projectSoundLoader } from '../sound/audioStore';
import { exportStill } from '../export/stillExport';
import { runWebFolderExport } from '../export/htmlExportRunners';
import { downloadInteractiveScriptHTML } from '../scripting/interactiveScriptHtml';
import {
  downloadBlob,
  NOT_PUBLISHED,
  openSaveFile,
  SaveChoiceClosed,
  prepared,
  rangeOf,
  writeToFile,
  type ExportButton,
  type ExportJob,
  type ExportSettings,
} from './exportJob';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { mp4Button, vp8Button } from './videoExportRunners';
import { appKitButton } from './appKitRunners';
import { exportRefusal } from './exportRefusal';

export { downloadBlob, savePickerAvailable, type ExportButton, type ExportJob, type ExportRunner, type ExportSettings } from './exportJob';

export type ExportKind = 'still' | 'png' | 'gif' | 'html' | 'interactive' | 'windows-app' | 'android-app' | 'ios-app' | 'webm' | 'mp4' | 'ivf' | 'ffmpeg' | 'all';

export const EXPORT_KINDS: readonly { value: ExportKind; option: string; browserOnly?: true }[] = [
  { value: 'still', option: 'Single frame' },
  { value: 'png', option: 'PNG image / sequence / sprite sheet' },
  { value: 'gif', option: 'Animated GIF' },
  { value: 'html', option: 'HTML animation' },
  { value: 'interactive', option: 'Interactive script HTML', browserOnly: true },
  { value: 'windows-app', option: 'Windows desktop app', browserOnly: true },
  { value: 'android-app', option: 'Android app', browserOnly: true },
  { value: 'ios-app', option: 'iPhone and iPad app', browserOnly: true },
  { value: 'webm', option: 'WebM video / audio' },
  { value: 'mp4', option: 'MP4 video' },
  { value: 'ivf', option: 'IVF video' },
  { value: 'ffmpeg', option: 'FFmpeg input bundle' },
  { value: 'all', option: 'All formats' },
];



/** A button that opens a second dialog in place of the Export dialog, which runs the export itself. */
export interface ExportOpener {
  label: string;
  opens: { dialog: 'desktop-capture'; selected: boolean } | { dialog: 'desktop-bundle' } | { dialog: 'bundle' | 'webm-audio'; selected: boolean; save: boolean };
  /** Needs sound clips in the document. */
  sound?: boolean;
  browserOnly?: boolean;
  desktopOnly?: boolean;
  picker?: boolean;
}



const pngChanged = (settings: Readonly<ExportSettings>, live: boolean) =>
  settings.pngRemembered ? `Remembered PNG source or options changed. ${NOT_PUBLISHED}` : live ? `Live PNG source, frame or options changed. ${NOT_PUBLISHED}` : CHANGED;
const gifChanged = (settings: Readonly<ExportSettings>, live: boolean) =>
  settings.gifRemembered ? `Remembered GIF source or options changed. ${NOT_PUBLISHED}` : live ? `Live-motion GIF source or options changed. ${NOT_PUBLISHED}` : CHANGED;

/** The document name with everything but ASCII letters, digits, space, "_" and "-" replaced by "_". */
export function exportBaseName(name: string): string {
  return name.replace(/[^A-Za-z0-9 _-]/g, '_');
}

const CHANGED = 'The source or settings changed during frame export.';

const pngOptions = (job: ExportJob, progress: string): PngOptions => ({
  scale: job.settings.scale,
  transparent: job.settings.pngTransparent,
  signal: job.signal,
  validate: job.validate,
  progress: (done, total) => job.status(`${progress}: ${done} / ${total}`),
});



function pngSequenceButton(label: string, selected: boolean, sheet: boolean, save: boolean): ExportButton {
  return {
    label,
    cancelled: 'PNG export cancelled',
    browserOnly: true,
    picker: save,
    changed: pngChanged,
    async run(job) {
      const { project, name } = await prepared(job, job.settings.pngRemembered, 'PNG');
      const range = rangeOf(job, selected);
      const fileName = `${name}${sheet ? '-sheet' : '-frames'}.zip`;
      const count = range.end - range.start + 1;
      const make = (sink?: (bytes: Uint8Array) => Promise<void>) => {
        const options = pngOptions(job, save ? 'Saving PNG sequence' : 'Exporting PNG sequence');
        return sheet
          ? exportSpriteSheets(project, range, { ...options, padding: job.settings.padding, extrude: job.settings.extrude, trim: job.settings.trim }, sink)
          : exportPngSequence(project, range, options, sink);
      };
      if (save) {
        const stream = await openSaveFile(fileName, sheet ? 'PNG sprite sheet ZIP' : 'PNG sequence ZIP', 'application/zip', '.zip', job.signal);
        await writeToFile(stream, async (write) => {
          await make(write);
          job.status('Finishing PNG sequence file…');
          job.validate();
        }, 'PNG export did not commit.');
        return `Saved ${count} PNG frames at ${project.fps} fps · buttons in Up state`;
      }
      const blob = await make();
      job.validate();
      downloadBlob(blob!, fileName);
      return `Exported ${count} PNG frames at ${project.fps} fps · buttons in Up state`;
    },
  };
}

function gifButton(label: string, selected: boolean, save: boolean): ExportButton {
  return {
    label,
    cancelled: 'GIF export cancelled',
    browserOnly: true,
    picker: save,
    changed: gifChanged,
    async run(job) {
      const { settings } = job;
      const { project, name } = await prepared(job, settings.gifRemembered, 'GIF');
      const options = {
        range: rangeOf(job, selected),
        transparent: settings.gifTransparent,
        loop: settings.gifLoop,
        dither: settings.gifDither,
        compression: settings.gifCompression,
        signal: job.signal,
        validate: job.validate,
        progress: (done: number, total: number) => job.status(`${save ? 'Saving' : 'Rendering'} GIF: ${done} / ${total}`),
      };
      const fileName = `${name}.gif`;
      const describe = (count: number, quantized: boolean, separator: string) =>
        [
          `${settings.gifRemembered ? 'remembered ' : ''}${count} GIF frames`,
          quantized ? (settings.gifDither === 'ordered' ? 'reduced color palette with ordered dithering' : 'reduced color palette') : 'exact palette',
          settings.gifLoop ? 'loops forever' : 'plays once',
          settings.gifCompression === 'dictionary' ? 'dictionary compression' : 'literal encoding',
          'buttons Up',
        ].join(separator);
      if (save) {
        const destination = createMediaWritableDestination(await openSaveFile(fileName, 'GIF animation', 'image/gif', '.gif', job.signal), 536_870_912);
        try {
          const result = await exportGif(project, options, (bytes) => destination.write(bytes, job.signal));
          job.status('Finishing GIF file...');
          job.validate();
          await destination.commit({ bytesWritten: result.bytesWritten }, job.signal);
          return `Saved ${describe(result.count, result.quantized, ' - ')}`;
        } catch (failure) {
          try {
            await destination.abort(new Error('GIF export did not commit.'));
          } catch (cleanup) {
            throw new Error(`GIF destination cleanup failed: ${cleanup instanceof Error ? cleanup.message : String(cleanup)}`);
          }
          throw failure;
        }
      }
      const result = await exportGif(project, options);
      job.validate();
      downloadBlob(result.blob!, fileName);
      return `Exported ${describe(result.count, result.quantized, ' · ')}`;
    },
  };
}

const SLICE = 24_576;
const DESKTOP_STILL_LIMIT = 301_989_888;

/** Base64 of the blob, built from slices whose length is a multiple of three so that the pieces join into one text. */
async function base64Of(blob: Blob, signal: AbortSignal): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  const pieces: string[] = [];
  for (let at = 0; at < bytes.length; at += SLICE) {
    let binary = '';
    for (const byte of bytes.subarray(at, at + SLICE)) binary += String.fromCharCode(byte);
    pieces.push(btoa(binary));
    if (signal.aborted) throw signal.reason;
  }
  return pieces.join('');
}

const stillButton: ExportButton = {
  label: 'Export frame…',
  cancelled: 'Single-frame export cancelled.',
  async run(job) {
    const { frame, stillFormat, stillTransparent } = job.settings;
    job.status('Preparing single-frame export…');
    let timer: ReturnType<typeof setTimeout> | undefined;
    const deadline = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error('Single-frame rendering timed out.')), 60_000);
    });
    const fileName = `${job.baseName}-frame-${frame + 1}.${stillFormat}`;
    let content: string | undefined;
    try {
      const blob = await Promise.race([exportStill(job.project, frame, stillFormat, stillTransparent, job.signal, job.validate), deadline]);
      job.validate();
      if (!desktopHost) downloadBlob(blob, fileName);
      else {
        if (blob.size > DESKTOP_STILL_LIMIT) throw new Error('Single-frame export exceeds the desktop output limit.');
        content = await Promise.race([base64Of(blob, job.signal), deadline]);
      }
    } finally {
      clearTimeout(timer);
    }
    if (content !== undefined) {
      const answer = await projectOperation('export-still', { project: fileName, path: stillFormat, content });
      if (answer === null || answer === undefined) throw new Error('Single-frame export cancelled.');
    }
    return `Exported frame ${frame + 1} as ${stillFormat.toUpperCase()}`;
  },
};

const pngFrameButton: ExportButton = {
  label: 'Export current frame PNG…',
  cancelled: 'PNG export cancelled',
  browserOnly: true,
  changed: pngChanged,
  async run(job) {
    const { project, name } = await prepared(job, job.settings.pngRemembered, 'PNG');
    const frame = job.settings.frame;
    const blob = await exportPngFrame(project, frame, pngOptions(job, 'Exporting PNG frame'));
    job.validate();
    downloadBlob(blob, `${name}-frame-${frame + 1}.png`);
    return `Exported PNG frame ${frame + 1} at ${job.settings.scale}× resolution · buttons in Up state`;
  },
};

const BUNDLE_LIMIT = 536_870_912;

/**
 * The FFmpeg input bundle of the timeline or the selected range, downloaded
 * or saved to a file; with sound, each WAV comes from the files the user
 * picked, else from the project folder.
 */
export function ffmpegBundleButton(selected: boolean, save: boolean, includeAudio: boolean, picked: ReadonlyMap<string, Blob>): ExportButton {
  return {
    label: save ? 'Save FFmpeg input ZIP' : 'Export FFmpeg input ZIP',
    cancelled: 'FFmpeg bundle cancelled',
    browserOnly: true,
    picker: save,
    changed: () => 'FFmpeg bundle source or options changed. Output was not published.',
    async run(job) {
      const { settings } = job;
      if (!(PNG_SCALES as readonly number[]).includes(settings.scale)) throw new Error('Invalid FFmpeg PNG settings.');
      const withSound = includeAudio && (job.project.audioClips ?? []).length > 0;
      if (withSound && !job.folder) {
        const missing = bundleSoundPaths(job.project).find((path) => !picked.has(path));
        if (missing !== undefined) throw new Error(`Choose the WAV for ${missing}.`);
      }
      job.status('Preparing FFmpeg inputs…');
      const range = rangeOf(job, selected);
      const options: FfmpegBundleOptions = {
        range,
        scale: settings.scale,
        transparent: settings.pngTransparent,
        includeAudio: withSound,
        remembered: settings.pngRemembered,
        validate: job.validate,
        progress: (done, total) => job.status(`Capturing FFmpeg inputs: ${done} / ${total}`),
      };
      const load = withSound ? projectSoundLoader(job.folder, picked) : null;
      const fileName = `${job.baseName}${settings.pngRemembered ? '-remembered' : ''}-ffmpeg-inputs.zip`;
      const count = range.end - range.start + 1;
      const summary = (verb: string) => `${verb} ${count} FFmpeg PNG inputs${withSound ? ' with 48 kHz WAV' : ''} · no video encoded · buttons Up`;
      if (!save) {
        const { blob } = await exportFFmpegBundle(job.project, load, job.signal, options);
        job.validate();
        downloadBlob(blob, fileName);
        return summary('Exported');
      }
      const destination = createMediaWritableDestination(await openSaveFile(fileName, 'FFmpeg PNG and WAV input ZIP', 'application/zip', '.zip', job.signal), BUNDLE_LIMIT);
      let timer: ReturnType<typeof setTimeout> | undefined;
      const deadline = new Promise<never>((_, reject) => {
        timer = setTimeout(() => reject(new Error('FFmpeg file save timed out.')), 60_000);
      });
      try {
        const sink = { write: (bytes: Uint8Array) => destination.write(bytes, job.signal), abort: () => undefined };
        const result = await Promise.race([exportFFmpegBundleToSink(job.project, load, job.signal, sink, options), deadline]);
        job.status('Finishing FFmpeg input file…');
        job.validate();
        await Promise.race([destination.commit({ bytesWritten: result.bytesWritten }, job.signal), deadline]);
        return summary('Saved');
      } catch (failure) {
        try {
          await destination.abort(new Error('FFmpeg output did not commit.'));
        } catch (cleanup) {
          throw new Error(`FFmpeg destination cleanup failed: ${cleanup instanceof Error ? cleanup.message : String(cleanup)}`);
        }
        throw failure;
      } finally {
        clearTimeout(timer);
      }
    },
  };
}

/** The paths of the sounds the document's clips play, each once. */
export function bundleSoundPaths(project: Project): string[] {
  const used = new Set((project.audioClips ?? []).map((clip) => clip.assetId));
  return project.assets.filter((asset) => used.has(asset.id) && asset.audio).map((asset) => asset.path);
}

/**
 * The web folder of the document (or of its remembered motion as captured),
 * with its soundtrack; `picked` holds the WAVs the user chose per sound path.
 */
const webFolderButton = (label: string, remembered: boolean, picked: ReadonlyMap<string, Blob>): ExportButton => ({
  label,
  cancelled: 'Web folder export cancelled.',
  changed: () => 'HTML export source or settings changed.',
  async run(job) {
    const { htmlSizing: sizing, htmlSound } = job.settings;
    const sound = (job.project.audioClips ?? []).length === 0 ? 'none' : htmlSound;
    const result = await runWebFolderExport(
      job.project,
      { name: job.project.name, sound, remembered, folder: job.folder, sizing, pickedSounds: picked },
      { signal: job.signal, validate: job.validate, progress: (_fraction, text) => job.status(text) },
    );
    if (result === null) throw new Error('Web folder export cancelled.');
    return result;
  },
});

/** The HTML kind's buttons, reading the sounds from the WAVs picked per sound path before the project folder. */
export function htmlExportButtons(picked: ReadonlyMap<string, Blob>): ExportButton[] {
  return [webFolderButton('Export HTML animation…', false, picked), webFolderButton('Export remembered HTML animation…', true, picked)];
}

/** One HTML file that plays the document and runs its saved main-timeline frame scripts. */
const interactiveButton: ExportButton = {
  label: 'Export interactive script HTML…',
  cancelled: 'Interactive HTML export cancelled.',
  browserOnly: true,
  changed: () => `Interactive HTML source changed. ${NOT_PUBLISHED}`,
  async run(job) {
    await downloadInteractiveScriptHTML(job.project, { signal: job.signal, validate: job.validate, status: job.status });
    return 'Exported interactive script HTML';
  },
};

/**
 * The buttons of each kind, in the order the dialog shows them. A kind with
 * no entry here shows disabled in the Format select; the web folder and the
 * later exports add their buttons here.
 */
export const exportRunners: Partial<Record<ExportKind, readonly (ExportButton | ExportOpener)[]>> = {
  still: [stillButton],
  png: [
    pngFrameButton,
    pngSequenceButton('Export PNG sequence ZIP…', false, false, false),
    pngSequenceButton('Export PNG sprite sheet ZIP…', false, true, false),
    pngSequenceButton('Export selected PNG sprite sheet ZIP…', true, true, false),
    pngSequenceButton('Export selected PNG range ZIP…', true, false, false),
    pngSequenceButton('Save PNG sprite sheet ZIP to file…', false, true, true),
    pngSequenceButton('Save selected PNG sprite sheet ZIP to file…', true, true, true),
    pngSequenceButton('Save selected PNG range ZIP to file…', true, false, true),
    pngSequenceButton('Save PNG sequence ZIP to file…', false, false, true),
  ],
  gif: [
    gifButton('Export GIF animation…', false, false),
    gifButton('Export selected GIF range…', true, false),
    gifButton('Save GIF animation to file...', false, true),
    gifButton('Save selected GIF range to file...', true, true),
  ],
  html: htmlExportButtons(new Map()),
  interactive: [interactiveButton],
  'windows-app': [appKitButton('windows')],
  'android-app': [appKitButton('android')],
  'ios-app': [appKitButton('ios')],
  webm: [
    vp8Button('webm', 'Export WebM video…', false, false),
    vp8Button('webm', 'Export selected WebM range…', true, false),
    { label: 'Export WebM with project audio…', opens: { dialog: 'webm-audio', selected: false, save: false }, browserOnly: true, sound: true },
    { label: 'Export selected WebM with project audio…', opens: { dialog: 'webm-audio', selected: true, save: false }, browserOnly: true, sound: true },
    { label: 'Save WebM with project audio to file…', opens: { dialog: 'webm-audio', selected: false, save: true }, browserOnly: true, sound: true, picker: true },
    { label: 'Save selected WebM with project audio to file…', opens: { dialog: 'webm-audio', selected: true, save: true }, browserOnly: true, sound: true, picker: true },
    vp8Button('webm', 'Save WebM video to file…', false, true),
    vp8Button('webm', 'Save selected WebM range to file…', true, true),
  ],
  mp4: [
    mp4Button('Export silent MP4 video…', false, false),
    mp4Button('Export selected silent MP4 range…', true, false),
    mp4Button('Save silent MP4 video to file…', false, true),
    mp4Button('Save selected silent MP4 range to file…', true, true),
  ],
  ivf: [
    vp8Button('ivf', 'Export IVF video…', false, false),
    vp8Button('ivf', 'Export selected IVF range…', true, false),
    vp8Button('ivf', 'Save IVF video to file…', false, true),
    vp8Button('ivf', 'Save selected IVF range to file…', true, true),
  ],
  ffmpeg: [
    { label: 'Encode desktop timeline…', opens: { dialog: 'desktop-capture', selected: false }, desktopOnly: true },
    { label: 'Encode selected desktop range…', opens: { dialog: 'desktop-capture', selected: true }, desktopOnly: true },
    { label: 'Encode extracted FFmpeg input bundle…', opens: { dialog: 'desktop-bundle' }, desktopOnly: true },
    { label: 'Export FFmpeg input bundle…', opens: { dialog: 'bundle', selected: false, save: false }, browserOnly: true },
    { label: 'Export selected FFmpeg inputs…', opens: { dialog: 'bundle', selected: true, save: false }, browserOnly: true },
    { label: 'Save FFmpeg input bundle to file…', opens: { dialog: 'bundle', selected: false, save: true }, browserOnly: true, picker: true },
    { label: 'Save selected FFmpeg inputs to file…', opens: { dialog: 'bundle', selected: true, save: true }, browserOnly: true, picker: true },
  ],
};

/** The one export of the editor window that runs now, if any. */
export interface ExportRun {
  label: string;
  controller: AbortController;
}

export const runningExport: Signal<ExportRun | null> = signal(null);

export interface RunContext {
  store: EditorStore;
  settings: Readonly<ExportSettings>;
  selected: { start: number; end: number };
  /** The dialog is still open for this export. */
  dialogOpen: () => boolean;
  status: (text: string) => void;
}

/** What an export came to; `refused` when it did not start, with the reason in `message`. */
export type RunOutcome = { ok: true; summary: string } | { ok: false; message: string; refused?: true };

/**
 * Runs one button's export: refused at once, with its reason, while the
 * editor is busy, another export runs or the current layer shows a frame
 * between tween keys; otherwise answers the summary, or the message of the
 * failure or cancellation.
 */
export async function runExportButton(button: ExportButton, context: RunContext): Promise<RunOutcome> {
  const { store } = context;
  const state = store.state;
  const refusal = exportRefusal(store, runningExport.value !== null);
  if (refusal !== null) return { ok: false, message: refusal, refused: true };
  const release = holdEditor(store, 'export');
  const controller = new AbortController();
  const run: ExportRun = { label: button.label, controller };
  runningExport.value = run;
  const source = state.document.value;
  const revision = state.revision.value;
  const folder = state.folder.value;
  const frame = state.frame.value;
  const settingsText = JSON.stringify(context.settings);
  const changed = button.changed?.(context.settings, hasLiveMotionSpans(source)) ?? CHANGED;
  const validate = () => {
    if (controller.signal.aborted) throw controller.signal.reason;
    if (
      runningExport.value !== run || !context.dialogOpen() || state.document.value !== source || state.revision.value !== revision ||
      state.folder.value !== folder || state.frame.value !== frame || JSON.stringify(context.settings) !== settingsText
    ) {
      throw new Error(changed);
    }
  };
  const job: ExportJob = {
    project: cloneJson(source),
    settings: JSON.parse(settingsText) as ExportSettings,
    selected: context.selected,
    baseName: exportBaseName(source.name),
    folder,
    signal: controller.signal,
    validate,
    status: context.status,
  };
  try {
    validate();
    const summary = await button.run(job);
    return { ok: true, summary };
  } catch (failure) {
    if (controller.signal.aborted || failure instanceof SaveChoiceClosed) return { ok: false, message: button.cancelled };
    return { ok: false, message: failure instanceof Error && failure.message !== '' ? failure.message : 'The export failed.' };
  } finally {
    if (runningExport.value === run) runningExport.value = null;
    release();
  }
}

/** Cancels the running export (Escape, the cancel button, closing the editor). */
export function cancelRunningExport(): void {
  runningExport.value?.controller.abort(new Error('Export cancelled.'));
}

/** "Export current frame PNG…": the current frame at document size, with the dialog's PNG background choice, downloaded. */
export async function exportCurrentFramePng(shell: { current: { value: EditorStore } }, settings: Partial<ExportSettings> = {}): Promise<void> {
  const store = shell.current.value;
  const frame = store.state.frame.value;
  const outcome = await runExportButton(pngFrameButton, {
    store,
    settings: { ...defaultExportSettings(frame), ...settings, frame, scale: 1 },
    selected: { start: frame, end: frame },
    dialogOpen: () => true,
    status: (text) => setStatus(store, text),
  });
  if (outcome.ok || outcome.refused) setStatus(store, outcome.ok ? outcome.summary : outcome.message);
  else showNotice(store, new Error(outcome.message));
}

/** The settings a dialog opens with before the user changes anything. */
export function defaultExportSettings(frame: number): ExportSettings {
  return {
    start: 1, end: 1, frame, stillFormat: 'png', stillTransparent: false, scale: 1, padding: 0, extrude: false, trim: false,
    pngTransparent: false, pngRemembered: false, gifRemembered: false, gifLoop: true, gifTransparent: false, gifDither: 'ordered', gifCompression: 'dictionary',
    htmlSizing: 'fit', htmlSound: 'wav', videoRemembered: false, videoBitrate: 4, videoKeyInterval: 1, webmAudioBitrate: 128, webmChannels: 'preserve',
  };
}
