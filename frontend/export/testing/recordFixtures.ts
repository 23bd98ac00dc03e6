// Small documents for the exported animation record, shared by its unit tests
// and by the browser test that compares the exported page with the stage:
// nested movie clips, an animated graphic placed twice, a movie clip simple
// enough to share, a layer mask, and in the bound variant opacity bindings, a
// symbol with its own mask and a tinted instance.
import type { Layer, Project, Shape, SymbolDefinition } from '../../document/records';

export const FPS = 10;
export const DURATION = 8;

export const shape = (id: string, kind: string, extra: Partial<Shape> = {}): Shape =>
  ({ id, kind, x: 0, y: 0, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], ...extra }) as Shape;
export const layer = (id: string, keys: Layer['keys'], extra: Partial<Layer> = {}): Layer => ({ id, name: id, visible: true, locked: false, keys, ...extra });
const still = (shapes: Shape[]): Layer['keys'] => [{ frame: 0, shapes }];
const rect = (id: string, fill: string, extra: Partial<Shape> = {}) => shape(id, 'rectangle', { fill, ...extra });

export const symbols = (): SymbolDefinition[] => [
  {
    id: 'spin', name: 'spin', width: 10, height: 10,
    shapes: [rect('blade', '#0000ff', { width: 10, height: 10 })],
    timeline: { duration: 4, keys: [{ frame: 2, shapes: [rect('blade', '#0000ff', { x: 10, width: 10, height: 10 })] }] },
  },
  {
    id: 'outer', name: 'outer', width: 20, height: 20,
    shapes: [rect('plate', '#dddddd'), shape('inner', 'symbol', { width: 10, height: 10, symbolId: 'spin', symbolPlayback: { mode: 'movie', firstFrame: 0 } })],
    timeline: {
      duration: 3,
      keys: [{ frame: 1, shapes: [rect('plate', '#bbbbbb'), shape('inner', 'symbol', { y: 10, width: 10, height: 10, symbolId: 'spin', symbolPlayback: { mode: 'movie', firstFrame: 0 } })] }],
    },
  },
  {
    id: 'wave', name: 'wave', width: 20, height: 10,
    shapes: [rect('crest', '#e67e22', { width: 20, height: 10 })],
    timeline: {
      duration: 3,
      keys: [{ frame: 1, shapes: [rect('crest', '#d35400', { x: 4, width: 16, height: 10 })] }, { frame: 2, shapes: [rect('crest', '#e67e22', { width: 20, height: 10 })] }],
      layers: [layer('dot', [{ frame: 0, shapes: [shape('pearl', 'ellipse', { x: 2, y: 2, width: 6, height: 6, fill: '#2c3e50' })] }, { frame: 1, shapes: [] }])],
    },
  },
  {
    id: 'blink', name: 'blink', width: 10, height: 10,
    shapes: [rect('lamp', '#f1c40f', { width: 10, height: 10 })],
    timeline: { duration: 2, keys: [{ frame: 1, shapes: [rect('lamp', '#7f8c8d', { width: 10, height: 10 })] }] },
  },
];

/** The document whose simple graphic and movie clip are shared artwork. */
export function sharedFixture(): Project {
  return {
    schemaVersion: 60,
    id: 'record',
    name: 'Record',
    width: 160,
    height: 100,
    fps: FPS,
    background: '#ffffff',
    duration: DURATION,
    layers: [
      layer('paint', still([rect('band', '#1e90ff', { width: 160, height: 16 })])),
      layer('clips', still([shape('outer', 'symbol', { x: 40, y: 20, symbolId: 'outer', symbolPlayback: { mode: 'movie', firstFrame: 0 } })])),
      layer('graphics', [
        {
          frame: 0,
          shapes: [
            shape('g1', 'symbol', { x: 10, y: 50, width: 20, height: 10, symbolId: 'wave' }),
            shape('g2', 'symbol', { x: 40, y: 70, width: 30, height: 15, rotation: 30, opacity: 0.5, symbolId: 'wave', symbolPlayback: { mode: 'loop', firstFrame: 1 } }),
          ],
        },
        { frame: 5, shapes: [shape('g1', 'symbol', { x: 10, y: 50, width: 20, height: 10, symbolId: 'wave', symbolPlayback: { mode: 'once', firstFrame: 0 } })] },
      ]),
      layer('blinks', still([shape('b1', 'symbol', { x: 130, y: 70, width: 10, height: 10, symbolId: 'blink', symbolPlayback: { mode: 'movie', firstFrame: 1 } })])),
      layer('art', [
        { frame: 0, shapes: [rect('bar', '#8e44ad', { x: 70, y: 20, width: 40, height: 40 })] },
        { frame: 4, shapes: [rect('bar', '#16a085', { x: 80, y: 20, width: 40, height: 40 })] },
      ]),
      layer('window', still([shape('hole', 'ellipse', { x: 75, y: 25, width: 30, height: 30 })])),
    ],
    layerMasks: [{ maskLayerId: 'window', layerIds: ['art'] }],
    symbols: symbols(),
    assets: [],
  };
}

