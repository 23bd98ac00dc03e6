import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { cloneJson } from '../base/plainData';
import { createRememberedMotion } from '../motion/rememberedMotion';
import { timelineProject } from './fixtures';
import { defaultCanvasThemeColors } from '../stage/canvasThemeColors';
import { timelineRows } from './folders';
import { paintTimeline, type PaintContext, type TimelinePaintView } from './paintTimeline';
import { autoScrollFrames, autoScrollRows, cellAt, gridKey, gridStatus, largestFrameStart, scrollbarTarget, zoomCells } from './timelineGrid';

function project(): Project {
  const document = minimalProject();
  document.layers[1] = { id: 'track', name: 'Track', visible: true, locked: false, keys: [{ frame: 0, shapes: [rectangle('a')] }, { frame: 10, shapes: [rectangle('b')] }, { frame: 20, shapes: [] }] };
  return document;
}

describe('grid geometry', () => {
  it.each([
    ['a duration that fits', 10, 40, 100_000, 0],
    ['one screen past the end', 100, 40, 100_000, 100],
    ['near the frame limit', 99_990, 40, 100_000, 99_960],
  ])('largest first frame: %s', (_name, duration, cells, limit, expected) => {
    expect(largestFrameStart(duration, cells, limit)).toBe(expected);
  });

  it('finds the cell and the ruler band under a point', () => {
    expect(cellAt(37, 10, 5, 18)).toEqual({ row: -1, frame: 7 });
    expect(cellAt(37, 25 + 28 * 2 + 3, 5, 18)).toEqual({ row: 2, frame: 7 });
  });

  it.each([
    ['down to the next smaller width, keeping the frame under the pointer', 18, 10, 100, { cellWidth: 12, frameStart: 9 }],
    ['up to the next larger width', 18, 10, -100, { cellWidth: 24, frameStart: 11 }],
    ['nothing below the smallest width', 8, 10, 100, { cellWidth: 8, frameStart: 10 }],
    ['nothing above the largest width', 64, 10, -100, { cellWidth: 64, frameStart: 10 }],
  ])('wheel zoom: %s', (_name, cellWidth, frameStart, deltaY, expected) => {
    expect(zoomCells({ cellWidth, frameStart }, deltaY, 40, () => 1000)).toEqual(expected);
  });

  it.each([
    [100, 400, 0],
    [20, 400, -1],
    [0, 400, -3],
    [399, 400, 3],
  ])('auto-scroll at x %d of %d moves %d frames', (x, width, frames) => {
    expect(autoScrollFrames(x, width)).toBe(frames);
  });

  it.each([
    ['near the top of the rows', 25 + 38, -1],
    ['clear of both bands', 25 + 39, 0],
    ['near the bottom', 200 - 13, 1],
  ])('auto-scrolls rows %s', (_name, y, rows) => {
    expect(autoScrollRows(y, 200)).toBe(rows);
  });

  it.each([
    ['PageDown moves one page', 'PageDown', 10, 17],
    ['PageDown stops at the maximum', 'PageDown', 28, 30],
    ['PageUp stops at 0', 'PageUp', 3, 0],
    ['End goes to the maximum', 'End', 3, 30],
    ['Home goes to 0', 'Home', 12, 0],
  ])('scrollbar keys: %s', (_name, key, value, expected) => {
    expect(scrollbarTarget(key, value, 30, 7)).toBe(expected);
  });

  it('a scrollbar page is at least one step, and other keys stay with the scrollbar', () => {
    expect(scrollbarTarget('PageDown', 4, 30, 0)).toBe(5);
    expect(scrollbarTarget('ArrowDown', 4, 30, 7)).toBeUndefined();
  });
});

