// The startup card's sheet is written for a page of its own; inside the
// startup screen's shadow root its document-root and body rules apply to the
// host instead, and the photo comes from the bundled asset.

const rootSelector = /(^|[\s>+~(])(?::root|html|body)(?![\w-])/g;
const photoReference = /url\(\s*(["']?)startup-photo\.jpg\1\s*\)/g;

function rewriteSelectorList(prelude: string): string {
  return prelude.replace(rootSelector, '$1:host');
}

/** The card sheet with root selectors on the host and the photo at photoAddress. */
export function rewriteStartupStyleSheet(css: string, photoAddress: string): string {
  const rewritten = css
    .replace(/([^{};]*)\{/g, (whole, prelude: string) =>
      prelude.trimStart().startsWith('@') ? whole : `${rewriteSelectorList(prelude)}{`)
    .replace(photoReference, () => `url(${JSON.stringify(photoAddress)})`);
  return rewritten;
}
