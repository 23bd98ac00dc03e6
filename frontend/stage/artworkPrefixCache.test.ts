import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Shape } from '../document/records';
import { ArtworkPrefixCache, sharedPrefixLength } from './artworkPrefixCache';
import type { Context2D, ScratchCanvas } from './scratchCanvas';

/** A canvas whose context writes what is drawn on it into a shared log, by canvas name. */
function loggingCanvas(name: string, log: string[], width = 40, height = 30): ScratchCanvas {
  const canvas = { width, height } as unknown as ScratchCanvas & { context: Context2D };
  const context = {
    canvas,
    save: () => {},
    restore: () => {},
    setTransform: () => {},
    set globalCompositeOperation(value: string) {
      log.push(`${name}: ${value}`);
    },
    set globalAlpha(_value: number) {},
    drawImage: (source: { name?: string }) => log.push(`${name}: image of ${source.name ?? 'stage'}`),
  } as unknown as Context2D;
  Object.assign(canvas, { name, getContext: () => context, context });
  return canvas;
}

const base: Shape[] = ['a', 'b', 'c', 'd'].map((id, index) => rectangle(id, { x: index * 10 }));
/** The base with "c" moved, as a fresh sample answers it: equal shapes are new records. */
const preview = (x: number): Shape[] => base.map((shape) => (shape.id === 'c' ? { ...shape, x } : { ...shape }));

function setup() {
  const log: string[] = [];
  const stage = loggingCanvas('stage', log) as ScratchCanvas & { context: Context2D };
  let kept = 0;
  const cache = new ArtworkPrefixCache((width, height) => loggingCanvas(`kept ${(kept += 1)}`, log, width, height));
  const late: (() => void)[] = [];
  const paint = (shape: Shape, ready: () => void) => {
    log.push(`stage: ${shape.id}@${shape.x}`);
    late.push(ready);
  };
  const draw = (shapes: readonly Shape[], key = 'view 1') => {
    log.splice(0);
    late.splice(0);
    cache.draw(stage.context, key, base, shapes, paint, () => log.push('repaint'));
    return [...log];
  };
  return { draw, late, cache };
}

describe('the artwork prefix cache', () => {
  it('counts the leading shapes that equal the base by record or by JSON text', () => {
    expect(sharedPrefixLength(base, base)).toBe(4);
    expect(sharedPrefixLength(base, preview(99))).toBe(2);
    expect(sharedPrefixLength(base, base.slice(0, 3))).toBe(3);
    expect(sharedPrefixLength(base, [{ ...base[0], fill: '#ffffff' }, ...base.slice(1)])).toBe(0);
  });

  it('draws the unchanged base directly and keeps nothing', () => {
    const { draw } = setup();
    expect(draw(base)).toEqual(['stage: a@0', 'stage: b@10', 'stage: c@20', 'stage: d@30']);
    expect(draw(base)).toEqual(['stage: a@0', 'stage: b@10', 'stage: c@20', 'stage: d@30']);
  });

  it('keeps the pixels under the first changed shape, then puts them back and draws only the rest', () => {
    const { draw } = setup();
    expect(draw(preview(50))).toEqual(['stage: a@0', 'stage: b@10', 'kept 1: copy', 'kept 1: image of stage', 'stage: c@50', 'stage: d@30']);
    expect(draw(preview(60))).toEqual(['stage: copy', 'stage: image of kept 1', 'stage: c@60', 'stage: d@30']);
  });

  it.each<[string, (h: ReturnType<typeof setup>) => string[]]>([
    ['the view changes', (h) => h.draw(preview(60), 'view 2')],
    ['a preview changes an earlier shape', (h) => h.draw(preview(60).map((shape) => (shape.id === 'b' ? { ...shape, y: 5 } : shape)))],
    [
      'a bitmap of the kept shapes arrives late',
      (h) => {
        h.late[0]();
        return h.draw(preview(60));
      },
    ],
    [
      'the unchanged artwork was drawn in between',
      (h) => {
        h.draw(base);
        return h.draw(preview(60));
      },
    ],
    [
      'the cache is cleared',
      (h) => {
        h.cache.clear();
        return h.draw(preview(60));
      },
    ],
  ])('draws everything again when %s', (_name, next) => {
    const h = setup();
    h.draw(preview(50));
    const log = next(h);
    expect(log).toContain('stage: a@0');
    expect(log).not.toContain('stage: image of kept 1');
  });
});
