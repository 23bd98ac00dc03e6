// Styled runs as stored in a text shape: the stored form admits only the eight
// style keys, and the run list must be one the rich text module accepts.
import type { TextRun } from './records';
import { richRuntime } from './richRuntime';

export const FONT_NAME_PATTERN = /^[A-Za-z0-9 ,_-]{1,100}$/;
/** The letter and word spacing a text's own settings hold, in pixels. */
export const TEXT_SPACING_RANGE = { min: -20, max: 200 } as const;
/** The letter spacing a styled range holds, in pixels. */
export const RUN_LETTER_SPACING_RANGE = { min: -100, max: 100 } as const;
const styleKeys = new Set(['bold', 'italic', 'font', 'size', 'color', 'letterSpacing', 'wordSpacing', 'kerning']);

/** The canonical run list of stored runs; a style holding any other key is refused. */
export function canonicalTextRuns(content: string, runs: readonly TextRun[]): TextRun[] {
  for (const run of runs) {
    const style: unknown = typeof run === 'object' && run !== null ? run.style : undefined;
    if (typeof style === 'object' && style !== null && Object.keys(style).some((key) => !styleKeys.has(key))) {
      throw new Error('Invalid text run style.');
    }
  }
  return richRuntime.canonicalTextRuns(content, runs);
}
