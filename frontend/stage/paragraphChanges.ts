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
