// The motion engine's numbers (easing, keyed channels, arc length and the
// deterministic math under them) must come out bit for bit the same in
// headless Chromium (V8) and in the desktop web view (JavaScriptCore).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { bundleScript } from '../browser/stageBundle.mjs';
import { inChromium, inJavaScriptCore, javaScriptCoreMissing } from './engines.mjs';
import { launchProgram, skipReason } from './harness.mjs';

const EXPRESSION = '__tavrinMotionProbe.runMotionProbe()';

function firstDifference(a, b) {
  const index = a.findIndex((row, i) => JSON.stringify(row) !== JSON.stringify(b[i]));
  return index < 0 ? 'none' : `${JSON.stringify(a[index])} vs ${JSON.stringify(b[index])}`;
}

describe('motion numbers across engines', () => {
  let script;
  let chromiumResult;
  before(async () => {
    script = await bundleScript(new URL('../../frontend/motion/crossEngineProbe.ts', import.meta.url), '__tavrinMotionProbe');
    chromiumResult = await inChromium(script, EXPRESSION);
  });

  it('headless Chromium gives the bits that Node gives', () => {
    const nodeResult = new Function(`${script}\nreturn ${EXPRESSION};`)();
    assert.ok(chromiumResult.length > 30);
    assert.deepEqual(chromiumResult, nodeResult, firstDifference(chromiumResult, nodeResult));
  });

  const jscSkip = javaScriptCoreMissing();
  it('the web view\'s JavaScriptCore library gives the bits that Chromium gives', { skip: jscSkip }, () => {
    const jscResult = inJavaScriptCore(script, EXPRESSION);
    assert.deepEqual(jscResult, chromiumResult, firstDifference(jscResult, chromiumResult));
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

    it('JavaScriptCore gives the bits that Chromium gives', async () => {
      const { session } = program;
      await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
      const webViewResult = await session.execute(`${script}\nreturn ${EXPRESSION};`);
      assert.deepEqual(webViewResult, chromiumResult, firstDifference(webViewResult, chromiumResult));
    });
  });
});
