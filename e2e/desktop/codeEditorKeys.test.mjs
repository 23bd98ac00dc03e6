// The frame script editor under real X keys and pointer (xdotool): the
// completion list opens after a dot, after a typed prefix and on Ctrl+Space,
// the editor keeps every key while it has the focus (letters after
// Ctrl+Space, Ctrl+A then Backspace), and the keys typed after "Check
// TypeScript" still go to the code, not to the tools.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chooseMenu } from './harness.mjs';
import { realInputEditor, realInputSkip } from './stagePage.mjs';

const skip = realInputSkip();

describe('the code editor under real keys', { skip }, () => {
  const held = realInputEditor('tavrin-code-keys-');
  const read = (script, args = []) => held.session.execute(script, args);
  const code = () => read(`return [...document.querySelectorAll('.script-panel .cm-line')].map((line) => line.textContent).join('\\n')`);
  const options = () => read(`return [...document.querySelectorAll('.cm-tooltip-autocomplete li')].map((item) => item.textContent)`);
  const toolLabel = () => read(`return document.querySelector('.statusbar').lastElementChild.textContent`);
  const waitCode = (text, what) => held.session.until(async () => (await code()) === text, what ?? `the code "${text}"`, 30_000);
  const waitOptions = (test, what) => held.session.until(async () => test(await options()), what, 60_000);
  const clickCode = async () => held.input.click(held.page.middle(await held.page.rect('.script-panel .cm-content')));

  it('completes after a dot, a prefix and Ctrl+Space, and keeps its keys', async () => {
    const { session, input } = held;
    assert.equal(await chooseMenu(session, 'Control', 'Edit current frame source…'), false);
    await session.until(
      async () => (await read(`return document.querySelector('[aria-label="Code editor status"]')?.textContent ?? null`)) === 'Code editor ready. Source was not executed.',
      'the language worker',
      90_000,
    );
    const selection = await toolLabel();
    await clickCode();
    await input.type('timeline.');
    await waitOptions((shown) => shown.includes('gotoAndPlay') && shown.includes('stop'), 'completions after the dot');
    await input.type('s');
    await waitOptions((shown) => shown[0] === 'stop', 'completions for the prefix, the match first');
    await input.key('Escape');
    await session.until(async () => (await options()).length === 0, 'the list closed');

    await input.key('ctrl+space');
    await waitOptions((shown) => shown.includes('stop'), 'completions on Ctrl+Space');
    await input.key('Escape');
    await input.type('topp();');
    await waitCode('timeline.stopp();', 'the letters typed after Ctrl+Space in the code');
    assert.equal(await toolLabel(), selection);

    await input.key('ctrl+a', 'BackSpace');
    await waitCode('', 'the whole text removed');
    assert.equal(await toolLabel(), selection);
  });

  it('keeps the typed keys in the code after "Check TypeScript"', async () => {
    const { session, input } = held;
    const selection = await toolLabel();
    await clickCode();
    await input.type('timeline.stop();');
    await waitCode('timeline.stop();');
    await input.click(await held.page.itemPoint('.script-panel .frame-source-actions button', 'Check TypeScript'));
    await session.until(
      async () => (await read(`return document.querySelector('.script-panel .frame-check-result')?.textContent ?? ''`)) === 'No type errors. Source was not executed.',
      'the check',
      90_000,
    );
    await input.key('End');
    await input.type('e');
    await waitCode('timeline.stop();e', 'the letter in the code');
    assert.equal(await toolLabel(), selection);
  });
});
