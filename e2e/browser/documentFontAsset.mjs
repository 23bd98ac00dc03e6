// A font file of e2e/fonts as a document's own font asset, under a project
// family no machine has installed: a text naming that family draws with the
// same face on every machine, where a generic family ("sans-serif") draws
// with whatever face the machine resolves it to.
import { readFileSync } from 'node:fs';

export const TEST_FONT_FAMILY = 'Tavrin Font Test Serif';
const FILE = 'DejaVuSerif-Bold.ttf';
const bytes = readFileSync(new URL(`../fonts/${FILE}`, import.meta.url));

/** The font asset `id` of the family TEST_FONT_FAMILY. */
export function testFontAsset(id = 'test-font') {
  return { id, path: `assets/fonts/${id}.json`, font: { family: TEST_FONT_FAMILY, name: FILE, bytes: bytes.length, dataUrl: `data:font/ttf;base64,${bytes.toString('base64')}` } };
}
