// The small animation the HTML export tests carry through the exported page
// and the web folder: a gradient, a bitmap, rich text in an embedded font, a
// movie clip nested in a movie clip, a masked layer, a button and a sound,
// together with the hostile text that must not break out of the page's
// scripts. Everything is made here, so nothing depends on the machine.
import { readFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { pcm16Wav } from './wavFixture.mjs';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc = (bytes) => {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc(body), body.length + 4);
  return out;
}

/** An RGBA PNG of a 2 × 2 checker of the two colours ([r, g, b]), each cell `cell` pixels. */
export function checkerPng(cell, first, second) {
  const size = cell * 2;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < size; y += 1) {
    const row = [0];
    for (let x = 0; x < size; x += 1) row.push(...((Math.floor(x / cell) + Math.floor(y / cell)) % 2 === 0 ? first : second), 255);
    rows.push(Buffer.from(row));
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

export const FONT_FAMILY = 'Tavrin Font Export Serif';
export const fontBytes = readFileSync(new URL('../fonts/DejaVuSerif-Bold.ttf', import.meta.url));
export const FPS = 10;
export const DURATION = 8;
/** The timeline's sound at 48 kHz: exactly the samples of its eight frames. */
export const soundtrackWav = () => pcm16Wav((DURATION * 48_000) / FPS, 48_000, (i) => Math.round(8000 * Math.sin(i / 20)));

/** Text that would end an inline script or a string literal in it, were it written as it is. */
export const HOSTILE = '</script><script>window.brokenOut=1</script>\u2028\u2029<!--';

const shape = (id, kind, extra) => ({ id, kind, x: 0, y: 0, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], ...extra });
const layer = (id, keys, extra = {}) => ({ id, name: `${id} ${HOSTILE}`, visible: true, locked: false, keys, ...extra });
const still = (shapes) => [{ frame: 0, shapes }];

/** The button's faces: Up red, Over green, Down blue. */
export const BUTTON = { x: 120, y: 60, size: 30, up: '#ff0000', over: '#00ff00', down: '#0000ff' };

export function exportFixture() {
  const picture = checkerPng(4, [255, 128, 0], [0, 64, 128]);
  const stops = [{ offset: 0, color: '#1e90ff' }, { offset: 1, color: '#8b0000' }];
  const text = shape('words', 'text', {
    x: 4, y: 44, width: 110, height: 30, fill: '#202020',
    text: { content: `Wave ${HOSTILE}`, font: FONT_FAMILY, size: 18, bold: false, italic: false, align: 'left', runs: [{ start: 0, end: 4, style: { color: '#c0392b' } }] },
  });
  const face = (color) => [shape('face', 'rectangle', { width: BUTTON.size, height: BUTTON.size, fill: color })];
  return {
    schemaVersion: 60,
    id: 'html-export',
    name: `Export ${HOSTILE}`,
    width: 160,
    height: 100,
    fps: FPS,
    background: '#ffffff',
    duration: DURATION,
    frameLabels: [{ frame: 2, name: `label ${HOSTILE}` }],
    layers: [
      layer('paint', still([
        shape('gradient', 'rectangle', { width: 160, height: 20, gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 160, y: 0 }, stops } }),
        shape('picture', 'rectangle', { y: 20, width: 24, height: 24, bitmap: { assetId: 'checker', x: 0, y: 0, width: 8, height: 8, repeat: true } }),
      ])),
      layer('words', still([text])),
      layer('clips', still([shape('outer', 'symbol', { x: 40, y: 20, width: 20, height: 20, symbolId: 'outer', symbolPlayback: { mode: 'movie', firstFrame: 0 } })])),
      layer('art', [
        { frame: 0, shapes: [shape('bar', 'rectangle', { x: 70, y: 20, width: 40, height: 40, fill: '#8e44ad' })] },
        { frame: 4, shapes: [shape('bar', 'rectangle', { x: 80, y: 20, width: 40, height: 40, fill: '#16a085' })] },
      ]),
      layer('window', still([shape('hole', 'ellipse', { x: 75, y: 25, width: 30, height: 30 })])),
      layer('buttons', still([shape('press', 'symbol', { x: BUTTON.x, y: BUTTON.y, width: BUTTON.size, height: BUTTON.size, symbolId: 'btn' })])),
    ],
    layerMasks: [{ maskLayerId: 'window', layerIds: ['art'] }],
    symbols: [
      { id: 'spin', name: `spin ${HOSTILE}`, width: 10, height: 10, shapes: [shape('blade', 'rectangle', { width: 10, height: 10, fill: '#0000ff' })], timeline: { duration: 4, keys: [{ frame: 2, shapes: [shape('blade', 'rectangle', { x: 10, width: 10, height: 10, fill: '#0000ff' })] }] } },
      {
        id: 'outer', name: `outer ${HOSTILE}`, width: 20, height: 20,
        shapes: [shape('plate', 'rectangle', { width: 20, height: 20, fill: '#dddddd' }), shape('inner', 'symbol', { width: 10, height: 10, symbolId: 'spin', symbolPlayback: { mode: 'movie', firstFrame: 0 } })],
        timeline: { duration: 3, keys: [{ frame: 1, shapes: [shape('plate', 'rectangle', { width: 20, height: 20, fill: '#bbbbbb' }), shape('inner', 'symbol', { y: 10, width: 10, height: 10, symbolId: 'spin', symbolPlayback: { mode: 'movie', firstFrame: 0 } })] }] },
      },
      {
        id: 'btn', name: `Go ${HOSTILE}`, width: BUTTON.size, height: BUTTON.size, shapes: face(BUTTON.up),
        timeline: { duration: 3, keys: [{ frame: 1, shapes: face(BUTTON.over) }, { frame: 2, shapes: face(BUTTON.down) }] },
        buttonStates: { up: 0, over: 1, down: 2, hit: 0 },
      },
    ],
    assets: [
      { id: 'checker', path: 'assets/bitmaps/checker.json', bitmap: { name: `checker ${HOSTILE}.png`, width: 8, height: 8, dataUrl: `data:image/png;base64,${picture.toString('base64')}` } },
      { id: 'face', path: 'assets/fonts/face.json', font: { family: FONT_FAMILY, name: 'DejaVuSerif-Bold.ttf', bytes: fontBytes.length, dataUrl: `data:font/ttf;base64,${fontBytes.toString('base64')}` } },
      { id: 'tone', path: 'assets/audio/tone.wav', audio: { name: 'tone.wav', format: 'pcm16-wav', sampleRate: 48_000, channels: 1, frames: 48_000 } },
    ],
    audioClips: [{ id: 'clip', assetId: 'tone', startFrame: 0, offsetSamples: 0, gain: 1 }],
  };
}
