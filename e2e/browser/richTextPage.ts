// Bundled into one script for the rich text painter's browser tests: the
// painter on a canvas of the page, with a face loaded from the test's fonts.
import { richPaint } from '../../frontend/text/richPaint';

export async function loadFont(base64: string): Promise<void> {
  const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
  document.fonts.add(await new FontFace('Painter Test Sans', bytes, { weight: 'bold' }).load());
}

// The painter asks the page for caret positions only for a canvas in the document.
const canvas = document.createElement('canvas');
canvas.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;visibility:hidden';
document.body.append(canvas);
const context = canvas.getContext('2d')!;
const detached = document.createElement('canvas').getContext('2d')!;

/** Lays out one line in the test face and answers its spans' x, width, text and caret map. */
export function layout(content: string, runs: { start: number; end: number; style: Record<string, unknown> }[], direction: 'ltr' | 'rtl', caretMetrics = false, inDocument = true) {
  const answer = richPaint(inDocument ? context : detached, { content, runs, font: 'Painter Test Sans', size: 32, bold: true, italic: false, width: 400, align: 'left', direction, caretMetrics, measureOnly: true });
  return answer.lines[0].spans.map((span) => ({ text: span.text, x: span.x, width: span.metrics.width, carets: span.shaped?.carets, shapedWidth: span.shaped?.metrics.width }));
}

/** How many measuring elements the page added to the body while `words` were laid out as two-colour Arabic words. */
export function measuringElements(words: string[]): number {
  let added = 0;
  const observer = new MutationObserver((records) => {
    for (const record of records) added += record.addedNodes.length;
  });
  observer.observe(document.body, { childList: true });
  for (const word of words) layout(word, [{ start: 0, end: 2, style: { color: '#ff0000' } }], 'rtl');
  observer.takeRecords().forEach((record) => (added += record.addedNodes.length));
  observer.disconnect();
  return added;
}

let faces = 0;
/** Adds a face to the page's font set, which changes what the painter's stored caret answers were made for. */
export function addFace(): void {
  faces += 1;
  document.fonts.add(new FontFace(`Another Face ${faces}`, 'local(none)'));
}
