// Typing into a 10,000-character text in the editor, in Chromium: a text made
// by a Text-tool drag (wrapped at 320 pixels) receives the editing bench's text (plain, 278 lines in
// paragraphs of twelve words) in one input, the caret goes to its middle, and
// single characters are typed there one after another. Per key, the work the
// page does for it: the key's own task (input, formatting, box fitting, the
// editor's and panels' updates) plus the next frame (the stage and the
// editor overlay painted), without the idle wait for that frame. Median and
// range in ms over 15 keys after 3 warm-up keys; with --trace, the page's
// timeline events of 15 more keys summed by name (script, style, layout,
// paint) and the main thread's CPU time by kind of task; with --profile, a CPU profile of 15 more keys summed by function. Needs the built front end
// (npm run build in frontend/).
//   node bench/text/typing.mjs [--trace] [--profile]
import { writeFileSync } from 'node:fs';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { startBrowser } from '../../e2e/browser/harness.mjs';
import { cpuProfile, printTop } from './cpuProfile.mjs';

/** Total duration in ms of each complete trace event the page's timeline records while `work()` runs, largest first. */
async function traceTotals(page, work) {
  const session = await page.context().newCDPSession(page);
  const events = [];
  session.on('Tracing.dataCollected', (chunk) => events.push(...chunk.value));
  const complete = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Tracing.start', { categories: 'devtools.timeline,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
  try {
    await work();
  } finally {
    await session.send('Tracing.end');
    await complete;
    await session.detach();
  }
  const totals = new Map();
  for (const event of events) if (event.ph === 'X' && event.dur) totals.set(event.name, (totals.get(event.name) ?? 0) + event.dur / 1000);
  // The page's main thread's own CPU time in its tasks, which a busy machine does not stretch as it stretches wall time.
  const main = new Set(events.filter((event) => event.ph === 'M' && event.name === 'thread_name' && event.args?.name === 'CrRendererMain').map((event) => `${event.pid}:${event.tid}`));
  let cpu = 0;
  for (const event of events) if (event.ph === 'X' && event.name === 'RunTask' && event.tdur && main.has(`${event.pid}:${event.tid}`)) cpu += event.tdur / 1000;
  return { cpu, tasks: mainTaskKinds(events.filter((event) => event.ph === 'X' && main.has(`${event.pid}:${event.tid}`))), totals: [...totals].sort((a, b) => b[1] - a[1]) };
}

/**
 * The CPU time of the main thread's tasks by kind: the key's own task (it
 * dispatches the key or input event), frames (animation frame callbacks,
 * style, layout, paint), other tasks with timeline events, and tasks without
 * any (the browser's own work and the driver's messages).
 */
function mainTaskKinds(mainEvents) {
  mainEvents.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const kinds = { key: 0, frame: 0, other: 0, unmarked: 0 };
  for (let i = 0; i < mainEvents.length; i += 1) {
    const task = mainEvents[i];
    if (task.name !== 'RunTask' || !task.tdur) continue;
    const inside = [];
    for (let j = i + 1; j < mainEvents.length && mainEvents[j].ts < task.ts + task.dur; j += 1) inside.push(mainEvents[j]);
    const key = inside.some((event) => event.name === 'EventDispatch' && ['keydown', 'keypress', 'input'].includes(event.args?.data?.type));
    const frame = inside.some((event) => ['FireAnimationFrame', 'UpdateLayoutTree', 'Layout', 'PrePaint', 'Paint', 'Layerize'].includes(event.name));
    kinds[key ? 'key' : frame ? 'frame' : inside.length > 0 ? 'other' : 'unmarked'] += task.tdur / 1000;
  }
  return kinds;
}