/** The same document with bound opacities, a symbol masked on its own timeline and a tinted instance: nothing is shared. */
export function boundFixture(): Project {
  const project = sharedFixture();
  const cutout: SymbolDefinition = {
    id: 'cutout', name: 'cutout', width: 30, height: 30,
    shapes: [],
    timeline: {
      duration: 1,
      keys: [],
      layers: [layer('fill', still([rect('slab', '#c0392b', { width: 30, height: 30 })])), layer('cut', still([shape('round', 'ellipse', { width: 30, height: 30 })]))],
      layerMasks: [{ maskLayerId: 'cut', layerIds: ['fill'] }],
    },
  };
  project.symbols = [...project.symbols!, cutout];
  project.layers = [
    ...project.layers,
    layer('masked', still([shape('c1', 'symbol', { x: 120, y: 20, width: 30, height: 30, symbolId: 'cutout', instanceTint: { color: '#00ff00', amount: 0.5 } })])),
  ];
  project.layers[0].keys[0].shapes.push(rect('veil', '#27ae60', { y: 80, width: 30, height: 20, opacity: 0.8 }));
  project.opacityBindings = [
    { layerId: 'art', shapeId: 'bar', start: 0, end: 5, keys: [{ frame: 0, opacity: 1 }, { frame: 5, opacity: 0.2 }] },
    { layerId: 'graphics', shapeId: 'g1', start: 2, end: 6, keys: [{ frame: 2, opacity: 0.9 }, { frame: 6, opacity: 0.3 }] },
    { layerId: 'paint', shapeId: 'veil', start: 3, end: 4, keys: [{ frame: 3, opacity: 0.1, ease: 'hold' }, { frame: 4, opacity: 0.6 }] },
  ];
  return project;
}

/** Where the knob button sits, clear of everything else drawn: the page test hovers and presses it. */
export const KNOB = { x: 5, y: 18, size: 30, up: '#34495e', over: '#f39c12', down: '#c0392b' };

/**
 * The bound document with buttons nested every way: a knob whose Over state
 * places a small button and whose Down state plays a movie clip, a graphic
 * placing the small button at two places, and a movie clip showing it for
 * half of its loop; the graphic's opacity is bound.
 */
export function buttonFixture(): Project {
  const project = boundFixture();
  const pip = (id: string, x: number, y: number) => shape(id, 'symbol', { x, y, width: 10, height: 10, symbolId: 'pip' });
  const face = (fill: string, extra: Shape[] = []) => [rect('face', fill, { width: KNOB.size, height: KNOB.size }), ...extra];
  const states = { up: 0, over: 1, down: 2, hit: 0 };
  project.symbols!.push(
    {
      id: 'pip', name: 'pip', width: 10, height: 10,
      shapes: [rect('dot', '#9b59b6', { width: 10, height: 10 })],
      timeline: { duration: 3, keys: [{ frame: 1, shapes: [rect('dot', '#2ecc71', { width: 10, height: 10 })] }, { frame: 2, shapes: [rect('dot', '#e74c3c', { width: 10, height: 10 })] }] },
      buttonStates: states,
    },
    {
      id: 'knob', name: 'knob', width: KNOB.size, height: KNOB.size,
      shapes: face(KNOB.up),
      timeline: {
        duration: 3,
        keys: [
          { frame: 1, shapes: face(KNOB.over, [pip('inner', 10, 10)]) },
          { frame: 2, shapes: face(KNOB.down, [shape('whirl', 'symbol', { x: 10, y: 10, width: 10, height: 10, symbolId: 'spin', symbolPlayback: { mode: 'movie', firstFrame: 0 } })]) },
        ],
        frameLabels: [{ frame: 1, name: 'hover' }],
      },
      buttonStates: states,
    },
    {
      id: 'tray', name: 'tray', width: 20, height: 20,
      shapes: [pip('held', 0, 0)],
      timeline: { duration: 2, keys: [{ frame: 1, shapes: [pip('held', 10, 10)] }] },
    },
    {
      id: 'carrier', name: 'carrier', width: 20, height: 20,
      shapes: [rect('deck', '#95a5a6', { width: 20, height: 20 }), pip('rider', 5, 5)],
      timeline: { duration: 4, keys: [{ frame: 2, shapes: [rect('deck', '#95a5a6', { width: 20, height: 20 })] }] },
    },
  );
  project.layers.push(
    layer('buttons', still([
      shape('knob', 'symbol', { x: KNOB.x, y: KNOB.y, width: KNOB.size, height: KNOB.size, symbolId: 'knob' }),
      shape('tray', 'symbol', { x: 95, y: 62, symbolId: 'tray' }),
      shape('carrier', 'symbol', { x: 75, y: 80, symbolId: 'carrier', symbolPlayback: { mode: 'movie', firstFrame: 0 } }),
    ])),
  );
  project.opacityBindings!.push({ layerId: 'buttons', shapeId: 'tray', start: 4, end: 7, keys: [{ frame: 4, opacity: 1 }, { frame: 7, opacity: 0.4 }] });
  return project;
}
