// The sampled symbol stage tests' document: the symbol "Slide" moves a small
// square over a remembered span from frame 1 to frame 10, placed on the stage.
const square = (x) => ({ id: 'dot', kind: 'rectangle', x, y: 150, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#2a6fdb', stroke: '#000000', points: [] });
// A 400 × 240 symbol: the sampled stage draws it at scale min(500 / 400, 290 / 240) after a shift of 20 pixels.
export const SCALE = 290 / 240;
export const project = {
  schemaVersion: 59, id: 'sampled-symbol-stage-test', name: 'Sampled symbol stage test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ ...square(0), y: 0, kind: 'symbol', symbolId: 'slide', width: 40, height: 40 }] }] }],
  assets: [],
  symbols: [{ id: 'slide', name: 'Slide', width: 400, height: 240, shapes: [square(0)], timeline: { duration: 10, keys: [{ frame: 9, shapes: [square(270)] }] } }],
};
