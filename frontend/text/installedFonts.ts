// Installed font families, discovered only when the user asks: from the
// desktop host's font catalogue, or from the web platform's local-font query
// (which the browser may refuse). The answer is shared by every font family
// picker of the page until the page closes; nothing is stored.
import { signal } from '@preact/signals';
import { desktopHost, invokeHost } from '../host/hostBridge';
import { hostCommands } from '../host/hostCommands';
import { isGenericFontFamily } from '../stage/renderShape';

export type InstalledFontState = 'idle' | 'loading' | 'ready' | 'unavailable' | 'denied';

export interface InstalledFontDiscovery {
  readonly state: InstalledFontState;
  /** The normalised family names; empty unless the state is "ready". */
  readonly families: readonly string[];
}

/** The page's one discovery record; every picker shows it. */
export const installedFontDiscovery = signal<InstalledFontDiscovery>({ state: 'idle', families: [] });

/** The generic choices of the picker, value and label. */
export const genericFontChoices: readonly { value: string; label: string }[] = [
  { value: 'sans-serif', label: 'Sans serif' },
  { value: 'serif', label: 'Serif' },
  { value: 'monospace', label: 'Monospace' },
];

/** Families offered while discovery has not succeeded. */
export const commonFontFamilies: readonly string[] = ['Arial', 'Georgia'];

const offeredName = /^[A-Za-z0-9 _-]{1,100}$/;
const nameMark = /[A-Za-z0-9_]/;
const collator = new Intl.Collator();

/**
 * The names worth offering from font records: trimmed, only ASCII letters,
 * digits, space, "_" and "-" (1 to 100 of them, at least one letter, digit or
 * "_"), no generic family, the first spelling of names equal without regard to
 * case; sorted by the page's locale-aware comparison.
 */
export function normalizeFontFamilies(records: readonly { family?: unknown }[]): string[] {
  const seen = new Set<string>();
  const names: string[] = [];
  for (const record of records) {
    if (typeof record?.family !== 'string') continue;
    const name = record.family.trim();
    if (!offeredName.test(name) || !nameMark.test(name) || isGenericFontFamily(name)) continue;
    const key = name.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    names.push(name);
  }
  return names.sort(collator.compare);
}

export interface FontAvailability {
  /** Names of the list that are neither known nor generic, in list order. */
  missing: string[];
  /** The first name of the list that is known or generic. */
  matched: string | null;
}

/** Which names of a comma-separated family list are known (without regard to case) or generic. */
export function checkFontAvailability(list: string, known: readonly string[]): FontAvailability {
  const knownKeys = new Set(known.map((name) => name.toLowerCase()));
  const missing: string[] = [];
  let matched: string | null = null;
  for (const name of list.split(',').map((part) => part.trim()).filter((part) => part !== '')) {
    if (knownKeys.has(name.toLowerCase()) || isGenericFontFamily(name)) matched ??= name;
    else missing.push(name);
  }
  return { missing, matched };
}

/** Where discovery can ask; the page's own unless a caller gives another. */
export interface FontDiscoverySources {
  /** The host's family names, when the page runs in the desktop program. */
  host?: () => Promise<unknown>;
  /** The web platform's local-font query, when the browser has one. */
  localFonts?: () => Promise<readonly { family?: unknown }[]>;
}

function pageSources(): FontDiscoverySources {
  if (desktopHost) return { host: () => invokeHost(hostCommands.installedFontFamilies) };
  const query = (globalThis as { queryLocalFonts?: () => Promise<readonly { family?: unknown }[]> }).queryLocalFonts;
  return typeof query === 'function' ? { localFonts: () => query.call(globalThis) } : {};
}

function refusedByBrowser(failure: unknown): boolean {
  const name = typeof failure === 'object' && failure !== null ? (failure as { name?: unknown }).name : undefined;
  return typeof DOMException !== 'undefined' && failure instanceof DOMException && (name === 'NotAllowedError' || name === 'SecurityError');
}

/**
 * Asks for the installed families and puts the answer into the shared record.
 * A request while one is loading does nothing; never throws.
 */
export async function discoverInstalledFonts(sources: FontDiscoverySources = pageSources()): Promise<void> {
  if (installedFontDiscovery.value.state === 'loading') return;
  if (!sources.host && !sources.localFonts) {
    installedFontDiscovery.value = { state: 'unavailable', families: [] };
    return;
  }
  installedFontDiscovery.value = { state: 'loading', families: [] };
  try {
    let records: readonly { family?: unknown }[];
    if (sources.host) {
      const answer = await sources.host();
      if (!Array.isArray(answer)) throw new Error('The host answered no list of font families.');
      records = answer.map((name: unknown) => ({ family: name }));
    } else {
      const answer = await sources.localFonts!();
      if (!Array.isArray(answer)) throw new Error('The browser answered no list of fonts.');
      records = answer;
    }
    installedFontDiscovery.value = { state: 'ready', families: normalizeFontFamilies(records) };
  } catch (failure) {
    installedFontDiscovery.value = { state: refusedByBrowser(failure) ? 'denied' : 'unavailable', families: [] };
  }
}

/** The picker's status line for the shared record and the current list; null while idle. */
export function fontAvailabilityStatus(discovery: InstalledFontDiscovery, list: string, embedded: readonly string[]): string | null {
  switch (discovery.state) {
    case 'idle':
      return null;
    case 'loading':
      return 'Checking installed fonts…';
    case 'denied':
      return 'Font access was denied. Use a typed family list or a generic family.';
    case 'unavailable':
      return 'Font discovery is unavailable on this host. Use a typed family list or a generic family.';
    case 'ready': {
      const { missing, matched } = checkFontAvailability(list, [...embedded, ...discovery.families]);
      if (missing.length === 0) return `Discovered ${discovery.families.length} usable font families.`;
      const fallback = matched === null ? 'Rendering falls back to sans-serif.' : `First matching family: ${matched}.`;
      return `Unlisted fonts: ${missing.join(', ')}. ${fallback}`;
    }
  }
}

export interface FontChoiceGroup {
  label: string;
  choices: { value: string; label: string }[];
}

/** The drop-down's groups after its first, empty option. */
export function fontChoiceGroups(discovery: InstalledFontDiscovery, embedded: readonly string[]): FontChoiceGroup[] {
  const groups: FontChoiceGroup[] = [{ label: 'Generic families', choices: genericFontChoices.map((choice) => ({ ...choice })) }];
  if (embedded.length > 0) groups.push({ label: 'Embedded project fonts', choices: embedded.map((name) => ({ value: name, label: name })) });
  if (discovery.state === 'ready') groups.push({ label: 'Discovered families', choices: discovery.families.map((name) => ({ value: name, label: name })) });
  else groups.push({ label: 'Common families', choices: commonFontFamilies.map((name) => ({ value: name, label: name })) });
  return groups;
}

/** The drop-down's shown value: the option equal to the trimmed list without regard to case, else the empty first option. */
export function chosenFontValue(groups: readonly FontChoiceGroup[], font: string | null): string {
  if (font === null) return '';
  const key = font.trim().toLowerCase();
  for (const group of groups) for (const choice of group.choices) if (choice.value.toLowerCase() === key) return choice.value;
  return '';
}
