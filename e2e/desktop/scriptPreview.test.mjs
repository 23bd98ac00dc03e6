// Script previews run only in the browser build: in the desktop program
// Control > "Preview saved scripts…" is disabled, its tooltip says why before
// it is chosen, and it opens nothing and raises no error banner.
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

  it('shows the preview item disabled, saying why in its tooltip', async () => {
    const { session } = program;
    assert.equal(await chooseMenu(session, 'Control', 'Preview saved scripts…'), true);
    const title = () =>
      session.execute(`const button = document.querySelector('button[data-application-menu="Control"]');
        if (button.getAttribute('aria-expanded') !== 'true') button.click();
        const item = [...document.querySelectorAll('#application-menu-Control .menu-item')].find((each) => each.querySelector('.menu-label').textContent === 'Preview saved scripts…');
        return item ? item.title : null;`);
    assert.equal(await session.until(title, 'the item\'s tooltip'), 'Script preview is available only in the browser.');
    assert.equal(await session.execute(`return document.querySelector('.notice') === null && document.querySelector('.script-preview') === null`), true);
  });
});
