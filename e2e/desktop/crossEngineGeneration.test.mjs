// Generated motion keys (straight, eased, turning, affine and paint, polygon
// nodes, nested symbol clocks, channel keys) must come out as the same JSON
// text in Node, headless Chromium and the desktop web view.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { bundleScript } from '../browser/stageBundle.mjs';
import { inChromium, inJavaScriptCore, javaScriptCoreMissing } from './engines.mjs';
import { launchProgram, skipReason } from './harness.mjs';

const EXPRESSION = '__tavrinGenerationProbe.runGenerationProbe()';

function sameText(actual, expected) {
  assert.equal(actual.length, expected.length);
  expected.forEach(([name, text], index) => {
    assert.equal(actual[index][0], name);
    assert.ok(actual[index][1] === text, `${name}: the generated key text differs`);
  });
}

describe('generated motion keys across engines', () => {
  let script;
  let chromiumResult;
  let nodeResult;
  before(async () => {
    script = await bundleScript(new URL('../../frontend/motion/generationProbe.ts', import.meta.url), '__tavrinGenerationProbe');
    chromiumResult = await inChromium(script, EXPRESSION);
    nodeResult = new Function(`${script}\nreturn ${EXPRESSION};`)();
  });

  it('headless Chromium writes the text that Node writes', () => {
    assert.ok(nodeResult.length >= 7 && nodeResult.every(([, text]) => text.length > 1000));
    sameText(chromiumResult, nodeResult);
  });

  const jscSkip = javaScriptCoreMissing();
  it("the web view's JavaScriptCore library writes the text that Chromium writes", { skip: jscSkip }, () => {
    sameText(inJavaScriptCore(script, EXPRESSION), chromiumResult);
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
