// The two HTML exports as the export dialog runs them: the one-file page, and
// the web folder with its soundtrack. Each reports progress, stops at the
// signal and checks that its source did not change while it worked.
import type { Project } from '../document/records';
import { captureRememberedAnimation } from '../motion/rememberedCapture';
import { projectSoundLoader } from '../sound/audioStore';
import { downloadBytes } from '../base/download';
import type { CanvasSizing } from './htmlPage';
import { buildHtmlPlayer, buildWebFolderFiles } from './htmlPlayer';
import { prepareHTMLSoundtrack, type HtmlSoundtrack } from './htmlSoundtrack';
import { publishWebFolder, webFolderPlatform } from './webFolder';

export const PREPARING_WEB_FOLDER = 'Preparing web folder…';
export const WEB_FOLDER_CANCELLED = 'Web folder export cancelled.';
export const SOURCE_CHANGED = 'HTML export source or settings changed.';

export type HtmlSound = 'none' | 'wav' | 'opus';

export const HTML_SOUND_CHOICES: readonly { value: HtmlSound; label: string }[] = [
  { value: 'none', label: 'No audio' },
  { value: 'opus', label: 'Opus (smaller file)' },
  { value: 'wav', label: 'WAV (uncompressed)' },
];

export const webFolderFieldsetText = (desktop: boolean) =>
  `${desktop ? 'Export a web folder.' : 'Extract the exported ZIP.'} Open index.html directly or upload the complete folder to your website.`;

/** What the dialog hands a runner besides the document. */
export interface HtmlExportHooks {
  signal?: AbortSignal;
  /** Progress as a fraction from 0 to 1 with the line to show. */
  progress?: (fraction: number, text: string) => void;
  /** The dialog's check of its source and settings; throws its refusal. */
  validate?: () => void;
}

export interface HtmlExportSettings {
  /** The document's name. */
  name: string;
  sound: HtmlSound;
  /** Play the remembered motion as captured. */
  remembered?: boolean;
  /** The project folder whose audio store holds the sounds, if the document has one. */
  folder?: string | null;
  /** WAV files the user picked, by sound asset path. */
  pickedSounds?: ReadonlyMap<string, Blob>;
}

export interface WebFolderSettings extends HtmlExportSettings {
  sizing: CanvasSizing;
}

/** The document name with characters other than letters, digits, space, "_" and "-" as "_". */
/** A document name as the name of a downloaded page: characters other than letters, digits, blank, "_" and "-" become "_". */
export const pageFileStem = (name: string): string => name.replace(/[^\p{L}\p{N} _-]/gu, '_');

export function htmlExportName(settings: Pick<HtmlExportSettings, 'name' | 'remembered'>): string {
  return pageFileStem(settings.name) + (settings.remembered ? '-remembered' : '');
}

/** Runs one export step after the checks that every step makes. */
function checked(hooks: HtmlExportHooks) {
  return () => {
    if (hooks.signal?.aborted) throw new Error(WEB_FOLDER_CANCELLED);
    try {
      hooks.validate?.();
    } catch {
      throw new Error(SOURCE_CHANGED);
    }
  };
}

const yieldOnce = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The exported document (remembered motion captured when asked) and its soundtrack. */
async function prepare(project: Project, settings: HtmlExportSettings, hooks: HtmlExportHooks): Promise<{ project: Project; soundtrack: HtmlSoundtrack | null }> {
  const check = checked(hooks);
  check();
  hooks.progress?.(0, PREPARING_WEB_FOLDER);
  let exported = project;
  if (settings.remembered) {
    exported = await captureRememberedAnimation(project, { signal: hooks.signal, validate: hooks.validate });
    await yieldOnce();
    check();
  }
  let soundtrack: HtmlSoundtrack | null = null;
  if (settings.sound !== 'none') {
    try {
      soundtrack = await prepareHTMLSoundtrack(exported, settings.sound, projectSoundLoader(settings.folder, settings.pickedSounds), { signal: hooks.signal });
    } catch (error) {
      check();
      throw error;
    }
  }
  check();
  hooks.progress?.(0.3, PREPARING_WEB_FOLDER);
  return { project: exported, soundtrack };
}

/** The cancellation as the dialog reads it, whatever the step that noticed the signal threw. */
async function cancellable<T>(hooks: HtmlExportHooks, work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (error) {
    if (hooks.signal?.aborted) throw new Error(WEB_FOLDER_CANCELLED);
    throw error;
  }
}

/**
 * Exports the web folder; answers the result line ("Exported web folder" on
 * the desktop, "Downloaded web folder ZIP" in a browser), or null when the
 * desktop folder choice was cancelled.
 */
export function runWebFolderExport(project: Project, settings: WebFolderSettings, hooks: HtmlExportHooks = {}): Promise<string | null> {
  return cancellable(hooks, async () => {
    const check = checked(hooks);
    const prepared = await prepare(project, settings, hooks);
    const files = buildWebFolderFiles(prepared.project, prepared.soundtrack, settings.sizing);
    check();
    hooks.progress?.(0.5, PREPARING_WEB_FOLDER);
    const written = await publishWebFolder(htmlExportName(settings), files, (done, total) => {
      check();
      hooks.progress?.(0.5 + (0.5 * done) / total, PREPARING_WEB_FOLDER);
    }, hooks.signal);
    if (!written) return null;
    return webFolderPlatform.desktop ? 'Exported web folder' : 'Downloaded web folder ZIP';
  });
}

/** Where the one-file page goes; tests put another in. */
export const htmlPagePlatform = {
  save: (text: string, name: string) => downloadBytes(new TextEncoder().encode(text), name, 'text/html'),
};

/** Exports the one-file page as "<name>.html"; answers the result line. */
export function runHtmlPageExport(project: Project, settings: HtmlExportSettings, hooks: HtmlExportHooks = {}): Promise<string> {
  return cancellable(hooks, async () => {
    const prepared = await prepare(project, settings, hooks);
    const page = buildHtmlPlayer(prepared.project, { soundtrack: prepared.soundtrack });
    checked(hooks)();
    const name = `${htmlExportName(settings)}.html`;
    htmlPagePlatform.save(page, name);
    hooks.progress?.(1, `Downloaded ${name}`);
    return `Downloaded ${name}`;
  });
}
