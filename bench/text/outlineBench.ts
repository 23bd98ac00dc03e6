// Text to outlines of 1,000 glyphs: a 20-line text of basic Latin letters
// and digits in an embedded Liberation Sans face, outlined and proven as the
// "Convert text to outlines" command does.
import { encodeEmbeddedFont } from '../../frontend/document/embeddedFont';
import type { FontAssetInfo, Shape } from '../../frontend/document/records';
import { outlineTextShape } from '../../frontend/text/textOutlines';

const FAMILY = 'Tavrin Font Bench';
let info: FontAssetInfo;

export async function loadFace(base64: string): Promise<void> {
  const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
  document.fonts.add(await new FontFace(FAMILY, bytes).load());
  info = { family: FAMILY, name: 'bench.ttf', bytes: bytes.length, dataUrl: encodeEmbeddedFont(bytes) };
}

export function benchText(glyphs: number, perLine: number): Shape {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdeghijkmnopqrstuvwxyz0123456789';
  const lines: string[] = [];
  for (let made = 0; made < glyphs; made += perLine) {
    let line = '';
    for (let i = 0; i < Math.min(perLine, glyphs - made); i += 1) line += alphabet[(made + i * 7) % alphabet.length];
    lines.push(line);
  }
  return {
    id: 'bench', kind: 'text', x: 0, y: 0, width: 2000, height: 1000, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [],
    text: { content: lines.join('\n'), font: FAMILY, size: 24, bold: false, italic: false, align: 'left' },
  };
}

/** Median, quartiles and fastest in ms of `rounds` conversions after one warm-up, or the refusal. */
export function measureOutlines(glyphs = 1_000, perLine = 50, rounds = 7) {
  const context = document.createElement('canvas').getContext('2d')!;
  const shape = benchText(glyphs, perLine);
  let contours = 0;
  try {
    contours = outlineTextShape(context, shape, info).contours!.length;
  } catch (failure) {
    return { glyphs, refused: (failure as Error).message };
  }
  const times: number[] = [];
  for (let i = 0; i < rounds; i += 1) {
    const started = performance.now();
    outlineTextShape(context, shape, info);
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  const at = (share: number) => times[Math.min(times.length - 1, Math.floor(share * times.length))];
  return { glyphs, contours, fastest: times[0], median: at(0.5), low: at(0.25), high: at(0.75) };
}
