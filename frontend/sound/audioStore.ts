// The store of one project folder's WAV files: read one asset, write one
// new asset, through the host's audio commands on the desktop or the back
// end's "/api/audio-assets" in a browser. Every WAV crossing either way is
// 12 bytes to 64 MiB.
import { projectReadError } from '../document/projectFolder';
import { desktopHost, invokeHost } from '../host/hostBridge';
import { hostCommands } from '../host/hostCommands';
import type { AudioAssetLoader } from './projectAudio';
import { WAV_MAX_BYTES } from './wavCodec';

export const WAV_MIN_BYTES = 12;
const RESPONSE_LIMITS = 'Audio asset response is missing or exceeds byte limits.';

export interface AudioStore {
  readonly folder: string;
  readAudio(path: string, signal?: AbortSignal): Promise<Uint8Array>;
  writeNewAudio(path: string, bytes: Uint8Array, signal?: AbortSignal): Promise<void>;
}

/** The transports; tests may put others in. */
export const audioTransport = {
  desktop: desktopHost,
  invoke: invokeHost,
  fetch: (input: string, init: RequestInit): Promise<Response> => fetch(input, init),
};

const withinWindow = (length: number) => length >= WAV_MIN_BYTES && length <= WAV_MAX_BYTES;

function throwIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw signal.reason !== undefined ? signal.reason : new DOMException('The operation was aborted.', 'AbortError');
}

function hostError(error: unknown): Error {
  return error instanceof Error ? error : new Error(String(error));
}

/** The upload body: a 4-byte little-endian owner length, the owner as JSON, the WAV bytes. */
export function audioUploadBody(folder: string, path: string, bytes: Uint8Array): Uint8Array {
  const owner = new TextEncoder().encode(JSON.stringify({ project: folder, path }));
  const body = new Uint8Array(4 + owner.length + bytes.length);
  new DataView(body.buffer).setUint32(0, owner.length, true);
  body.set(owner, 4);
  body.set(bytes, 4 + owner.length);
  return body;
}

function desktopStore(folder: string): AudioStore {
  return {
    folder,
    async readAudio(path, signal) {
      throwIfAborted(signal);
      let answer: unknown;
      try {
        answer = await audioTransport.invoke(hostCommands.projectAudioRead, { owner: { project: folder, path } });
      } catch (error) {
        throw hostError(error);
      }
      throwIfAborted(signal);
      const bytes = answer instanceof ArrayBuffer ? new Uint8Array(answer) : answer instanceof Uint8Array ? answer : null;
      if (!bytes || !withinWindow(bytes.byteLength)) throw new Error(RESPONSE_LIMITS);
      return bytes;
    },
    async writeNewAudio(path, bytes, signal) {
      throwIfAborted(signal);
      if (!withinWindow(bytes.byteLength)) throw new Error('Audio upload exceeds byte limits.');
      const body = audioUploadBody(folder, path, bytes);
      throwIfAborted(signal);
      try {
        await audioTransport.invoke(hostCommands.projectAudioWrite, body);
      } catch (error) {
        throw hostError(error);
      }
      throwIfAborted(signal);
    },
  };
}

function browserStore(folder: string): AudioStore {
  const headers = (path: string, read: boolean): Record<string, string> => ({
    'Content-Type': 'application/octet-stream',
    'X-Tavrin-Project': folder,
    'X-Tavrin-Path': path,
    ...(read ? { 'X-Tavrin-Operation': 'read' } : {}),
  });
  return {
    folder,
    async readAudio(path, signal) {
      throwIfAborted(signal);
      const response = await audioTransport.fetch('/api/audio-assets', { method: 'POST', headers: headers(path, true), body: new Uint8Array(0), signal });
      const announced = response.headers.get('Content-Length');
      const length = announced !== null && /^\d+$/.test(announced) ? Number(announced) : Number.NaN;
      if (!response.ok || response.headers.get('Content-Type') !== 'audio/wav' || !Number.isSafeInteger(length) || !withinWindow(length)) {
        await response.body?.cancel().catch(() => undefined);
        throw new Error(RESPONSE_LIMITS);
      }
      if (!response.body) throw new Error('Audio asset response has no body.');
      const bytes = new Uint8Array(length);
      const reader = response.body.getReader();
      let filled = 0;
      try {
        for (;;) {
          throwIfAborted(signal);
          const { done, value } = await reader.read();
          throwIfAborted(signal);
          if (done) break;
          if (filled + value.byteLength > length) throw new Error('Audio asset response length changed.');
          bytes.set(value, filled);
          filled += value.byteLength;
        }
        if (filled !== length) throw new Error('Audio asset response length changed.');
      } finally {
        await reader.cancel().catch(() => undefined);
        reader.releaseLock();
      }
      return bytes;
    },
    async writeNewAudio(path, bytes, signal) {
      throwIfAborted(signal);
      if (!withinWindow(bytes.byteLength)) throw new Error('Audio upload exceeds byte limits.');
      const response = await audioTransport.fetch('/api/audio-assets', { method: 'POST', headers: headers(path, false), body: bytes as unknown as BodyInit, signal });
      let answer: unknown = null;
      try {
        answer = await response.json();
      } catch {
        answer = null;
      }
      const record = typeof answer === 'object' && answer !== null ? (answer as { result?: unknown; error?: unknown }) : {};
      if (!response.ok || record.result !== true) throw new Error(typeof record.error === 'string' && record.error !== '' ? record.error : 'Audio upload failed.');
      throwIfAborted(signal);
    },
  };
}

export function openAudioStore(folder: string): AudioStore {
  return audioTransport.desktop ? desktopStore(folder) : browserStore(folder);
}

/** Where each sound of an export is read: a picked file first, then the project folder's audio store. */
export function projectSoundLoader(folder: string | null | undefined, picked?: ReadonlyMap<string, Blob>): AudioAssetLoader {
  const store = folder ? openAudioStore(folder) : undefined;
  return async (path, signal) => {
    const file = picked?.get(path);
    if (file) return file;
    if (!store) throw new Error(`Choose the WAV for ${path}.`);
    let bytes: Uint8Array;
    try {
      bytes = await store.readAudio(path, signal);
    } catch (error) {
      // The store's sentence says what went wrong, not with which sound: a project may use several.
      if (signal.aborted) throw error;
      throw projectReadError(path, error);
    }
    return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'audio/wav' });
  };
}
