// Where one version of a text differs from another, widened to whole
// paragraphs (line feeds end them). Layouts that break each paragraph on its
// own lay out only these paragraphs again after an edit.

/**
 * The paragraphs of `before` holding every code unit in which it differs from
 * `after`: `[from, stop)` of `before` became `[from, stop + after.length -
 * before.length)` of `after`, and both texts are the same before and after
 * those ranges. `stop` is the offset of the line feed ending the last of
 * them, or the end of the text.
 */
export function changedParagraphs(before: string, after: string): { from: number; stop: number } {
  const shorter = Math.min(before.length, after.length);
  // The common start and end are found by halving, each step comparing one stretch of both texts natively.
  let prefix = 0;
  for (let high = shorter; prefix < high; ) {
    const middle = (prefix + high + 1) >> 1;
    if (before.slice(prefix, middle) === after.slice(prefix, middle)) prefix = middle;
    else high = middle - 1;
  }
  let suffix = 0;
  for (let high = shorter - prefix; suffix < high; ) {
    const middle = (suffix + high + 1) >> 1;
    if (before.slice(before.length - middle, before.length - suffix) === after.slice(after.length - middle, after.length - suffix)) suffix = middle;
    else high = middle - 1;
  }
  const from = prefix === 0 ? 0 : before.lastIndexOf('\n', prefix - 1) + 1;
  const stop = before.indexOf('\n', before.length - suffix);
  return { from, stop: stop < 0 ? before.length : stop };
}

/**
 * What a paragraph-by-paragraph layout of `before` can keep for `after`:
 * `[from, stop)` of `after` is to be laid out again; the laid-out lines
 * `[0, kept)` come before it and stay as they are, and the lines from `after`
 * on follow it, shifted by the change in length. `lineStart(i)` is the offset
 * in `before` of the paragraph (or line) that line `i` belongs to.
 */
export function reusableLines(before: string, after: string, lineCount: number, lineStart: (index: number) => number): { from: number; stop: number; kept: number; after: number } {
  const changed = changedParagraphs(before, after);
  let kept = 0;
  while (kept < lineCount && lineStart(kept) < changed.from) kept += 1;
  let following = kept;
  while (following < lineCount && lineStart(following) <= changed.stop) following += 1;
  return { from: changed.from, stop: changed.stop + after.length - before.length, kept, after: following };
}
