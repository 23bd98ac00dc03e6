// One suite for the probes whose answer is a list of [case name, text…] rows
// (JSON texts, or the bits of numbers): headless Chromium must write Node's
// rows, and the web view's JavaScriptCore library (where `withJavaScriptCore`)
// and the desktop web view Chromium's.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { bundleScript } from '../browser/stageBundle.mjs';
import { inChromium, inJavaScriptCore, javaScriptCoreMissing } from './engines.mjs';
import { launchProgram, skipReason } from './harness.mjs';

function sameText(actual, expected, what) {
  assert.equal(actual.length, expected.length);
  expected.forEach(([name, ...texts], index) => {
    assert.equal(actual[index][0], name);
    const [shown, wanted] = [JSON.stringify(actual[index].slice(1)), JSON.stringify(texts)];
    // Short rows (bits of numbers) are named in full; long JSON texts by their case only.
    const detail = shown.length + wanted.length < 2000 ? `: ${shown} vs ${wanted}` : '';
    assert.ok(shown === wanted, `${name}: the ${what} differs${detail}`);
  });
}

/**
 * `probe` is a front-end file defining `global` with `run`; `what` names its
 * answers in failures; `checkNode(result)` asserts what Node's answer must hold.
 */
export function describeProbeAgreement({ title, probe, global, run, what, nodeTitle, checkNode, withJavaScriptCore = false }) {
  const expression = `${global}.${run}()`;
  describe(title, () => {
    const skip = skipReason();
    if (skip) console.log(`# ${skip}`);
    let script;
    let chromiumResult;
    let nodeResult;
    // The program starts while the probe runs in JavaScriptCore.
    let launching;
    before(async () => {
      script = await bundleScript(new URL(`../../frontend/${probe}`, import.meta.url), global);
      chromiumResult = await inChromium(script, expression);
      nodeResult = new Function(`${script}\nreturn ${expression};`)();
      if (!skip) {
        launching = launchProgram();
        launching.catch(() => undefined);
      }
    });
    after(async () => {
      const program = await launching?.catch(() => undefined);
      await program?.close();
    });

    it(nodeTitle, () => {
      checkNode(nodeResult);
      sameText(chromiumResult, nodeResult, what);
    });

    if (withJavaScriptCore) {
      it("the web view's JavaScriptCore library writes the text that Chromium writes", { skip: javaScriptCoreMissing() }, async () => {
        sameText(await inJavaScriptCore(script, expression), chromiumResult, what);
      });
    }

    describe('in the desktop web view', { skip }, () => {
      it('writes the text that Chromium writes', async () => {
        const { session } = await launching;
        await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
        sameText(await session.execute(`${script}\nreturn ${expression};`), chromiumResult, what);
      });
    });
  });
}
