import { beforeEach, describe, expect, it } from 'vitest';
import {
  checkFontAvailability,
  chosenFontValue,
  discoverInstalledFonts,
  fontAvailabilityStatus,
  fontChoiceGroups,
  installedFontDiscovery,
  normalizeFontFamilies,
} from './installedFonts';

const families = (...names: unknown[]) => names.map((family) => ({ family }));

describe('normalizeFontFamilies', () => {
  it.each([
    ['keeps the first spelling of names equal without regard to case, sorted', families('Noto Sans', 'DejaVu Sans', 'dejavu sans'), ['DejaVu Sans', 'Noto Sans']],
    ['drops generic names in any case', families('Serif', 'MONOSPACE', 'system-ui', 'Liberation Serif'), ['Liberation Serif']],
    ['trims and keeps letters, digits, space, "_" and "-"', families('  Font_2-Bold  ', 'A'), ['A', 'Font_2-Bold']],
    ['drops accents, full stops, ampersands and names without a letter, digit or "_"', families('Café', 'Dr. Font', 'A&B', ' - ', '---'), []],
    ['drops names over 100 characters and records without a text family', [...families('x'.repeat(101), 'y'.repeat(100), 7, null), {}], ['y'.repeat(100)]],
  ])('%s', (_case, records, expected) => {
    expect(normalizeFontFamilies(records)).toEqual(expected);
  });
});

describe('checkFontAvailability', () => {
  it.each([
    ['Missing One, serif', ['Arial'], { missing: ['Missing One'], matched: 'serif' }],
    ['Gone, Lost', ['Arial'], { missing: ['Gone', 'Lost'], matched: null }],
    [' arial , , Gone ', ['Arial'], { missing: ['Gone'], matched: 'arial' }],
    ['', ['Arial'], { missing: [], matched: null }],
  ])('%j against %j', (list, known, expected) => {
    expect(checkFontAvailability(list, known)).toEqual(expected);
  });
});

describe('the status line', () => {
  const ready = { state: 'ready' as const, families: ['Arial', 'DejaVu Sans'] };
  it.each([
    [{ state: 'idle' as const, families: [] }, 'Gone', [], null],
    [{ state: 'loading' as const, families: [] }, 'Gone', [], 'Checking installed fonts…'],
    [{ state: 'denied' as const, families: [] }, 'Gone', [], 'Font access was denied. Use a typed family list or a generic family.'],
    [{ state: 'unavailable' as const, families: [] }, 'Gone', [], 'Font discovery is unavailable on this host. Use a typed family list or a generic family.'],
    [ready, 'Gone, serif', [], 'Unlisted fonts: Gone. First matching family: serif.'],
    [ready, 'Gone, Lost', [], 'Unlisted fonts: Gone, Lost. Rendering falls back to sans-serif.'],
    [ready, 'Project Face, Gone', ['Project Face'], 'Unlisted fonts: Gone. First matching family: Project Face.'],
    [ready, 'dejavu sans, monospace', [], 'Discovered 2 usable font families.'],
  ])('%j with %j', (discovery, list, embedded, expected) => {
    expect(fontAvailabilityStatus(discovery, list, embedded)).toBe(expected);
  });
});

describe('the drop-down', () => {
  it('offers generic, embedded and common families until discovery succeeds, then the discovered ones', () => {
    const idle = fontChoiceGroups({ state: 'denied', families: [] }, ['Project Face']);
    expect(idle.map((group) => [group.label, group.choices.map((choice) => choice.value)])).toEqual([
      ['Generic families', ['sans-serif', 'serif', 'monospace']],
      ['Embedded project fonts', ['Project Face']],
      ['Common families', ['Arial', 'Georgia']],
    ]);
    expect(idle[0].choices.map((choice) => choice.label)).toEqual(['Sans serif', 'Serif', 'Monospace']);
    const ready = fontChoiceGroups({ state: 'ready', families: ['DejaVu Sans'] }, []);
    expect(ready.map((group) => group.label)).toEqual(['Generic families', 'Discovered families']);
  });

  it.each([
    [' GEORGIA ', 'Georgia'],
    ['Georgia, serif', ''],
    [null, ''],
  ])('shows the option equal to %j without regard to case', (font, expected) => {
    expect(chosenFontValue(fontChoiceGroups({ state: 'idle', families: [] }, []), font)).toBe(expected);
  });
});

describe('discoverInstalledFonts', () => {
  beforeEach(() => {
    installedFontDiscovery.value = { state: 'idle', families: [] };
  });

  it('offers a family the host answers twice in different case once, as first spelled, sorted, without generic names', async () => {
    await discoverInstalledFonts({ host: async () => ['Noto Sans', 'DejaVu Sans', 'DEJAVU SANS', 'Serif'] });
    expect(installedFontDiscovery.value).toEqual({ state: 'ready', families: ['DejaVu Sans', 'Noto Sans'] });
  });

  it.each([
    ['no source at all', {}, 'unavailable'],
    ['a browser refusal', { localFonts: () => Promise.reject(new DOMException('no', 'NotAllowedError')) }, 'denied'],
    ['a security refusal', { localFonts: () => Promise.reject(new DOMException('no', 'SecurityError')) }, 'denied'],
    ['a host failure', { host: () => Promise.reject('This command is refused.') }, 'unavailable'],
    ['a host answer that is no list', { host: async () => ({ families: [] }) }, 'unavailable'],
  ])('ends %s as %s with no families', async (_case, sources, state) => {
    installedFontDiscovery.value = { state: 'ready', families: ['Old'] };
    await discoverInstalledFonts(sources);
    expect(installedFontDiscovery.value).toEqual({ state, families: [] });
  });

  it('uses the browser records as they are and ignores a request while loading', async () => {
    let answer!: (fonts: { family: string }[]) => void;
    let queries = 0;
    const localFonts = () => {
      queries += 1;
      return new Promise<{ family: string }[]>((resolve) => (answer = resolve));
    };
    const first = discoverInstalledFonts({ localFonts });
    expect(installedFontDiscovery.value.state).toBe('loading');
    await discoverInstalledFonts({ localFonts });
    expect(queries).toBe(1);
    answer([{ family: 'Liberation Mono' }, { family: 'Liberation Mono' }]);
    await first;
    expect(installedFontDiscovery.value).toEqual({ state: 'ready', families: ['Liberation Mono'] });
  });
});
