// The one doorway to the desktop host. The shell installs `__TAVRIN_IPC__`
// on the page before any script runs; its presence decides, once, whether
// this page has a desktop host at all. Every other module asks this one.
import type { HostCommand, WindowCommand } from './hostCommands';

/** What the shell's document-start script puts on the page. */
interface HostIpc {
  invoke(command: string, payload?: object | ArrayBuffer | Uint8Array, headers?: Record<string, string>): Promise<unknown>;
  listen(event: string, handler: (event: HostEvent) => void): Promise<() => Promise<void>>;
  Channel: new (onMessage: (message: unknown) => void) => object;
}

export interface HostEvent {
  event: string;
  payload: unknown;
}

export type HostPayload = object | ArrayBuffer | Uint8Array;

/** A progress channel that can travel inside a command payload. */
export type HostChannel = object;

const hostIpc: HostIpc | null = (() => {
  const candidate = (globalThis as { __TAVRIN_IPC__?: unknown }).__TAVRIN_IPC__;
  return typeof candidate === 'object' && candidate !== null ? (candidate as HostIpc) : null;
})();

/** True when the page runs inside the desktop program; fixed at load. */
export const desktopHost: boolean = hostIpc !== null;

/**
 * True when the desktop program composites the page's layers in software
 * (no GPU): effects that filter large areas on every frame are left out there.
 */
export const softwareCompositing: boolean = desktopHost && (globalThis as { __TAVRIN_SOFTWARE_COMPOSITING__?: unknown }).__TAVRIN_SOFTWARE_COMPOSITING__ === true;

function browserRefusal(what: string): Error {
  return new Error(`${what} is available only in the desktop editor.`);
}

/**
 * Calls a host command. Resolves with the host's JSON answer (null for
 * nothing) or an ArrayBuffer for raw answers; rejects with the host's own
 * sentence, a plain string, unchanged.
 */
export function invokeHost(command: HostCommand, payload?: HostPayload, headers?: Record<string, string>): Promise<unknown> {
  if (!hostIpc) return Promise.reject(browserRefusal(`The command "${command}"`));
  try {
    return hostIpc.invoke(command, payload, headers);
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Listens for a host event; resolves with the function that stops listening. */
export function listenHost(event: string, handler: (event: HostEvent) => void): Promise<() => Promise<void>> {
  if (!hostIpc) return Promise.reject(browserRefusal(`The host event "${event}"`));
  try {
    return hostIpc.listen(event, handler);
  } catch (error) {
    return Promise.reject(error);
  }
}

/** A channel whose messages go to onMessage; put it into a command payload. */
export function createHostChannel(onMessage: (message: unknown) => void): HostChannel {
  if (!hostIpc) throw browserRefusal('A host channel');
  return new hostIpc.Channel(onMessage);
}

/** Runs one of the shell's own window commands on the calling window. */
export function invokeWindowCommand(command: WindowCommand): Promise<unknown> {
  return invokeHost(`plugin:window|${command}`);
}

/** Asks whether the calling window is maximised. */
export async function isWindowMaximized(): Promise<boolean> {
  const answer = await invokeWindowCommand('is_maximized');
  if (typeof answer !== 'boolean') throw new Error('The window did not report whether it is maximized.');
  return answer;
}

/** The attribute that makes an element drag the frameless window. */
export const dragRegionAttribute = 'data-tavrin-drag-region';