const benchScript = await bundleScript(new URL('./editingBench.ts', import.meta.url), '__editingBench');
const browser = await startBrowser();
try {
  const page = await browser.openEditor();
  await page.evaluate(`${benchScript}\nwindow.__editingBench = __editingBench;`);
  const content = await page.evaluate(() => window.__editingBench.benchText(false).text.content);
  // A Text-tool drag makes a text wrapped at the drag's width.
  await page.locator('button[data-drawing-tool="text"]').click();
  const box = await page.locator('#drawing-stage').boundingBox();
  await page.mouse.move(box.x + 100, box.y + 100);
  await page.mouse.down();
  await page.mouse.move(box.x + 250, box.y + 110, { steps: 4 });
  await page.mouse.move(box.x + 420, box.y + 120, { steps: 4 });
  await page.mouse.up();
  const area = page.getByLabel('Edit text on canvas');
  await page.getByRole('region', { name: 'On-canvas text editing' }).waitFor();
  await page.keyboard.insertText(content.slice(0, content.length - 40));
  // The caret goes to the middle of the text, as a click there would put it.
  await area.evaluate((element) => {
    const middle = Math.floor(element.value.length / 2);
    element.setSelectionRange(middle, middle);
    element.dispatchEvent(new Event('select'));
  });
  await page.evaluate(() => {
    window.__keys = [];
    document.addEventListener(
      'keydown',
      () => {
        const pressed = performance.now();
        let handled = 0;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          handled = performance.now();
        };
        channel.port2.postMessage(0);
        requestAnimationFrame(() => {
          const frame = performance.now();
          const after = new MessageChannel();
          after.port1.onmessage = () => {
            window.__keys.push({ own: handled - pressed, frame: performance.now() - frame });
            window.__counted?.();
          };
          after.port2.postMessage(0);
        });
      },
      true,
    );
  });
  // One call into the page per key, answered once the key's frame is counted: polling for it
  // would add the driver's own evaluations to the page's main thread between keys.
  const typeKeys = async (count) => {
    let before = await page.evaluate(() => window.__keys.length);
    for (let i = 0; i < count; i += 1, before += 1) {
      await page.keyboard.press('KeyX');
      await page.evaluate(
        (length) =>
          new Promise((resolve) => {
            if (window.__keys.length > length) return resolve();
            window.__counted = () => {
              if (window.__keys.length <= length) return;
              window.__counted = undefined;
              resolve();
            };
          }),
        before,
      );
    }
  };
  await typeKeys(3);
  await page.evaluate(() => (window.__keys = []));
  await typeKeys(15);
  const keys = await page.evaluate(() => window.__keys);
  const length = await area.evaluate((element) => element.value.length);
  const figures = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms (range ${sorted[0].toFixed(1)}–${sorted[sorted.length - 1].toFixed(1)} ms)`;
  };
  console.log(`Chromium editor, one typed character into a ${length}-character text:`);
  console.log(`  work per key: ${figures(keys.map((key) => key.own + key.frame))}`);
  console.log(`  the key's own task: ${figures(keys.map((key) => key.own))}; the next frame: ${figures(keys.map((key) => key.frame))}`);
  if (process.argv.includes('--trace')) {
    const { cpu, tasks, totals } = await traceTotals(page, () => typeKeys(15));
    const perKey = (ms) => `${(ms / 15).toFixed(1)} ms`;
    console.log(`Trace of 15 typed characters: the page's main thread spent ${perKey(cpu)} of CPU time per key in its tasks:`);
    console.log(`  the key's task ${perKey(tasks.key)}, frames ${perKey(tasks.frame)}, other tasks ${perKey(tasks.other)}, tasks without timeline events ${perKey(tasks.unmarked)}`);
    console.log('ms per key by event (nested events overlap):');
    for (const [name, ms] of totals.slice(0, 25)) console.log(`  ${(ms / 15).toFixed(2).padStart(7)}  ${name}`);
  }
  if (process.argv.includes('--profile')) {
    const profile = await cpuProfile(page, () => typeKeys(15));
    printTop('Profile of 15 typed characters in the editor:', profile, 15);
    if (process.env.TYPING_PROFILE) writeFileSync(process.env.TYPING_PROFILE, JSON.stringify(profile));
  }
} finally {
  await browser.close();
}
