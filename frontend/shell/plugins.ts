// Plug-in folders and the user's choice of enabled plug-ins per folder
// (the program records the choice but runs no plug-in code), and opening
// the documentation.
import { desktopHost, invokeHost } from '../host/hostBridge';
import { hostCommands } from '../host/hostCommands';

export interface PluginManifest {
  id: string;
  name: string;
  version: string;
  apiVersion: string;
  description: string;
}

export interface PluginDiscovery {
  folder: string;
  plugins: PluginManifest[];
  issues: string[];
}

export const pluginFolderKey = 'tavrin-plugin-folder-v1';
const enabledPrefix = 'tavrin-enabled-plugins-v1:';

export const enabledPluginsKey = (folder: string): string => `${enabledPrefix}${folder}`;

/** The stored plug-in folder, or null for the host's default. Storage errors pass on. */
export function readPluginFolder(storage: Pick<Storage, 'getItem'> = localStorage): string | null {
  return storage.getItem(pluginFolderKey);
}

export function storePluginFolder(folder: string | null, storage: Pick<Storage, 'setItem' | 'removeItem'> = localStorage): void {
  if (folder === null) storage.removeItem(pluginFolderKey);
  else storage.setItem(pluginFolderKey, folder);
}

export async function choosePluginFolder(): Promise<string | null> {
  const answer = await invokeHost(hostCommands.pluginsChooseFolder);
  if (answer !== null && typeof answer !== 'string') throw new Error('The plugin folder could not be chosen.');
  return answer;
}

function readDiscovery(answer: unknown): PluginDiscovery {
  const record = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  if (typeof record.folder !== 'string' || !Array.isArray(record.plugins)) throw new Error('Could not scan the plugin folders.');
  return {
    folder: record.folder,
    plugins: record.plugins.map((entry) => {
      const plugin = (typeof entry === 'object' && entry !== null ? entry : {}) as Record<string, unknown>;
      return { id: text(plugin.id), name: text(plugin.name), version: text(plugin.version), apiVersion: typeof plugin.apiVersion === 'number' ? String(plugin.apiVersion) : text(plugin.apiVersion), description: text(plugin.description) };
    }),
    issues: Array.isArray(record.issues) ? record.issues.filter((issue): issue is string => typeof issue === 'string') : [],
  };
}

/** Scans the stored plug-in folder (or the host's default). */
export async function discoverPlugins(): Promise<PluginDiscovery> {
  return readDiscovery(await invokeHost(hostCommands.pluginsDiscover, { folder: readPluginFolder() }));
}

/** The enabled plug-in ids of a folder: only text entries; anything unreadable is an empty list. */
export function readEnabledPlugins(folder: string, storage: Pick<Storage, 'getItem'> = localStorage): string[] {
  try {
    const stored: unknown = JSON.parse(storage.getItem(enabledPluginsKey(folder)) ?? '[]');
    return Array.isArray(stored) ? stored.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

/** Adds or removes an id; an empty list removes the key. Answers the new list. */
export function setPluginEnabled(
  folder: string,
  id: string,
  enabled: boolean,
  storage: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> = localStorage,
): string[] {
  const list = readEnabledPlugins(folder, storage).filter((entry) => entry !== id);
  if (enabled) list.push(id);
  if (list.length === 0) storage.removeItem(enabledPluginsKey(folder));
  else storage.setItem(enabledPluginsKey(folder), JSON.stringify(list));
  return list;
}

/** "Found 1 package. …" or "No plugin packages found.". */
export function pluginScanStatus(count: number): string {
  if (count === 0) return 'No plugin packages found.';
  return `Found ${count} ${count === 1 ? 'package' : 'packages'}. Plugin execution is unavailable in this build.`;
}

export const popupRefused = 'Allow popups for Tavrin Animator to open Documentation.';

/** Opens the documentation: the host's window on the desktop, a pop-up in a browser. */
export async function openDocumentation(): Promise<void> {
  if (desktopHost) {
    await invokeHost(hostCommands.documentationWindow);
    return;
  }
  const popup = window.open('', '_blank', 'popup,width=1000,height=760,resizable=yes');
  if (!popup) throw new Error(popupRefused);
  popup.opener = null;
  popup.location.href = new URL('./docs/index.html', location.href).href;
}