describe('grid keys', () => {
  const start = { frame: 5, layerId: 'track', anchorFrame: 5, anchorLayerId: 'track', range: null };
  it.each([
    ['Right', 'ArrowRight', {}, { frame: 6, layerId: 'track', range: null }],
    ['Left at frame 0 stays', 'ArrowLeft', {}, { frame: 4, layerId: 'track', range: null }],
    ['Ctrl + Right jumps to the next key', 'ArrowRight', { ctrl: true }, { frame: 10, layerId: 'track', range: null }],
    ['Shift + End extends to the last frame', 'End', { shift: true }, { frame: 47, layerId: 'track', range: { start: 5, end: 47 } }],
    ['Shift + Home extends to the first frame', 'Home', { shift: true }, { frame: 0, layerId: 'track', range: { start: 0, end: 5 } }],
    ['Down moves to the next layer row', 'ArrowDown', {}, { frame: 5, layerId: minimalProject().layers[0].id, range: null }],
  ] as const)('%s', (_name, key, modifiers, expected) => {
    const document = project();
    const next = gridKey(document, timelineRows(document), start, key, { shift: false, ctrl: false, ...modifiers });
    expect(next).toMatchObject(expected);
  });

  it('Ctrl + Right on the last key stays on the current frame', () => {
    const document = project();
    const focus = { ...start, frame: 20, anchorFrame: 20 };
    expect(gridKey(document, timelineRows(document), focus, 'ArrowRight', { shift: false, ctrl: true })?.frame).toBe(20);
  });

  it('Ctrl + Right in a symbol timeline passes over the keys an automatically refreshed span generated', () => {
    const document = cloneJson(timelineProject([{ id: 'legs', keys: { 0: [], 2: [rectangle('a', { x: 20 })], 8: [rectangle('a', { x: 80 })] } }]));
    createRememberedMotion(document, ['legs'], 2, 8, 'linear');
    document.layers[0].motionSpans![0].autoRefresh = true;
    const focus = { frame: 2, layerId: 'legs', anchorFrame: 2, anchorLayerId: 'legs', range: null };
    const next = (symbolTimeline: boolean) => gridKey(document, timelineRows(document), focus, 'ArrowRight', { shift: false, ctrl: true, symbolTimeline })?.frame;
    expect([next(true), next(false)]).toEqual([8, 3]);
  });

  it.each([
    ['one cell', null, 'Frame 3 of 48. Layer Track.'],
    ['a range on one layer', { start: 2, end: 6, layers: 1 }, 'Frame 3 of 48. Layer Track. Frames 3 to 7 selected.'],
    ['one frame across layers', { start: 2, end: 2, layers: 2 }, 'Frame 3 of 48. Layer Track. Frame 3 selected across 2 layers.'],
  ])('live status for %s', (_name, selection, text) => {
    expect(gridStatus(project(), 2, 'Track', selection)).toBe(text);
  });

  it('announces a frame script', () => {
    const document = project();
    document.frameScripts = [{ frame: 2, source: 'stop();' }];
    expect(gridStatus(document, 2, 'Track', null)).toBe('Frame 3 of 48. Layer Track. Frame script attached.');
  });

  it('names the sounds playing at the frame', () => {
    const document = project();
    document.assets = [{ id: 'beep', path: 'assets/audio/beep.wav', audio: { name: 'beep.wav', format: 'pcm16-wav', sampleRate: 8_000, channels: 1, frames: 4_000 } }];
    document.audioClips = [{ id: 'clip', assetId: 'beep', startFrame: 3, offsetSamples: 0, gain: 1 }];
    expect([gridStatus(document, 3, 'Track', null), gridStatus(document, 15, 'Track', null)]).toEqual([
      'Frame 4 of 48. Layer Track. Sound: beep.wav.',
      'Frame 16 of 48. Layer Track.',
    ]);
  });
});

