// Runs the clipboard benchmark in headless Chromium and prints median
// milliseconds of copying and pasting 1,000 selected shapes: the tab's own
// clipboard (Copy; Paste as one undo step) and Tavrin Artwork JSON through
// the system clipboard commands (the platform's clipboard replaced by memory).
//   node bench/selection/clipboard.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./clipboardBench.ts', import.meta.url), '__clipboardBench');
const row = await withChromiumPage((page) => page.evaluate(`${script}\n__clipboardBench.runClipboardBench();`));
console.log(`Headless Chromium: copy and paste of ${row.count.toLocaleString('en-US')} shapes, median of ${row.runs} runs, ms`);
console.log(`  Copy                                  ${row.copy.toFixed(2)}`);
console.log(`  Paste (one undo step)                 ${row.paste.toFixed(2)}`);
console.log(`  Copy editable Tavrin Artwork JSON     ${row.jsonCopy.toFixed(2)}  (${row.jsonCharacters.toLocaleString('en-US')} characters)`);
console.log(`  Paste editable Tavrin Artwork JSON    ${row.jsonPaste.toFixed(2)}`);
console.log(`  Copy across two layers                ${row.crossCopy.toFixed(2)}`);
console.log(`  Paste across two layers (one step)    ${row.crossPaste.toFixed(2)}`);
