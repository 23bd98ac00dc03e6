// The script preview panel as its browser tests drive it: a control clicked
// and the status line its run ends with, the fields typed into, and what the
// panel shows of the position, the state and the drawn artwork.
import assert from 'node:assert/strict';

// The one-second deadline ends a run through the page's timer or the engine's interrupt, whichever comes first.
const TIMED_OUT = /(Frame execution timed out|Script engine work limit exceeded)\.$/;

/** Closes over the open panel (`panel()` answers its current locator). */
export function previewControls(panel) {
  const status = () => panel().locator('.script-preview-status');
  /**
   * Does `act` and waits until `reached()` answers true. A dispatch past the
   * engine's one-second deadline on a loaded machine rolls back with its
   * time-out; `act` is then repeated a second later, as a user would, at
   * most four times.
   * Answers the last status text.
   */
  async function retried(act, reached, timeout = 120_000) {
    for (let attempt = 0; ; attempt++) {
      await act();
      const deadline = Date.now() + timeout;
      let text = await status().textContent();
      let done = await reached(text);
      while (!done && !TIMED_OUT.test(text) && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 25));
        text = await status().textContent();
        done = await reached(text);
      }
      if (attempt < 4 && !done && TIMED_OUT.test(text)) {
        await new Promise((resolve) => setTimeout(resolve, 1_000));
        continue;
      }
      return { done, text };
    }
  }
  /**
   * Waits until `reached()` answers true or the run has rolled back with the
   * engine's time-out; answers whether it was reached.
   */
  async function reachedOrTimedOut(reached, timeout = 30_000) {
    const deadline = Date.now() + timeout;
    for (;;) {
      if (await reached()) return true;
      if (TIMED_OUT.test(await status().textContent()) || Date.now() > deadline) return false;
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  }
  /** Clicks a control and waits for the status the run ends with (a text, or a pattern). */
  async function press(name, expected, timeout = 120_000) {
    const matches = (text) => (expected instanceof RegExp ? expected.test(text) : text === expected);
    const { done, text } = await retried(() => panel().getByRole('button', { name, exact: true }).click(), matches, timeout);
    assert.ok(done, `status "${text}" after ${name}`);
  }
  const where = () => panel().locator('.script-preview-where').textContent();
  const stateOf = async () => JSON.parse(await panel().locator('.script-preview-state').textContent());
  /** Replaces the text of a labelled field by typing. */
  async function fill(label, text) {
    const field = panel().getByLabel(label, { exact: true });
    await field.click();
    await field.page().keyboard.press('Control+a');
    await field.page().keyboard.type(text);
  }
  /** The colour [r, g, b] of the preview image at a document point. */
  async function pixel(x, y) {
    const image = panel().getByRole('img', { name: 'Script preview artwork' });
    await image.waitFor();
    return image.evaluate(
      async (element, [px, py]) => {
        await element.decode();
        const canvas = document.createElement('canvas');
        canvas.width = element.naturalWidth;
        canvas.height = element.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(element, 0, 0);
        return [...context.getImageData(px, py, 1, 1).data.slice(0, 3)];
      },
      [x, y],
    );
  }
  return { status, press, retried, reachedOrTimedOut, where, stateOf, fill, pixel };
}
