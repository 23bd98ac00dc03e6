// Reference documents of the stage pixel tests: every shape kind, every paint,
// gradients, bitmap fills, each blend mode, tint, blur, masks, symbols with
// instance effects and onion skins. Small canvases, deterministic content.
import type { Asset, Layer, Project, Shape } from '../../frontend/document/records';
import type { OnionSkinSettings } from '../../frontend/stage/onionFrames';
import { blendModeOptions } from '../../frontend/stage/blendModes';

export interface StageDocument {
  project: Project;
  frame: number;
  /** "played": the Canvas 2D stage; "editing": the editing stage at zoom 1. */
  surface: 'played' | 'editing';
  onion?: Partial<OnionSkinSettings>;
}

/**
 * The faces the documents' texts use, loaded by the tests from e2e/fonts
 * under names no machine has installed, so that no text falls back to
 * whatever fonts a machine happens to have.
 */
export const documentFonts = [
  { family: 'Stage Test Sans', file: 'DejaVuSans-Bold.ttf', weight: 'bold' },
  { family: 'Stage Test Serif', file: 'DejaVuSerif-Bold.ttf', weight: 'bold' },
] as const;
const [sans, serif] = documentFonts.map((face) => face.family);

let counter = 0;
function shape(kind: Shape['kind'], extra: Partial<Shape>): Shape {
  counter += 1;
  return { id: `s${counter}`, kind, x: 0, y: 0, width: 40, height: 40, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#101820', points: [], ...extra };
}

function layer(id: string, shapes: Shape[], extra: Partial<Layer> = {}): Layer {
  return { id, name: id, visible: true, locked: false, keys: [{ frame: 0, shapes }], ...extra };
}

function project(name: string, layers: Layer[], extra: Partial<Project> = {}, width = 240, height = 160): Project {
  return { schemaVersion: 60, id: name, name, width, height, fps: 24, background: '#f4f1ea', duration: 24, layers, assets: [], ...extra };
}

const stops = [
  { offset: 0, color: '#ff3b30' },
  { offset: 0.5, color: '#ffcc00', opacity: 0.5 },
  { offset: 1, color: '#34c759' },
];

export function stageDocuments(bitmap: Asset): Record<string, StageDocument> {
  counter = 0;
  const kinds = project('shape-kinds', [
    layer('kinds', [
      shape('rectangle', { x: 10, y: 10, width: 50, height: 30, cornerRadius: 8, strokeWidth: 3 }),
      shape('ellipse', { x: 70, y: 10, width: 50, height: 30, fill: '#e0533d', strokeWidth: 2 }),
      shape('line', { x: 130, y: 10, points: [{ x: 0, y: 0 }, { x: 40, y: 30 }], strokeWidth: 4, strokeCap: 'butt' }),
      shape('path', { x: 180, y: 10, points: [{ x: 0, y: 30 }, { x: 15, y: 0 }, { x: 30, y: 30 }, { x: 45, y: 5 }], strokeWidth: 3, strokeJoin: 'miter', closed: false }),
      shape('polygon', {
        x: 10, y: 60, fillRule: 'evenodd', strokeWidth: 1,
        contours: [
          [{ x: 0, y: 0 }, { x: 50, y: 0 }, { x: 50, y: 40 }, { x: 0, y: 40 }],
          [{ x: 15, y: 10 }, { x: 35, y: 10 }, { x: 35, y: 30 }, { x: 15, y: 30 }],
        ],
      }),
      shape('polygon', {
        x: 70, y: 60, fill: '#8e44ad',
        contours: [[{ x: 0, y: 20, out: { x: 0, y: -10 } }, { x: 25, y: 0 }, { x: 50, y: 20, in: { x: 50, y: 0 } }, { x: 25, y: 40 }]],
      }),
      shape('bezier', {
        x: 130, y: 60, closed: true, strokeWidth: 2, fill: '#16a085',
        nodes: [{ x: 0, y: 20, out: { x: 0, y: 0 } }, { x: 40, y: 20, in: { x: 40, y: 0 }, out: { x: 40, y: 40 } }],
      }),
      shape('brush', {
        x: 180, y: 60, strokeWidth: 10, fill: '#d35400',
        points: [{ x: 0, y: 10, pressure: 0.3 }, { x: 20, y: 30, pressure: 1 }, { x: 45, y: 5, pressure: 0.6 }],
        brush: { pressure: true, tilt: false, minimum: 0.2, aspect: 1, angle: 0 },
      }),
      shape('brush', {
        x: 10, y: 115, strokeWidth: 14, fill: '#2c3e50',
        points: [{ x: 0, y: 20, pressure: 0.1 }, { x: 40, y: 10, pressure: 1 }, { x: 80, y: 25, pressure: 0.2 }],
        brush: { pressure: true, tilt: false, minimum: 0.4, aspect: 1, angle: 0, opacityProfile: { minimum: 0.1, response: 1 } },
      }),
      shape('text', {
        x: 110, y: 115, width: 120, height: 30, fill: '#1b1b1b',
        text: { content: 'Tavrin', font: sans, size: 22, bold: true, italic: false, align: 'left' },
      }),
    ]),
  ]);

  const paints = project('paints', [
    layer('paints', [
      shape('rectangle', { x: 10, y: 10, width: 60, height: 40, gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 60, y: 0 }, stops } }),
      shape('ellipse', { x: 80, y: 10, width: 60, height: 40, gradient: { kind: 'radial', from: { x: 30, y: 20 }, to: { x: 60, y: 20 }, stops } }),
      shape('rectangle', {
        x: 150, y: 10, width: 60, height: 40,
        gradient: { kind: 'linear', from: { x: 30, y: 20 }, to: { x: 50, y: 20 }, transform: [1, 0.6, 0, 0.5], stops },
      }),
      shape('rectangle', { x: 10, y: 60, width: 60, height: 40, bitmap: { assetId: bitmap.id, x: 0, y: 0, width: 16, height: 16, repeat: true } }),
      shape('ellipse', { x: 80, y: 60, width: 60, height: 40, bitmap: { assetId: bitmap.id, x: 10, y: 5, width: 32, height: 32, transform: [1, 0.3, -0.3, 1] } }),
      shape('rectangle', { x: 150, y: 60, width: 60, height: 40, fill: '#204080', paintBrightness: 0.5, stroke: '#000000', strokeWidth: 4 }),
      shape('rectangle', { x: 10, y: 110, width: 60, height: 40, fill: '#c0392b', opacity: 0.4, rotation: 15 }),
      shape('text', {
        x: 90, y: 112, width: 140, height: 40,
        gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 120, y: 0 }, transform: [1, 0, 0.4, 1], stops },
        text: { content: 'Paint', font: serif, size: 30, bold: true, italic: false, align: 'left' },
      }),
    ]),
  ], { assets: [bitmap] });

  const backdrop = shape('rectangle', {
    x: 0, y: 0, width: 240, height: 160,
    gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 240, y: 160 }, stops: [{ offset: 0, color: '#1e90ff' }, { offset: 0.5, color: '#f5f5dc' }, { offset: 1, color: '#8b0000' }] },
  });
  const blends = project('blend-modes', [
    layer('backdrop', [backdrop]),
    layer('modes', blendModeOptions.map((mode, index) => shape('ellipse', {
      x: 8 + (index % 6) * 38, y: 8 + Math.floor(index / 6) * 38, width: 32, height: 32, fill: index % 2 === 0 ? '#ff9f1c' : '#2ec4b6', blendMode: mode.id,
    }))),
  ]);

  const effects = project('effects', [
    layer('under', [shape('rectangle', { x: 0, y: 70, width: 240, height: 20, fill: '#333333' })]),
    layer('effects', [
      shape('rectangle', { x: 10, y: 10, width: 50, height: 50, fill: '#3498db', tint: { color: '#ff0000', amount: 0.5 } }),
      shape('ellipse', { x: 80, y: 10, width: 50, height: 50, fill: '#e67e22', blurRadius: 4 }),
      shape('rectangle', { x: 150, y: 10, width: 50, height: 50, fill: '#9b59b6', blurRadius: 3, tint: { color: '#00ff00', amount: 0.3 }, blendMode: 'multiply', opacity: 0.8 }),
      shape('rectangle', { x: 20, y: 100, width: 40, height: 40, fill: '#27ae60', groups: ['g'], groupBlur: { group: 'g', radius: 3 } }),
      shape('ellipse', { x: 45, y: 110, width: 40, height: 40, fill: '#c0392b', groups: ['g'], groupBlur: { group: 'g', radius: 3 } }),
      shape('rectangle', { x: 120, y: 100, width: 60, height: 40, fill: '#f1c40f', tint: { color: '#0000ff', amount: 0 } }),
    ]),
  ]);

  const masks = project('masks', [
    layer('ground', [shape('rectangle', { x: 0, y: 0, width: 240, height: 160, fill: '#dfe6e9' })]),
    layer('a', [shape('rectangle', { x: 20, y: 20, width: 200, height: 40, fill: '#0984e3' })]),
    layer('b', [shape('rectangle', { x: 20, y: 80, width: 200, height: 40, fill: '#d63031' })]),
    layer('inner', [shape('ellipse', { x: 40, y: 10, width: 90, height: 140, fill: '#000000' })]),
    layer('c', [shape('rectangle', { x: 60, y: 60, width: 160, height: 30, fill: '#00b894' })]),
    layer('outer', [shape('rectangle', { x: 0, y: 40, width: 180, height: 100, fill: '#000000' })]),
    layer('top', [shape('ellipse', { x: 190, y: 110, width: 40, height: 40, fill: '#6c5ce7' })]),
  ], {
    layerMasks: [
      { maskLayerId: 'inner', layerIds: ['a', 'b'] },
      { maskLayerId: 'outer', layerIds: ['inner', 'c'] },
    ],
  });

  const symbolArt = [
    shape('rectangle', { x: 0, y: 0, width: 30, height: 30, fill: '#e84393' }),
    shape('ellipse', { x: 15, y: 15, width: 30, height: 30, fill: '#00cec9' }),
  ];
  const symbols = project('symbols', [
    layer('symbols', [
      shape('symbol', { x: 10, y: 20, width: 45, height: 45, symbolId: 'sym' }),
      shape('symbol', { x: 70, y: 20, width: 45, height: 45, symbolId: 'sym', instanceTint: { color: '#000000', amount: 0.6 } }),
      shape('symbol', { x: 130, y: 20, width: 45, height: 45, symbolId: 'sym', instanceBlur: 3, opacity: 0.7 }),
      shape('symbol', { x: 180, y: 60, width: 45, height: 45, symbolId: 'sym', rotation: 30, instanceBlend: 'difference' }),
      shape('symbol', { x: 30, y: 90, width: 90, height: 60, symbolId: 'masked' }),
    ]),
  ], {
    symbols: [
      { id: 'sym', name: 'sym', width: 45, height: 45, shapes: symbolArt },
      {
        id: 'masked', name: 'masked', width: 90, height: 60, shapes: [],
        timeline: {
          duration: 1,
          keys: [{ frame: 0, shapes: [] }],
          layers: [
            layer('art', [shape('rectangle', { x: 0, y: 0, width: 90, height: 60, fill: '#fdcb6e' })]),
            layer('mask', [shape('ellipse', { x: 10, y: 5, width: 70, height: 50, fill: '#000000' })]),
          ],
          layerMasks: [{ maskLayerId: 'mask', layerIds: ['art'] }],
        },
      },
    ],
  });

  const moving = project('onion-skins', [
    {
      id: 'ball', name: 'ball', visible: true, locked: false,
      keys: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map((frame) => ({ frame, shapes: [shape('ellipse', { x: 10 + frame * 18, y: 60, width: 36, height: 36, fill: '#2d3436', strokeWidth: 2, stroke: '#0984e3' })] })),
    },
    layer('outlined', [shape('rectangle', { x: 20, y: 20, width: 200, height: 20, fill: '#ff7675' })], { outline: true, outlineColor: '#6c5ce7' }),
  ]);

  // Styled runs: colours and sizes, a word whose middle letter changes colour,
  // mixed directions, wrapped and centred lines, and a gradient over the
  // uncoloured runs with a coloured run drawn over it.
  const text = (content: string, extra: Partial<NonNullable<Shape['text']>> = {}) => ({
    content, font: sans, size: 16, bold: true, italic: false, align: 'left' as const, ...extra,
  });
  const styled = project('rich-text', [
    layer('runs', [
      shape('text', {
        x: 6, y: 4, width: 228, height: 24, fill: '#1b1b1b',
        text: text('Tavrin Paint', { runs: [{ start: 7, end: 12, style: { color: '#c0392b', size: 22, font: serif } }] }),
      }),
      shape('text', {
        x: 6, y: 34, width: 228, height: 24, fill: '#1b1b1b',
        text: text('Kerning AVAWAY', { size: 20, runs: [{ start: 3, end: 4, style: { color: '#e74c3c' } }, { start: 10, end: 11, style: { color: '#2980b9' } }] }),
      }),
      shape('text', {
        x: 6, y: 62, width: 228, height: 24, fill: '#1b1b1b',
        text: text('abc \u05e9\u05dc\u05d5\u05dd 12 \u0633\u0644\u0627\u0645', {
          runs: [{ start: 4, end: 8, style: { color: '#8e44ad' } }, { start: 12, end: 14, style: { color: '#16a085' } }],
        }),
      }),
      shape('text', {
        x: 6, y: 88, width: 110, height: 60, fill: '#2c3e50',
        text: text('Wrapped and centred styled lines', { size: 13, align: 'center', wrapWidth: 110, runs: [{ start: 8, end: 11, style: { color: '#d35400', size: 15 } }] }),
      }),
      shape('text', {
        x: 124, y: 96, width: 110, height: 40,
        gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 110, y: 0 }, stops },
        text: text('Grad ient', { size: 24, direction: 'rtl', align: 'right', runs: [{ start: 5, end: 9, style: { color: '#2d3436' } }] }),
      }),
    ]),
  ]);

  return {
    'rich-text': { project: styled, frame: 0, surface: 'played' },
    'shape-kinds': { project: kinds, frame: 0, surface: 'played' },
    paints: { project: paints, frame: 0, surface: 'played' },
    'blend-modes': { project: blends, frame: 0, surface: 'played' },
    effects: { project: effects, frame: 0, surface: 'played' },
    masks: { project: masks, frame: 0, surface: 'played' },
    symbols: { project: symbols, frame: 0, surface: 'played' },
    'onion-skins': { project: moving, frame: 6, surface: 'editing', onion: { enabled: true, before: 2, after: 1, opacity: 0.5, tint: true } },
    'onion-outlines': { project: moving, frame: 6, surface: 'editing', onion: { enabled: true, before: 1, after: 2, opacity: 0.8, outline: true, fade: false } },
  };
}
