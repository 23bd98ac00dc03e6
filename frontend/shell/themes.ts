// The editor's look: the built-in dark tokens plus at most one theme style
// sheet on top. Desktop themes come from the host's themes folder through
// its "tavrin-theme" scheme; in a browser the front end ships its own list.
import { canvasColorsFromTokens, defaultCanvasThemeColors, type CanvasThemeColors } from '../stage/canvasThemeColors';
import { invokeHost } from '../host/hostBridge';
import { hostCommands } from '../host/hostCommands';
import lightThemeAddress from './lightTheme.css?url';

const desktopThemeKey = 'tavrin-desktop-theme-v1';
const desktopThemeStylesheetKey = 'tavrin-desktop-theme-stylesheet';
const webThemeKey = 'tavrin-web-theme-v1';

let currentColors: CanvasThemeColors = { ...defaultCanvasThemeColors };
let currentThemeLink: HTMLLinkElement | null = null;

/**
 * Reads the canvas colours from the root's tokens and, when any of them
 * changed, tells the painters (each of them then paints its canvas again).
 */
export function readCanvasThemeColors(): CanvasThemeColors {
  const style = getComputedStyle(document.documentElement);
  const colors = canvasColorsFromTokens((name) => style.getPropertyValue(name));
  const changed = (Object.keys(colors) as Array<keyof CanvasThemeColors>).some((field) => colors[field] !== currentColors[field]);
  currentColors = colors;
  if (changed) document.dispatchEvent(new Event('tavrin-canvas-theme-change'));
  return currentColors;
}

/** The canvas colours of the current theme. */
export function canvasThemeColors(): CanvasThemeColors {
  return currentColors;
}

function themeChanged(): void {
  readCanvasThemeColors();
  document.dispatchEvent(new Event('tavrin-theme-change'));
}

/**
 * Replaces the theme style sheet by the one at address (null: the built-in
 * look). Settles when the new sheet has loaded or failed to load.
 */
export function applyThemeStylesheet(address: string | null): Promise<void> {
  currentThemeLink?.remove();
  currentThemeLink = null;
  if (address === null) {
    themeChanged();
    return Promise.resolve();
  }
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = address;
  currentThemeLink = link;
  return new Promise((resolve, reject) => {
    link.addEventListener('load', () => {
      if (currentThemeLink === link) themeChanged();
      resolve();
    });
    link.addEventListener('error', () => {
      link.remove();
      if (currentThemeLink === link) {
        currentThemeLink = null;
        themeChanged();
      }
      reject(new Error('Could not load the theme stylesheet.'));
    });
    document.head.append(link);
  });
}

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStorage(key: string, value: string | null): void {
  if (value === null) localStorage.removeItem(key);
  else localStorage.setItem(key, value);
}

// Desktop ------------------------------------------------------------------

export interface StoredDesktopTheme {
  folder: string | null;
  name: string | null;
}

export interface ThemeCatalog {
  folder: string;
  themes: string[];
}

/** The stored themes folder and theme; anything unreadable counts as null. */
export function readStoredDesktopTheme(): StoredDesktopTheme {
  try {
    const stored: unknown = JSON.parse(readStorage(desktopThemeKey) ?? 'null');
    const record = (typeof stored === 'object' && stored !== null ? stored : {}) as Record<string, unknown>;
    return {
      folder: typeof record.folder === 'string' ? record.folder : null,
      name: typeof record.name === 'string' ? record.name : null,
    };
  } catch {
    return { folder: null, name: null };
  }
}

/** The themes of a folder (null: the host's default themes folder). */
export async function desktopThemeCatalog(folder: string | null): Promise<ThemeCatalog> {
  const answer = (await invokeHost(hostCommands.themeCatalog, { folder })) as Partial<ThemeCatalog> | null;
  if (typeof answer?.folder !== 'string' || !Array.isArray(answer.themes) || !answer.themes.every((name) => typeof name === 'string')) {
    throw new Error('The themes folder could not be listed.');
  }
  return { folder: answer.folder, themes: answer.themes };
}

/** Applies a desktop theme (name null: the built-in look) and remembers it. */
export async function selectDesktopTheme(folder: string | null, name: string | null): Promise<void> {
  const address = await invokeHost(hostCommands.themeSelect, { folder, name });
  if (address !== null && typeof address !== 'string') throw new Error('Could not load the theme stylesheet.');
  try {
    await applyThemeStylesheet(address);
  } catch (error) {
    writeStorage(desktopThemeStylesheetKey, null);
    throw error;
  }
  writeStorage(desktopThemeKey, JSON.stringify({ folder, name }));
  writeStorage(desktopThemeStylesheetKey, address);
}

/** At boot: the stored desktop theme again, if its folder still lists it. */
export async function restoreDesktopTheme(): Promise<void> {
  // The host hands out a fresh address each run; an old one is never reused.
  writeStorage(desktopThemeStylesheetKey, null);
  const { folder, name } = readStoredDesktopTheme();
  const catalog = await desktopThemeCatalog(folder);
  if (name !== null && catalog.themes.includes(name)) await selectDesktopTheme(folder, name);
}

function follow(key: string, apply: () => Promise<void>, onClear: boolean): () => void {
  const applyLogged = () => apply().catch((error) => console.warn('Unable to apply the theme', error));
  const onStorage = (event: StorageEvent) => {
    if (event.key === key || (onClear && event.key === null)) void applyLogged();
  };
  void applyLogged();
  window.addEventListener('storage', onStorage);
  return () => window.removeEventListener('storage', onStorage);
}

/** Another window of the program follows the main window's desktop theme. */
export function followDesktopTheme(): () => void {
  return follow(desktopThemeStylesheetKey, () => applyThemeStylesheet(readStorage(desktopThemeStylesheetKey)), false);
}

// Browser ------------------------------------------------------------------

export const webThemeNames = ['Light'] as const;
export type WebThemeName = (typeof webThemeNames)[number];

const webThemeAddresses: Record<WebThemeName, string> = { Light: lightThemeAddress };

/** The stored web theme when it is one this build knows, else null. */
export function readStoredWebTheme(): WebThemeName | null {
  const stored = readStorage(webThemeKey);
  return webThemeNames.find((name) => name === stored) ?? null;
}

/** Applies the stored web theme, or the built-in look. */
export function applyStoredWebTheme(): Promise<void> {
  const name = readStoredWebTheme();
  return applyThemeStylesheet(name === null ? null : webThemeAddresses[name]);
}

/** Another window follows the main window's web theme. */
export function followWebTheme(): () => void {
  return follow(webThemeKey, applyStoredWebTheme, true);
}

/** Applies a built-in web theme (null or an unknown name: the built-in look) and remembers it. */
export async function selectWebTheme(name: string | null): Promise<void> {
  const known = webThemeNames.find((candidate) => candidate === name) ?? null;
  await applyThemeStylesheet(known === null ? null : webThemeAddresses[known]);
  writeStorage(webThemeKey, known);
}

/** Asks the host for a themes folder; null when the user cancels. */
export async function chooseDesktopThemeFolder(): Promise<string | null> {
  const answer = await invokeHost(hostCommands.themeChooseFolder);
  if (answer !== null && typeof answer !== 'string') throw new Error('Could not change the theme.');
  return answer;
}

/** Adds a listener for "tavrin-theme-change"; returns the remover. */
export function onThemeChange(listener: () => void): () => void {
  document.addEventListener('tavrin-theme-change', listener);
  return () => document.removeEventListener('tavrin-theme-change', listener);
}
