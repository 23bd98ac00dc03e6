// Layout of 10,000 characters of mixed-direction styled text: Latin, Hebrew
// and Arabic words with digits, 200 styled runs (colours, sizes, bold),
// wrapped at 600 px and laid out by the rich text painter on a canvas without
// drawing. The face comes from the test fonts so every machine measures the
// same glyphs.
import type { TextRun } from '../../frontend/document/records';
import { richRuntime } from '../../frontend/document/richRuntime';
import { richResolve } from '../../frontend/text/bidiLineResolver';
import { richPaint } from '../../frontend/text/richPaint';

const words = ['motion', 'stage', 'שלום', 'עולם', 'سلام', 'عالم', '2026', 'layer', 'Tavrin', 'كتاب', 'ספר', 'frame'];

export function mixedText(length = 10_000): { content: string; runs: TextRun[] } {
  let content = '';
  for (let i = 0; content.length < length; i += 1) content += `${words[(i * 7) % words.length]} `;
  content = content.slice(0, length);
  const runs: TextRun[] = [];
  const styles = [{ color: '#c0392b' }, { size: 20 }, { bold: false }, { color: '#2980b9', size: 14 }];
  for (let i = 0; i < 200; i += 1) {
    const start = i * 50;
    // Runs start and end on word boundaries, so never inside a grapheme.
    const from = content.indexOf(' ', start) + 1;
    const to = content.indexOf(' ', from + 10);
    if (from <= 0 || to < 0 || to > (i + 1) * 50) continue;
    runs.push({ start: from, end: to, style: styles[i % styles.length] });
  }
  return { content, runs };
}

export async function loadFont(base64: string): Promise<void> {
  const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
  document.fonts.add(await new FontFace('Bench Sans', bytes).load());
}

interface Figures {
  characters: number;
  runs: number;
  lines: number;
  fastest: number;
  median: number;
  low: number;
  high: number;
}

function timed(rounds: number, layout: () => number): Omit<Figures, 'characters' | 'runs'> {
  let lines = 0;
  for (let i = 0; i < 2; i += 1) lines = layout();
  const times: number[] = [];
  for (let i = 0; i < rounds; i += 1) {
    const started = performance.now();
    layout();
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  const at = (share: number) => times[Math.min(times.length - 1, Math.floor(share * times.length))];
  return { lines, fastest: times[0], median: at(0.5), low: at(0.25), high: at(0.75) };
}

/**
 * Median and quartiles in ms of `rounds` layouts after two warm-up rounds:
 * `painter`, the rich text painter measuring on a canvas outside the document
 * (joined pieces placed by measured widths, without asking the page for caret
 * positions); `layout`, line breaking, bidi
 * resolution and positioning alone, with widths of 8 px per code unit.
 */
export function measureLayout(rounds = 31): { painter: Figures; layout: Figures } {
  const { content, runs } = mixedText();
  const context = document.createElement('canvas').getContext('2d')!;
  const parameters = { content, runs, font: 'Bench Sans', size: 16, bold: true, italic: false, width: 600, wrapWidth: 600, align: 'left' as const, measureOnly: true };
  const painter = timed(rounds, () => richPaint(context, parameters).lines.length);
  const width = (text: string) => text.length * 8;
  const layout = timed(rounds, () => {
    const resolver = richResolve(content, 'ltr');
    const join = () => true;
    const lines = richRuntime.layoutStyledText(content, runs, 600, width, resolver, join);
    const settings = { width: 600, align: 'left' as const, lineHeight: 1.2, emptyAscent: 12, emptyDescent: 4 };
    return richRuntime.positionStyledLines(lines, settings, (text) => ({ width: width(text), ascent: 12, descent: 4 }), resolver, join).length;
  });
  const sizes = { characters: content.length, runs: runs.length };
  return { painter: { ...sizes, ...painter }, layout: { ...sizes, ...layout } };
}
