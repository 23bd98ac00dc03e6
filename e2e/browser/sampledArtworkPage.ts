// Bundled into one script for the sampled stage's kept-pixel check: a row of
// overlapping, half transparent, turned and outlined squares drawn with one
// of them moved, once in full and once from the pixels the artwork prefix
// cache keeps, and the two canvases compared byte by byte.
import { rectangle } from '../../frontend/document/fixtures/fixtures';
import type { Shape } from '../../frontend/document/records';
import { ArtworkPrefixCache } from '../../frontend/stage/artworkPrefixCache';
import { drawShape } from '../../frontend/stage/renderShape';

const WIDTH = 240;
const HEIGHT = 160;
const COLOURS = ['#d9480f', '#2b8a3e', '#1864ab', '#862e9c', '#e67700', '#0b7285'];

const base: Shape[] = COLOURS.map((fill, index) =>
  rectangle(`s${index}`, { x: 10 + index * 17, y: 12 + (index % 2) * 9, width: 34, height: 28, rotation: index * 13, fill, stroke: '#212529', strokeWidth: 1.5, opacity: 0.6 }),
);

/** The base with the third square moved and turned, as a preview draws it. */
const preview = (step: number): Shape[] => base.map((shape, index) => (index === 2 ? { ...shape, x: shape.x + step * 3.3, rotation: step * 11 } : { ...shape }));

function begin(canvas: OffscreenCanvas | HTMLCanvasElement, transform: [number, number, number, number, number, number]) {
  const context = canvas.getContext('2d') as CanvasRenderingContext2D;
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, WIDTH, HEIGHT);
  context.setTransform(...transform);
  context.fillStyle = '#f1f3f5';
  context.fillRect(0, 0, 200, 120);
  return context;
}

export function runSampledArtworkCache() {
  const cached = document.createElement('canvas');
  const full = document.createElement('canvas');
  for (const canvas of [cached, full]) {
    canvas.width = WIDTH;
    canvas.height = HEIGHT;
  }
  const cache = new ArtworkPrefixCache();
  const views: [number, number, number, number, number, number][] = [
    [1.37, 0.21, -0.21, 1.37, 9.5, 4.25],
    [1.37, 0.21, -0.21, 1.37, 9.5, 4.25],
    [1.37, 0.21, -0.21, 1.37, 9.5, 4.25],
    [0.93, 0, 0, 0.93, 20.75, 11],
  ];
  return views.map((view, step) => {
    const shapes = preview(step + 1);
    let drawn = 0;
    const context = begin(cached, view);
    cache.draw(context, JSON.stringify(view), base, shapes, (shape, ready) => {
      drawn += 1;
      drawShape(context, shape, [], ready);
    }, () => {});
    const reference = begin(full, view);
    for (const shape of shapes) drawShape(reference, shape, []);
    const a = context.getImageData(0, 0, WIDTH, HEIGHT).data;
    const b = reference.getImageData(0, 0, WIDTH, HEIGHT).data;
    let differing = 0;
    let painted = 0;
    for (let i = 0; i < a.length; i += 1) {
      if (a[i] !== b[i]) differing += 1;
      if (i % 4 === 3 && b[i] !== 0) painted += 1;
    }
    return { drawn, differing, painted };
  });
}
