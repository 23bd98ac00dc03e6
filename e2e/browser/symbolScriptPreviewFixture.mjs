// The symbol script preview tests' document: a symbol "Counter" whose local
// frame scripts count, and a symbol "Board" holding the scripting artwork
// fixture's button and ball, which its script moves, hides and sounds.
import { readFileSync } from 'node:fs';

export const FIRST = 'state.count = (typeof state.count === "number" ? state.count : 0) + 1;';
const THIRD = ['const step = 10;', 'state.count = (state.count as number) + step;', 'timeline.stop();'].join('\n');
const rectangle = (id, fill, size) => ({ id, kind: 'rectangle', x: 0, y: 0, width: size, height: size, rotation: 0, strokeWidth: 0, fill, stroke: '#000000', points: [] });
// A symbol holding the artwork fixture's button "go" (red up, green over, black
// down) at (10, 10) and its blue ball "player" at (60, 10). Its script moves
// the ball down when the button is released over it, hides ball and button
// once it is sent {"hide": true}, and with scripted sound on plays the
// project's sound "tone".
const fixture = JSON.parse(readFileSync(new URL('../../frontend/scripting/fixtures/artworkDocument.json', import.meta.url), 'utf8'));
const BOARD = [
  'timeline.stop();',
  'if (input.type === "pointerup" && input.buttonActivation !== null) stage!.setTransform("player", { x: 60, y: 40, rotation: 0 });',
  'if (input.hide === true) state.hide = true;',
  'if (state.hide === true) {',
  '  stage!.setVisible("player", false);',
  '  stage!.setVisible("go", false);',
  '}',
  'const voice = stage?.sound;',
  'if (voice && voice.positionSamples() === undefined) voice.play("tone");',
].join('\n');
export const board = { id: 'board', name: 'Board', width: 100, height: 60, shapes: fixture.layers[0].keys[0].shapes, timeline: { duration: 2, keys: [], frameScripts: [{ frame: 0, source: BOARD }] } };
export const project = {
  schemaVersion: 59, id: 'symbol-script-preview-test', name: 'Symbol script preview test', width: 320, height: 240, fps: 24, background: '#ffffff', duration: 10,
  layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [{ ...rectangle('placed', '#000000', 40), kind: 'symbol', symbolId: 'counter' }] }] }],
  assets: [{ id: 'tone', path: 'assets/audio/tone.wav', audio: { name: 'Tone', format: 'pcm16-wav', sampleRate: 48_000, channels: 1, frames: 48_000 } }],
  libraryLinks: [{ kind: 'audio', id: 'tone', name: 'tone' }],
  symbols: [
    {
      id: 'counter', name: 'Counter', width: 40, height: 40, shapes: [rectangle('counter-art', '#2a6fdb', 40)],
      timeline: { duration: 4, keys: [], frameScripts: [{ frame: 0, source: FIRST }, { frame: 2, source: THIRD }] },
    },
    ...fixture.symbols,
    board,
  ],
};
