// Eraser passes (two circles and an ink stroke in modes "all" and "strokes", 40
// fills along a serpentine trail) must come out as the same JSON text in
// Node, headless Chromium and the desktop web view.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { bundleScript } from '../browser/stageBundle.mjs';
import { inChromium } from './engines.mjs';
import { launchProgram, skipReason } from './harness.mjs';

const EXPRESSION = '__tavrinEraserProbe.runEraserProbe()';

function sameText(actual, expected) {
  assert.equal(actual.length, expected.length);
  expected.forEach(([name, text], index) => {
    assert.equal(actual[index][0], name);
    assert.ok(actual[index][1] === text, `${name}: the eraser answer text differs`);
  });
}

describe('eraser passes across engines', () => {
  let script;
  let chromiumResult;
  let nodeResult;
  before(async () => {
    script = await bundleScript(new URL('../../frontend/geometry/eraserProbe.ts', import.meta.url), '__tavrinEraserProbe');
    chromiumResult = await inChromium(script, EXPRESSION);
    nodeResult = new Function(`${script}\nreturn ${EXPRESSION};`)();
  });

  it('headless Chromium writes the text that Node writes, and every case erases', () => {
    assert.ok(nodeResult.length === 3 && nodeResult.every(([, text]) => text.length > 100));
    sameText(chromiumResult, nodeResult);
  });

  const skip = skipReason();
  if (skip) console.log(`# ${skip}`);
  describe('in the desktop web view', { skip }, () => {
    let program;
    before(async () => {
      program = await launchProgram();
    });
    after(async () => {
      await program?.close();
    });

    it('writes the text that Chromium writes', async () => {
      const { session } = program;
      await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
      sameText(await session.execute(`${script}\nreturn ${EXPRESSION};`), chromiumResult);
    });
  });
});
