// What every export runner works with: the job (a snapshot of the document
// and the settings, with its checks and status line), the button that runs
// it, and the ways a finished file is delivered: a download, or a file chosen
// in the platform's save-file picker.
import type { Project } from '../document/records';
import { raceSignal } from '../export/frameRaster';
import type { WritableFileLike } from '../export/mediaDestination';
import type { GifCompression, GifDither } from '../export/gifEncoder';
import type { StillFormatId } from '../export/stillExport';
import type { CanvasSizing } from '../export/htmlPage';
import type { HtmlSound } from '../export/htmlExportRunners';
import { captureRememberedAnimation } from '../motion/rememberedCapture';

/** The settings the dialog keeps; the format options stay between openings. */
export interface ExportSettings {
  start: number;
  end: number;
  frame: number;
  stillFormat: StillFormatId;
  stillTransparent: boolean;
  scale: number;
  padding: number;
  extrude: boolean;
  trim: boolean;
  pngTransparent: boolean;
  pngRemembered: boolean;
  gifRemembered: boolean;
  gifLoop: boolean;
  gifTransparent: boolean;
  gifDither: GifDither;
  gifCompression: GifCompression;
  htmlSizing: CanvasSizing;
  htmlSound: HtmlSound;
  videoRemembered: boolean;
  /** Target bitrate in Mbps. */
  videoBitrate: number;
  videoKeyInterval: number;
  /** Opus target bitrate in kbps. */
  webmAudioBitrate: number;
  webmChannels: 'preserve' | 'mono' | 'stereo';
}

/** What a runner is given: the snapshot, its checks and the dialog's lines. */
export interface ExportJob {
  /** A deep copy of the document taken when the export started. */
  project: Project;
  settings: Readonly<ExportSettings>;
  /** The timeline selection's frames (counted from 0). */
  selected: { start: number; end: number };
  /** The document name made safe for file names. */
  baseName: string;
  /** The project folder the document was opened from or saved to, if any. */
  folder: string | null;
  signal: AbortSignal;
  /** Throws when the export was cancelled or its source or settings changed. */
  validate: () => void;
  status: (text: string) => void;
}

/** One button's work; answers the summary shown in the status line. */
export type ExportRunner = (job: ExportJob) => Promise<string>;

export interface ExportButton {
  label: string;
  /** The message shown when the export is cancelled. */
  cancelled: string;
  /** Offered only in a browser (the desktop shows it disabled). */
  browserOnly?: boolean;
  /** Needs the platform's save-file picker. */
  picker?: boolean;
  /** The message of an export whose source or settings changed while it ran. */
  changed?: (settings: Readonly<ExportSettings>, live: boolean) => string;
  run: ExportRunner;
}

export const NOT_PUBLISHED = 'Export was not published.';

/** An object address clicked on a temporary link, released one second later. */
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

interface SavePickerWindow {
  showSaveFilePicker?: (options: { suggestedName: string; types: { description: string; accept: Record<string, string[]> }[] }) => Promise<{ createWritable(): Promise<WritableFileLike> }>;
}

export const savePickerAvailable = (): boolean => typeof (globalThis as SavePickerWindow).showSaveFilePicker === 'function';

/** The user closed the save-file picker without choosing a file: the run ends as cancelled. */
export class SaveChoiceClosed extends Error {}

/** Opens a file in the save-file picker within 60 seconds. */
export async function openSaveFile(name: string, description: string, type: string, extension: string, signal: AbortSignal): Promise<WritableFileLike> {
  const picker = (globalThis as SavePickerWindow).showSaveFilePicker!;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error('PNG file opening timed out.')), 60_000);
  });
  const choice = picker({ suggestedName: name, types: [{ description, accept: { [type]: [extension] } }] }).catch((error: unknown) => {
    // The picker answers a closed choice with an AbortError, whose own text is the browser's.
    throw error instanceof DOMException && error.name === 'AbortError' ? new SaveChoiceClosed() : error;
  });
  try {
    const handle = await raceSignal(Promise.race([choice, timeout]), signal);
    return await raceSignal(Promise.race([handle.createWritable(), timeout]), signal);
  } finally {
    clearTimeout(timer);
  }
}

/** A file stream written straight through; closed (published) only on success, aborted otherwise. */
export async function writeToFile(stream: WritableFileLike, work: (write: (bytes: Uint8Array) => Promise<void>) => Promise<void>, reason: string): Promise<void> {
  try {
    await work((bytes) => stream.write(bytes));
    await stream.close();
  } catch (failure) {
    await stream.abort(reason).catch(() => undefined);
    throw failure;
  }
}

/** With remembered motion chosen, the evaluated copy and the "-remembered" name. */
export async function prepared(job: ExportJob, remembered: boolean, label: 'PNG' | 'GIF' | 'video'): Promise<{ project: Project; name: string }> {
  if (!remembered) return { project: job.project, name: job.baseName };
  job.status(`Preparing remembered ${label} artwork…`);
  const project = await captureRememberedAnimation(job.project, { signal: job.signal, validate: job.validate });
  return { project, name: `${job.baseName}-remembered` };
}

export const rangeOf = (job: ExportJob, selected: boolean) => (selected ? job.selected : { start: 0, end: job.project.duration - 1 });
