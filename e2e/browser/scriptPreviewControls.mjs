// The script preview panel as its browser tests drive it: a control clicked
// and the status line its run ends with.
import assert from 'node:assert/strict';

/** Closes over the open panel (`panel()` answers its current locator). */
export function previewControls(panel) {
  const status = () => panel().locator('.script-preview-status');
  /**
   * Clicks a control and waits for the status the run ends with (a text, or a
   * pattern). A dispatch past the engine's one-second deadline on a loaded
   * machine rolls back with its time-out; the click is then repeated, as a
   * user would, at most twice.
   */
  async function press(name, expected, timeout = 120_000) {
    const matches = (text) => (expected instanceof RegExp ? expected.test(text) : text === expected);
    for (let attempt = 0; ; attempt++) {
      await panel().getByRole('button', { name, exact: true }).click();
      const deadline = Date.now() + timeout;
      let text = await status().textContent();
      while (!matches(text) && !/Frame execution timed out\.$/.test(text) && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 25));
        text = await status().textContent();
      }
      if (attempt < 2 && !matches(text) && /Frame execution timed out\.$/.test(text)) continue;
      assert.ok(matches(text), `status "${text}" after ${name}`);
      return;
    }
  }
  return { status, press };
}
