// Publishing an exported web folder: on the desktop its files go to the host,
// which writes the new folder all or nothing where the user chooses; in a
// browser they are packed under the folder's name into a ZIP that is
// downloaded.
import { downloadBytes } from '../base/download';
import { desktopHost } from '../host/hostBridge';
import { projectOperation } from '../document/projectStore';
import { base64Of } from './htmlSoundtrack';
import type { WebFolderFiles } from './htmlPlayer';
import { storedZip } from './storedZip';

/** The folder's name: spaces runs become "-", at most 70 characters, "animation" when empty, then "-web". */
export function webFolderName(name: string): string {
  const base = name.trim().replace(/ +/g, '-').slice(0, 70);
  return `${base === '' ? 'animation' : base}-web`;
}

/** Where the folder goes; tests put others in. */
export const webFolderPlatform = {
  desktop: desktopHost,
  /** Asks the host to create the folder; answers its path, or null when the folder choice was cancelled. */
  write: async (folder: string, files: unknown[]): Promise<string | null> => (await projectOperation('export-web-folder', { project: folder, files })) as string | null,
  download: (bytes: Uint8Array, name: string) => downloadBytes(bytes, name, 'application/zip'),
};

/** Progress of publishing: files prepared out of all files. */
export type PublishStep = (done: number, total: number) => void;

const throwIfAborted = (signal?: AbortSignal) => {
  if (signal?.aborted) throw signal.reason;
};

/**
 * Writes (desktop) or downloads as "<folder>.zip" (browser) the folder's
 * files; answers false when the desktop folder choice was cancelled.
 */
export async function publishWebFolder(name: string, files: WebFolderFiles, step: PublishStep, signal?: AbortSignal): Promise<boolean> {
  const folder = webFolderName(name);
  const total = files.size;
  let done = 0;
  const encoder = new TextEncoder();
  if (webFolderPlatform.desktop) {
    const entries: unknown[] = [];
    for (const [path, content] of files) {
      throwIfAborted(signal);
      entries.push(typeof content === 'string' ? { path, text: content } : { path, base64: base64Of(content) });
      step((done += 1), total);
      await Promise.resolve();
    }
    throwIfAborted(signal);
    return (await webFolderPlatform.write(folder, entries)) !== null;
  }
  const entries: { path: string; bytes: Uint8Array }[] = [];
  for (const [path, content] of files) {
    throwIfAborted(signal);
    entries.push({ path: `${folder}/${path}`, bytes: typeof content === 'string' ? encoder.encode(content) : content });
    step((done += 1), total);
  }
  throwIfAborted(signal);
  webFolderPlatform.download(storedZip(entries), `${folder}.zip`);
  return true;
}
