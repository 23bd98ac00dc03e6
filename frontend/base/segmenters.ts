// The text segmenters of the modules that break text, one of each kind for
// the page: making one loads the engine's break rules (for words, its
// dictionaries), so each is made on first use, not when a module loads, and
// kept.
let grapheme: Intl.Segmenter | null = null;
let word: Intl.Segmenter | null = null;

export const graphemeSegmenter = (): Intl.Segmenter => (grapheme ??= new Intl.Segmenter(undefined, { granularity: 'grapheme' }));

export const wordSegmenter = (): Intl.Segmenter => (word ??= new Intl.Segmenter(undefined, { granularity: 'word' }));
