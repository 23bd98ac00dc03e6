// A timeline layer row dragged from the keyboard through the real window:
// Alt+Up moves the drop marker and Enter drops the row as one "Reorder
// layers" step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchEditor, pressChord, pressKeys, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

describe('layer rows on the desktop', { skip }, () => {
  let program;
  let session;
  before(async () => {
    program = await launchEditor();
    session = program.session;
  });
  after(async () => {
    await program?.close();
  });

  const rowNames = () => session.execute(`return [...document.querySelectorAll('.timeline-layers .timeline-layer-row .timeline-layer-name')].map((name) => name.textContent);`);
  const keys = (values) => pressKeys(session, values);
  const altUp = () => pressChord(session, '\uE00A', '\uE013');

  it('moves the bottom layer row above the top one with Alt+Up and Enter', async () => {
    for (const count of [2, 3]) {
      await session.execute(`document.querySelector('.timeline-footer button[aria-label="Add layer"]').click();`);
      await session.until(async () => (await rowNames()).length === count, `${count} layer rows`);
    }
    assert.deepEqual(await rowNames(), ['Layer 3', 'Layer 2', 'Layer 1']);
    await session.execute(`document.querySelector('.timeline-layers [aria-label="Layer row Layer 1"] .timeline-layer-name').focus();`);
    for (let step = 0; step < 3; step += 1) await altUp();
    await session.until(async () => (await session.execute(`return document.querySelector('.timeline-drag-status').textContent;`)) === 'Above Layer 3', 'the marker above Layer 3');
    await keys(['\uE007']);
    await session.until(async () => (await rowNames())[0] === 'Layer 1', 'Layer 1 on top');
    assert.deepEqual(await rowNames(), ['Layer 1', 'Layer 3', 'Layer 2']);
    assert.equal(await session.execute(`return document.querySelector('.status-text').textContent;`), 'Reorder layers');
  });
});
