// The page's one update state. The host checks the signed release feed;
// the startup screen and the menu bar show what the last check found.
import { effect, signal } from '@preact/signals';
import { createHostChannel, invokeHost } from '../host/hostBridge';
import { hostCommands } from '../host/hostCommands';
import { frontendVersion } from './version';

/** What `desktop_update_check` answers. */
export interface UpdateCheckResult {
  installed: string;
  /** The version the release feed announced; absent when it announced none. */
  latest?: string;
  /** Present only when a newer release can be downloaded. */
  ticket?: string;
  /** A sentence saying why updates cannot be used here. */
  unavailable?: string;
}

export interface DesktopUpdateState {
  installed: string;
  checking: boolean;
  includePrereleases: boolean;
  release?: UpdateCheckResult;
  error?: string;
}

const prereleaseKey = 'tavrin-update-prereleases';

function readIncludePrereleases(): boolean {
  try {
    return localStorage.getItem(prereleaseKey) === 'true';
  } catch {
    return false;
  }
}

export const desktopUpdateState = signal<DesktopUpdateState>({
  installed: frontendVersion,
  checking: false,
  includePrereleases: readIncludePrereleases(),
});

/** The host's own sentence, or a general one for anything else. */
export function updateErrorText(failure: unknown): string {
  return typeof failure === 'string' ? failure : 'An update operation failed. Try again.';
}

function optionalText(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'string') throw new Error('The update check answered in an unexpected form.');
  return value;
}

function readUpdateCheckResult(answer: unknown): UpdateCheckResult {
  const record = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  if (typeof record.installed !== 'string') throw new Error('The update check answered in an unexpected form.');
  const result: UpdateCheckResult = { installed: record.installed };
  const latest = optionalText(record.latest);
  if (latest !== undefined) result.latest = latest;
  const ticket = optionalText(record.ticket);
  const unavailable = optionalText(record.unavailable);
  if (ticket !== undefined) result.ticket = ticket;
  if (unavailable !== undefined) result.unavailable = unavailable;
  return result;
}

let runningCheck: Promise<void> | null = null;

/** Checks the release feed; a check already running is joined, not repeated. */
export function checkForUpdate(): Promise<void> {
  if (runningCheck) return runningCheck;
  const { includePrereleases } = desktopUpdateState.value;
  desktopUpdateState.value = { ...desktopUpdateState.value, checking: true, error: undefined };
  const check = (async () => {
    try {
      const release = readUpdateCheckResult(await invokeHost(hostCommands.updateCheck, { includePrereleases }));
      desktopUpdateState.value = { installed: release.installed, checking: false, includePrereleases, release };
    } catch (failure) {
      const { installed } = desktopUpdateState.value;
      desktopUpdateState.value = { installed, checking: false, includePrereleases, error: updateErrorText(failure) };
    } finally {
      runningCheck = null;
    }
  })();
  runningCheck = check;
  return check;
}

/** The release that can be downloaded now, if the last check found one. */
export function downloadableRelease(state: DesktopUpdateState): UpdateCheckResult | undefined {
  return state.release?.ticket !== undefined ? state.release : undefined;
}

/**
 * Calls listener now and after every change with the installed version and,
 * when a release can be downloaded, its version. Returns the remover.
 */
export function followDesktopUpdateState(listener: (installed: string, latest?: string) => void): () => void {
  return effect(() => {
    const state = desktopUpdateState.value;
    listener(state.installed, downloadableRelease(state)?.latest);
  });
}

/** Changes the prerelease choice and checks again; ignored during a check or when unchanged. */
export function setIncludePrereleases(include: boolean): void {
  const state = desktopUpdateState.value;
  if (state.checking || runningCheck || state.includePrereleases === include) return;
  try {
    localStorage.setItem(prereleaseKey, include ? 'true' : 'false');
  } catch {
    // The choice still applies on this page.
  }
  desktopUpdateState.value = { installed: state.installed, checking: false, includePrereleases: include };
  void checkForUpdate();
}

/** A message of the download's progress channel. */
export interface DownloadProgress {
  received: number;
  total?: number;
}

function readProgress(message: unknown): DownloadProgress | null {
  const record = (typeof message === 'object' && message !== null ? message : {}) as Record<string, unknown>;
  if (typeof record.received !== 'number' || !Number.isFinite(record.received)) return null;
  const total = typeof record.total === 'number' && Number.isFinite(record.total) && record.total > 0 ? record.total : undefined;
  return total === undefined ? { received: record.received } : { received: record.received, total };
}

/** Downloads and verifies the release of ticket; progress messages go to onProgress. */
export async function downloadUpdate(ticket: string, onProgress: (progress: DownloadProgress) => void): Promise<void> {
  const progress = createHostChannel((message) => {
    const read = readProgress(message);
    if (read) onProgress(read);
  });
  await invokeHost(hostCommands.updateDownload, { ticket, progress });
}

/** Installs the downloaded release; the host restarts the program. */
export async function installUpdate(ticket: string): Promise<void> {
  await invokeHost(hostCommands.updateInstall, { ticket });
}