describe('the grid painter', () => {
  function recorder() {
    const calls: { name: string; args: unknown[]; fill?: unknown }[] = [];
    const context = new Proxy({ fillStyle: '', strokeStyle: '', lineWidth: 1, font: '' } as Record<string, unknown>, {
      get(target, name: string) {
        if (name in target) return target[name];
        return (...args: unknown[]) => void calls.push({ name, args, fill: target.fillStyle });
      },
    }) as unknown as PaintContext;
    return { calls, context };
  }
  const view = (document: Project, extra: Partial<TimelinePaintView> = {}): TimelinePaintView => ({
    width: 40 * 18,
    height: 25 + 28 * 2,
    rows: timelineRows(document).map((row) => ({ layer: document.layers.find((layer) => layer.id === row.layerId) })),
    duration: document.duration,
    frame: 3,
    frameLabels: [],
    frameComments: [],
    frameScripts: [],
    frameStart: 0,
    cellWidth: 18,
    layerId: 'track',
    start: 3,
    end: 3,
    selectedTracks: ['track'],
    blockSelected: false,
    multiTrack: false,
    colors: defaultCanvasThemeColors,
    ...extra,
  });

  it('draws each sound clip as a strip at the bottom of the ruler over its visible frames, ticked where it starts', () => {
    const { calls, context } = recorder();
    paintTimeline(context, view(project(), { frameStart: 10, soundBands: [{ start: 4, end: 20, name: 'early' }, { start: 30, end: 48, name: 'late' }] }));
    const strips = calls.filter((call) => call.name === 'fillRect' && call.args[1] === 20 && call.args[3] === 5).map((call) => [...call.args, call.fill]);
    expect(strips).toEqual([
      [0, 20, 10 * 18, 5, '#f59e0b'],
      [20 * 18, 20, 18 * 18, 5, '#f59e0b'],
      [20 * 18, 20, 2, 5, '#7c2d12'],
    ]);
  });

  it.each([8, 64])('at cell width %d the key circle and hold line scale by width ÷ 18', (cellWidth) => {
    const document = project();
    const { calls, context } = recorder();
    paintTimeline(context, view(document, { cellWidth, width: 30 * cellWidth }));
    const s = cellWidth / 18;
    expect(calls.find((call) => call.name === 'arc')?.args.slice(0, 3)).toEqual([8 * s, 25 + 17, 3]);
    expect(calls.some((call) => call.name === 'fillRect' && call.args[0] === cellWidth + 4 * s && call.args[2] === 10 * s)).toBe(true);
  });

  it('draws cells at or beyond the duration in the outside colour and numbers 1, 5, 10 on the ruler', () => {
    const document = project();
    document.duration = 10;
    const { calls, context } = recorder();
    paintTimeline(context, view(document));
    const cells = calls.filter((call) => call.name === 'fillRect' && call.args[1] === 25 && call.args[3] === 27);
    expect(cells.filter((call) => call.fill === defaultCanvasThemeColors.timelineOutside)).toHaveLength(30);
    const numbers = calls.filter((call) => call.name === 'fillText' && call.fill === defaultCanvasThemeColors.timelineRulerText).map((call) => call.args[0]);
    expect(numbers.slice(0, 4)).toEqual(['1', '5', '10', '15']);
    expect(calls.some((call) => call.name === 'fillText' && call.args[0] === '4' && call.fill === '#251a20')).toBe(true);
  });

  it.each([
    ['while a symbol is edited, only the endpoints of an auto-refreshed span keep their marks', true, true, [0, 10], 10],
    ['outside symbol editing every key is marked', false, true, [0, 5, 10], 5],
    ['a span without automatic refresh keeps its keys marked', true, false, [0, 5, 10], 5],
  ])('generated keys: %s', (_name, hide, autoRefresh, marked, labelCells) => {
    const document = project();
    const track = document.layers[1];
    track.keys = [0, 5, 10].map((frame) => ({ frame, shapes: [rectangle(`k${frame}`)] }));
    track.motionSpans = [{ id: 'span', start: 0, end: 10, autoRefresh } as unknown as NonNullable<typeof track.motionSpans>[number]];
    const { calls, context } = recorder();
    paintTimeline(context, view(document, { hideGeneratedKeyMarkers: hide, frameLabels: [{ frame: 0, name: 'run' }] }));
    const arcs = calls.filter((call) => call.name === 'arc' && call.args[1] === 25 + 17).map((call) => ((call.args[0] as number) - 8) / 18);
    expect(arcs).toEqual(marked);
    // The label runs to the next marked key of the first layer row.
    const clip = calls.find((call) => call.name === 'rect' && call.args[1] === 14);
    expect(clip?.args[2]).toBe(labelCells * 18);
  });

  it('paints only the visible rows and columns of a large timeline', () => {
    const document = project();
    document.duration = 10_000;
    const many = Array.from({ length: 1000 }, (_, index) => ({ layer: { ...document.layers[1], id: `l${index}` } }));
    const { calls, context } = recorder();
    paintTimeline(context, view(document, { rows: many.slice(100, 102), frameStart: 5000 }));
    expect(calls.filter((call) => call.name === 'fillRect' && call.args[3] === 27).length).toBeLessThanOrEqual(2 * 40 * 2);
  });
});
