// The small animation the export tests write out: nested movie clips, a
// button, a layer mask, a gradient, a bitmap, rich text in an embedded font
// and a sound, plus a plain vector variant that SVG and EPS can carry.
import { readFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const box = (id, fill, x, y, width, height = width) => ({ id, kind: 'rectangle', x, y, width, height, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });
const instance = (id, symbolId, x, y, mode) => ({ ...box(id, '#000000', x, y, 20), kind: 'symbol', symbolId, symbolPlayback: { mode, firstFrame: 0 } });
const layer = (id, keys, extra = {}) => ({ id, name: id, visible: true, locked: false, keys, ...extra });

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k += 1) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return ~crc >>> 0;
}

/** A 4 × 4 RGBA PNG of four coloured quadrants. */
function quadrantPng() {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(8 + data.length + 4);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(4, 0);
  header.writeUInt32BE(4, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const colours = [[255, 0, 0], [0, 160, 0], [0, 0, 255], [255, 200, 0]];
  const rows = [];
  for (let y = 0; y < 4; y += 1) {
    rows.push(0);
    for (let x = 0; x < 4; x += 1) rows.push(...colours[(y < 2 ? 0 : 2) + (x < 2 ? 0 : 1)], 255);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(Buffer.from(rows))), chunk('IEND', Buffer.alloc(0))]);
}

const font = readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf');
export const FONT_FAMILY = 'Tavrin Font Fixture';

const gradient = { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 200, y: 0 }, stops: [{ offset: 0, color: '#ffe0a0' }, { offset: 1, color: '#60a0ff' }] };

/** 200 × 120 at 12 fps, 8 frames. */
export function exportFixture(name = 'Export: fixture') {
  const png = quadrantPng();
  return {
    schemaVersion: 59, id: 'export-fixture', name, width: 200, height: 120, fps: 12, background: '#ffffff', duration: 8,
    layers: [
      layer('sky', [{ frame: 0, shapes: [{ ...box('sky', '#cccccc', 0, 0, 200, 120), gradient }] }]),
      layer('picture', [{ frame: 0, shapes: [{ ...box('pic', '#000000', 8, 8, 32), bitmap: { assetId: 'quadrants', x: 0, y: 0, width: 32, height: 32, repeat: true } }] }]),
      layer('clip', [{ frame: 0, shapes: [instance('outer-1', 'outer', 60, 10, 'movie')] }]),
      layer('button', [{ frame: 0, shapes: [instance('press', 'press', 120, 10, 'movie')] }]),
      layer('masked', [{ frame: 0, shapes: [box('red', '#e02020', 0, 50, 100, 70)] }, { frame: 4, shapes: [box('red', '#20a020', 0, 50, 100, 70)] }]),
      layer('mask', [{ frame: 0, shapes: [{ ...box('hole', '#000000', 20, 60, 60, 40), kind: 'ellipse' }] }]),
      layer('words', [{ frame: 0, shapes: [{
        ...box('title', '#202020', 110, 70, 90, 40), kind: 'text',
        text: { content: 'Tavrin Go', font: FONT_FAMILY, size: 18, bold: false, italic: false, align: 'left', runs: [{ start: 0, end: 6, style: { bold: true, color: '#a01010' } }] },
      }] }]),
    ],
    layerMasks: [{ maskLayerId: 'mask', layerIds: ['masked'] }],
    assets: [
      { id: 'quadrants', path: 'assets/bitmaps/quadrants.json', bitmap: { name: 'quadrants.png', width: 4, height: 4, dataUrl: `data:image/png;base64,${png.toString('base64')}` } },
      { id: 'face', path: 'assets/fonts/face.json', font: { family: FONT_FAMILY, name: 'DejaVuSans', bytes: font.length, dataUrl: `data:font/ttf;base64,${font.toString('base64')}` } },
      { id: 'beep', path: 'assets/audio/beep.wav', audio: { name: 'beep.wav', format: 'pcm16-wav', sampleRate: 8000, channels: 1, frames: 800 } },
    ],
    audioClips: [{ id: 'beep-clip', assetId: 'beep', startFrame: 0, offsetSamples: 0, gain: 1 }],
    symbols: [
      // A movie clip whose square moves each frame and which holds another movie clip.
      { id: 'outer', name: 'outer', width: 40, height: 40, shapes: [box('o', '#8020c0', 0, 0, 20)], timeline: { duration: 4, keys: [{ frame: 2, shapes: [box('o', '#8020c0', 20, 0, 20), instance('inner-1', 'inner', 0, 20, 'movie')] }] } },
      { id: 'inner', name: 'inner', width: 20, height: 20, shapes: [box('i', '#00a0a0', 0, 0, 10)], timeline: { duration: 2, keys: [{ frame: 1, shapes: [box('i', '#00a0a0', 10, 0, 10)] }] } },
      // A button: Up shows an orange disc.
      { id: 'press', name: 'press', width: 30, height: 30, shapes: [{ ...box('up', '#ff8000', 0, 0, 30), kind: 'ellipse' }], timeline: { duration: 4, keys: [{ frame: 1, shapes: [{ ...box('over', '#0080ff', 0, 0, 30), kind: 'ellipse' }] }] }, buttonStates: { up: 0, over: 1, down: 2, hit: 3 } },
    ],
  };
}

/** Solid, opaque shapes in a plain document: what EPS can carry (and SVG too). */
export function vectorFixture(name = 'Vector') {
  return {
    schemaVersion: 59, id: 'vector-fixture', name, width: 200, height: 120, fps: 12, background: '#f0f0e0', duration: 2,
    layers: [
      layer('shapes', [{ frame: 0, shapes: [
        box('a', '#2050d0', 20, 20, 80, 50),
        { ...box('b', '#e04040', 110, 30, 60, 60), kind: 'ellipse', strokeWidth: 4, stroke: '#202020' },
        { ...box('c', '#30a030', 60, 80, 100, 20), rotation: 10 },
      ] }]),
    ],
    assets: [],
  };
}
