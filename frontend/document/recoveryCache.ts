// The recovery cache's stored form: one compact JSON record in local storage
// holding every dirty document with its folder and manifest, and the list of
// autosaves the user discarded. The editor shell decides what goes in.
import { isPlainRecord } from '../base/plainData';
import { jsonText } from './documentValues';
import type { Project } from './records';
import { upgradeProject } from './upgradeProject';

export const RECOVERY_KEY = 'tavrin-recovery-v1';
export const DISCARDED_AUTOSAVES_KEY = 'tavrin-discarded-autosaves-v1';

export interface RecoveryEntry {
  project: Project;
  folder: string | null;
  manifest: string | null;
}

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** One entry's text, reusing the document's JSON text as it is. */
export function recoveryEntryText(projectJson: string, folder: string | null, manifest: string | null): string {
  return `{"project":${projectJson},"folder":${JSON.stringify(folder)},"manifest":${JSON.stringify(manifest)}}`;
}

/** An entry's text, with the document's text assembled from the texts its records remember. */
function entryText(entry: RecoveryEntry): string {
  return recoveryEntryText(jsonText(entry.project) as string, entry.folder, entry.manifest);
}

/** The stored record: the first entry's members, then `documents` only when there are further entries. */
export function joinRecoveryRecords(first: string | null, further: readonly RecoveryEntry[]): string | null {
  let rest = further;
  let head = first;
  if (head === null) {
    if (rest.length === 0) return null;
    head = entryText(rest[0]);
    rest = rest.slice(1);
  }
  if (rest.length === 0) return head;
  if (!head.endsWith('}')) throw new Error('Invalid document recovery record.');
  return `${head.slice(0, -1)},"documents":[${rest.map(entryText).join(',')}]}`;
}

export function parseRecoveryRecords(text: string): RecoveryEntry[] {
  const record = JSON.parse(text) as unknown;
  if (isPlainRecord(record) && record.documents !== undefined && !Array.isArray(record.documents)) {
    throw new Error('Invalid document recovery list.');
  }
  const entries = [record, ...(isPlainRecord(record) && Array.isArray(record.documents) ? record.documents : [])];
  return entries.map((entry) => {
    if (!isPlainRecord(entry)) throw new Error('Invalid document recovery record.');
    const textOrNull = (value: unknown) => value === null || typeof value === 'string';
    if (!textOrNull(entry.folder) || !textOrNull(entry.manifest)) throw new Error('Invalid document recovery location.');
    return { project: upgradeProject(entry.project), folder: entry.folder as string | null, manifest: entry.manifest as string | null };
  });
}

export function readDiscardedAutosaves(storage: KeyValueStorage): Map<string, string> {
  const map = new Map<string, string>();
  let stored: unknown;
  try {
    stored = JSON.parse(storage.getItem(DISCARDED_AUTOSAVES_KEY) ?? '[]');
  } catch {
    return map;
  }
  if (!Array.isArray(stored)) return map;
  for (const pair of stored) {
    if (Array.isArray(pair) && pair.length === 2 && typeof pair[0] === 'string' && typeof pair[1] === 'string') map.set(pair[0], pair[1]);
  }
  return map;
}

export function autosaveRevision(manifest: string): string {
  let revision: unknown;
  try {
    revision = (JSON.parse(manifest) as { revision?: unknown }).revision;
  } catch {
    revision = undefined;
  }
  if (typeof revision !== 'string') throw new Error('Invalid autosave revision.');
  return revision;
}

export function markAutosaveDiscarded(storage: KeyValueStorage, folder: string, manifest: string): void {
  const map = readDiscardedAutosaves(storage);
  map.set(folder, autosaveRevision(manifest));
  storage.setItem(DISCARDED_AUTOSAVES_KEY, JSON.stringify([...map]));
}

export function isAutosaveDiscarded(storage: KeyValueStorage, folder: string, manifest: string): boolean {
  return readDiscardedAutosaves(storage).get(folder) === autosaveRevision(manifest);
}

/** The size of a text as a person reads it: bytes, KB or MB with one decimal below ten. */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} bytes`;
  const [value, unit] = bytes < 1024 * 1024 ? [bytes / 1024, 'KB'] : [bytes / (1024 * 1024), 'MB'];
  return `${value < 10 ? Math.round(value * 10) / 10 : Math.round(value)} ${unit}`;
}

/**
 * What the recovery notice says of an entry: the document's name, then
 * where it was saved (or that it never was), its size in layers, frames and
 * stored bytes.
 */
export function recoveryOfferText(entry: RecoveryEntry): string {
  const project = entry.project;
  const folder = entry.folder === null ? 'never saved' : `from ${entry.folder.replace(/\/+$/, '').split('/').pop()}`;
  const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;
  const bytes = new TextEncoder().encode(entryText(entry)).length;
  return `Recovery available: ${project.name} · ${folder} · ${plural(project.layers.length, 'layer')}, ${plural(project.duration, 'frame')} · ${sizeText(bytes)}`;
}
