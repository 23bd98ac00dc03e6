// The program started on screens smaller than its main window's configured
// 1440 × 960 (a 1280 × 1024 display, a 1366 × 768 laptop), each on an Xvfb
// of that size without a window manager: the window's frame lies inside the
// screen, and the real pointer reaches the window's last button on the right
// and closes the program with it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, it } from 'node:test';
import { startXvfb } from './display.mjs';
import { hasCommand, launchEditor, saveArtifact, skipReason, windowGone } from './harness.mjs';
import { pageBox, realInput, xInputMissing } from './xInput.mjs';

const skip = skipReason() || xInputMissing();
if (skip) console.log(`# ${skip}`);

const x11 = (command, ...args) => execFileSync(command, args, { encoding: 'utf8', timeout: 10_000, env: { ...process.env, LC_ALL: 'C.UTF-8' } });

/** The screen box of the program's main window (its title "Tavrin Animator"), or null while it does not show. */
function mainWindowFrame() {
  const frames = [...x11('xwininfo', '-root', '-children').matchAll(/^\s+(0x[0-9a-f]+) "Tavrin Animator": /gm)]
    .map(([, id]) => x11('xwininfo', '-id', id))
    .filter((info) => /Map State: IsViewable/.test(info))
    .map((info) => {
      const [left, top, width, height] = ['Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height'].map((name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]));
      return { left, top, width, height };
    });
  return frames.length === 1 ? frames[0] : null;
}

describe('the main window on a small screen', { skip }, () => {
  for (const [width, height] of [[1280, 1024], [1366, 768]]) {
    it(`fits a ${width} × ${height} screen, and its close button is in reach of the pointer`, async () => {
      const server = await startXvfb(`${width}x${height}x24`);
      const ownDisplay = process.env.DISPLAY;
      process.env.DISPLAY = `:${server.display}`;
      let program;
      try {
        program = await launchEditor();
        const { session } = program;
        const frame = await session.until(mainWindowFrame, 'the main window on the screen');
        assert.ok(
          frame.left >= 0 && frame.top >= 0 && frame.left + frame.width <= width && frame.top + frame.height <= height,
          `window frame ${JSON.stringify(frame)} on a ${width} × ${height} screen`,
        );
        const page = await session.execute('return { width: innerWidth, height: innerHeight };');
        assert.deepEqual(page, { width: frame.width, height: frame.height });
        // The whole screen as X shows it, for whoever reads the run.
        if (hasCommand('import')) saveArtifact(`small-screen-${width}x${height}.png`, execFileSync('import', ['-window', 'root', 'png:-'], { timeout: 20_000 }));

        const input = await realInput(session);
        const close = await pageBox(session, '#app .window-controls .close-window');
        await input.move(close.centre);
        const under = await session.execute(
          'const at = window.__xInputPointer; return at && document.elementFromPoint(at.x, at.y)?.closest("button")?.getAttribute("aria-label");',
        );
        assert.equal(under, 'Close window');
        await input.click(close.centre);
        await windowGone(session);
        const ended = program;
        program = undefined;
        assert.equal(await ended.close(), 0);
      } finally {
        await program?.close();
        process.env.DISPLAY = ownDisplay;
        server.stop();
      }
    });
  }
});
