// Test Movie's retained Canvas 2D stage in the desktop web view: the frames
// it keeps from earlier frames and repaints only where they changed equal a
// fresh paint of the same frame byte for byte, as in Chromium (see
// e2e/browser/retainedFrame.test.mjs, whose page this test runs in the
// program's main window): two loops of a document with nested movie clips, a
// graphic symbol on its own clock, a button, clips drawn as one raster, a
// live span and a shape tween; the same with a layer mask, blend modes and
// filters; a stage that goes on from the frame its destroyed predecessor
// kept (Test Movie opened again); and three loops of a document with buttons
// under the pointer.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { bundleScript } from '../browser/stageBundle.mjs';
import { launchProgram, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('retained Test Movie frames in the desktop web view', { skip }, () => {
  let program;
  before(async () => {
    program = await launchProgram();
    const { session } = program;
    await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
    await session.call('POST', '/timeouts', { script: 600_000 });
    const script = await bundleScript(new URL('../browser/retainedFramePage.ts', import.meta.url), '__tavrinRetained');
    // The page's policy refuses eval: the bundle runs as the body of the
    // WebDriver script and hands its module to the window.
    await session.execute(`${script}\nwindow.__tavrinRetained = __tavrinRetained;\nreturn true;`);
  });
  after(async () => {
    await program?.close();
  });

  it('repaints only what changed, and every frame equals a fresh paint', async () => {
    const { mismatched, frames, ways } = await program.session.execute('return window.__tavrinRetained.compareRetained(false);');
    assert.equal(frames, 48);
    assert.deepEqual(mismatched, []);
    assert.ok(ways.tiles > 0 && ways.prefix > 0, JSON.stringify(ways));
  });

  it('paints frames with a layer mask, blend modes and filters whole, equal to a fresh paint', async () => {
    const { mismatched, ways } = await program.session.execute('return window.__tavrinRetained.compareRetained(true);');
    assert.deepEqual(mismatched, []);
    assert.deepEqual(Object.keys(ways), ['whole']);
  });

  it('goes on from the frame the last stage kept when Test Movie opens again, every frame equal to a fresh paint', async () => {
    const { mismatched, ways, otherSize } = await program.session.execute('return window.__tavrinRetained.compareResumed();');
    assert.deepEqual(mismatched, []);
    assert.equal(ways.length, 21);
    assert.ok(!ways.includes('whole'), ways.join());
    assert.equal(otherSize, 'whole');
  });

  it('draws frames kept from earlier frames equal to the same frames resolved and painted afresh, with the pointer over buttons', async () => {
    const { mismatched, frames } = await program.session.execute('return window.__tavrinRetained.compareKeptWithFresh();');
    assert.equal(frames, 120);
    assert.deepEqual(mismatched, []);
  });
});
