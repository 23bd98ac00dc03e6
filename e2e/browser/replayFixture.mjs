// The small animated document of the frame replay tests: a square that jumps
// across three keys and a nested movie clip running on its own clock.

const box = (id, fill, x, y, size) => ({ id, kind: 'rectangle', x, y, width: size, height: size, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });

/** 100 × 100 at 10 fps: a red square at x 0, 40 and 80 from frames 0, 4 and 8; a four-frame movie clip whose blue blade moves right at its frame 2. */
export const replayFixture = {
  schemaVersion: 59,
  id: 'replay-fixture',
  name: 'Replay',
  width: 100,
  height: 100,
  fps: 10,
  background: '#ffffff',
  duration: 12,
  layers: [
    {
      id: 'square',
      name: 'Square',
      visible: true,
      locked: false,
      keys: [
        { frame: 0, shapes: [box('s', '#ff0000', 0, 0, 20)] },
        { frame: 4, shapes: [box('s', '#ff0000', 40, 0, 20)] },
        { frame: 8, shapes: [box('s', '#ff0000', 80, 0, 20)] },
      ],
    },
    {
      id: 'clip',
      name: 'Clip',
      visible: true,
      locked: false,
      keys: [{ frame: 0, shapes: [{ ...box('m', '#000000', 60, 60, 10), kind: 'symbol', symbolId: 'spin', symbolPlayback: { mode: 'movie', firstFrame: 0 } }] }],
    },
  ],
  assets: [],
  symbols: [{ id: 'spin', name: 'spin', width: 10, height: 10, shapes: [box('blade', '#0000ff', 0, 0, 10)], timeline: { duration: 4, keys: [{ frame: 2, shapes: [box('blade', '#0000ff', 5, 0, 10)] }] } }],
};

export const WHITE = '#ffffff';
export const RED = '#ff0000';
export const BLUE = '#0000ff';
/** The square at each of its keys, and a point the blade covers only in the clip's frames 2 and 3. */
export const replayPoints = [[10, 10], [50, 10], [90, 10], [72, 65]];

/** The fixture without its movie clip: a plain document whose frames record their exposure. */
export const plainFixture = { ...replayFixture, layers: replayFixture.layers.slice(0, 1), symbols: [] };

/** The plain fixture drawing a bitmap "broken.png" whose PNG header (1 × 1) is followed by no image data. */
export function brokenBitmapFixture() {
  const header = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0, 0]);
  const asset = { id: 'picture', path: 'assets/bitmaps/picture.json', bitmap: { name: 'broken.png', width: 1, height: 1, dataUrl: `data:image/png;base64,${header.toString('base64')}` } };
  const picture = { ...box('p', '#000000', 0, 0, 20), bitmap: { assetId: 'picture', x: 0, y: 0, width: 20, height: 20 } };
  return { ...plainFixture, assets: [asset], layers: [{ ...plainFixture.layers[0], keys: [{ frame: 0, shapes: [picture] }] }] };
}
