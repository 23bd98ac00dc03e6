// Presentation plans, button lifetimes and resolved presentations of fixed
// documents must be the same text in headless Chromium (V8) and in the
// desktop web view (JavaScriptCore).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { bundleScript } from '../browser/stageBundle.mjs';
import { inChromium, inJavaScriptCore, javaScriptCoreMissing } from './engines.mjs';
import { launchProgram, skipReason } from './harness.mjs';

const EXPRESSION = '__tavrinPresentationProbe.runPresentationProbe()';

function firstDifference(a, b) {
  const index = a.findIndex((row, i) => JSON.stringify(row) !== JSON.stringify(b[i]));
  return index < 0 ? 'none' : `${a[index][0]} differs`;
}

describe('presentation plans across engines', () => {
  let script;
  let chromiumResult;
  before(async () => {
    script = await bundleScript(new URL('../../frontend/presentation/crossEngineProbe.ts', import.meta.url), '__tavrinPresentationProbe');
    chromiumResult = await inChromium(script, EXPRESSION);
  });

  it('headless Chromium gives the text that Node gives', () => {
    const nodeResult = new Function(`${script}\nreturn ${EXPRESSION};`)();
    assert.ok(chromiumResult.length > 50);
    assert.deepEqual(chromiumResult, nodeResult, firstDifference(chromiumResult, nodeResult));
  });

  const jscSkip = javaScriptCoreMissing();
  it("the web view's JavaScriptCore library gives the text that Chromium gives", { skip: jscSkip }, () => {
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

    it('JavaScriptCore gives the text that Chromium gives', async () => {
      const { session } = program;
      await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
      const webViewResult = await session.execute(`${script}\nreturn ${EXPRESSION};`);
      assert.deepEqual(webViewResult, chromiumResult, firstDifference(webViewResult, chromiumResult));
    });
  });
});
