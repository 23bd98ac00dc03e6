import { describe, expect, it } from 'vitest';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { readScriptLibrary, staticScriptGraphics } from './scriptLibrary';

const shape = (id: string, kind: Shape['kind'] = 'rectangle') => ({ id, kind, x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 1, fill: '#000000', stroke: '#000000', points: [] }) as unknown as Shape;
const symbol = (id: string, extra: Partial<SymbolDefinition> = {}): SymbolDefinition => ({ id, name: `Symbol ${id}`, width: 20, height: 10, shapes: [shape(`${id}-r`)], ...extra });
const timeline = { duration: 4, keys: [{ frame: 0, shapes: [shape('t-r')] }] };

const project: Pick<Project, 'symbols' | 'assets' | 'libraryLinks'> = {
  symbols: [
    symbol('star'),
    symbol('blank', { shapes: [] }),
    symbol('hidden', { baseLayer: { name: 'Base', visible: false, locked: false } }),
    symbol('holder', { shapes: [shape('inner', 'symbol')] }),
    symbol('label', { shapes: [shape('caption', 'text')] }),
    symbol('clock', { timeline }),
    symbol('film', { timeline, defaultPlayback: 'movie' }),
    symbol('masked', { timeline: { ...timeline, layerMasks: [{ maskLayerId: 'm', layerIds: ['a'] }] } }),
    symbol('button', { buttonStates: {} as never }),
    symbol('poster', { defaultPlayback: 'movie' }),
  ],
  assets: [
    { id: 'img', path: 'a.png', bitmap: { name: 'Photo', width: 64, height: 48, dataUrl: 'data:image/png;base64,' } },
    { id: 'lost', path: 'b.png', bitmap: { name: 'Missing data', width: 8, height: 8 } },
    { id: 'snd', path: 'c.wav', audio: { name: 'Beep', format: 'pcm16-wav', sampleRate: 48_000, channels: 1, frames: 4_800 } },
  ],
  libraryLinks: [
    { kind: 'symbol', id: 'star', name: 'star' },
    { kind: 'symbol', id: 'clock', name: 'Clock' },
    { kind: 'symbol', id: 'film', name: 'film' },
    { kind: 'symbol', id: 'masked', name: 'masked' },
    { kind: 'symbol', id: 'poster', name: 'poster' },
    { kind: 'symbol', id: 'gone', name: 'gone' },
    { kind: 'bitmap', id: 'img', name: 'photo' },
    { kind: 'bitmap', id: 'lost', name: 'lost' },
    { kind: 'bitmap', id: 'snd', name: 'not a bitmap' },
    { kind: 'audio', id: 'snd', name: 'beep' },
  ],
};

describe('script library', () => {
  it('offers static graphics with artwork, no timeline and a shown base layer for placing', () => {
    expect(staticScriptGraphics(project, 3)).toEqual(['poster', 'star']);
    expect(staticScriptGraphics(project, 1_000)).toEqual([]);
  });

  it('lists the linked items sorted by link and says which can be placed', () => {
    expect(readScriptLibrary(project, 3).map((item) => [item.link, item.kind, 'canSpawn' in item ? item.canSpawn : '-', 'timed' in item ? 'timed' : ''])).toEqual([
      ['Clock', 'symbol', true, 'timed'],
      ['beep', 'audio', '-', ''],
      ['film', 'symbol', true, 'timed'],
      ['lost', 'bitmap', false, ''],
      ['masked', 'symbol', false, ''],
      ['photo', 'bitmap', true, ''],
      ['poster', 'symbol', false, ''],
      ['star', 'symbol', true, ''],
    ]);
    expect(readScriptLibrary(project, 3)[0]).toEqual({ link: 'Clock', id: 'clock', kind: 'symbol', name: 'Symbol clock', width: 20, height: 10, defaultPlayback: 'loop', canSpawn: true, timed: true });
    expect(readScriptLibrary(project, 3)[1]).toEqual({ link: 'beep', id: 'snd', kind: 'audio', name: 'Beep', format: 'pcm16-wav', sampleRate: 48_000, channels: 1, frames: 4_800 });
  });

  it('lets nothing be placed on a timeline of 1,000 layers and lists nothing without links', () => {
    expect(readScriptLibrary(project, 1_000).filter((item) => 'canSpawn' in item && item.canSpawn)).toEqual([]);
    expect(readScriptLibrary({ ...project, libraryLinks: undefined }, 3)).toEqual([]);
  });
});
