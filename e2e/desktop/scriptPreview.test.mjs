// Script previews run only in the browser build: in the desktop program
// Control > "Preview saved scripts…" answers with the sentence that says so
// and opens nothing.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chooseMenu, launchEditor, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('script preview in the desktop program', { skip }, () => {
  let program;
  before(async () => {
    program = await launchEditor();
  });
  after(async () => {
    await program?.close();
  });

  it('refuses to open the preview panel', async () => {
    const { session } = program;
    assert.equal(await chooseMenu(session, 'Control', 'Preview saved scripts…'), false);
    const notice = () => session.execute(`return document.querySelector('.notice span')?.textContent ?? null`);
    await session.until(async () => (await notice()) !== null, 'the refusal', 30_000);
    assert.equal(await notice(), 'Script preview is available only in the browser.');
    assert.equal(await session.execute(`return document.querySelector('.script-preview') === null`), true);
  });
});
