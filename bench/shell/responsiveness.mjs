// Input-to-paint latency of the editor, in headless Chromium and in the
// desktop program (its main window under the current display) in the same
// run: "Open editor" pressed, then per round the Layer properties dialog is
// opened from a layer row's context menu (click → dialog painted) and 20
// characters are typed into its Name field as key events from outside the
// page (click → painted and key → painted, see responsivenessBench.ts).
// Figures: median, p95 and range per engine, and the desktop/Chromium ratio
// of the medians. Needs the built front end (frontend/dist) and, for the
// desktop rows, the automation build:
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/shell/responsiveness.mjs [rounds]
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { setTimeout as delay } from 'node:timers/promises';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';
import { withChromiumEditorPage } from '../stage/chromiumPage.mjs';
import { distDirectory } from '../../e2e/server.mjs';

if (!existsSync(`${distDirectory}index.html`)) throw new Error('The front end is not built: run "npm run build" in frontend/ first.');
const script = await bundleScript(new URL('./responsivenessBench.ts', import.meta.url), '__tavrinResponsiveness');
const ROUNDS = Number(process.argv[2] ?? 5);
const TEXT = 'Quick brown fox jumps';
const WINDOW = { width: 1920, height: 1170 };

const sorted = (values) => [...values].sort((a, b) => a - b);
const quantile = (values, q) => sorted(values)[Math.min(values.length - 1, Math.floor(q * values.length))];
function summary(values) {
  const s = sorted(values);
  return { count: s.length, median: quantile(s, 0.5), p95: quantile(s, 0.95), min: s[0], max: s.at(-1) };
}
const line = (name, figures) =>
  `  ${name.padEnd(26)} median ${figures.median.toFixed(1)} ms, p95 ${figures.p95.toFixed(1)} ms, range ${figures.min.toFixed(1)}–${figures.max.toFixed(1)} ms (${figures.count})`;

/**
 * The rounds against one engine: `call(name, ...args)` runs an exported
 * function of the bench in the page; `type(text)` sends the keys from outside.
 */
async function measure(call, type) {
  await call('openEditor');
  const dialogs = [];
  const keys = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    dialogs.push(await call('openLayerProperties'));
    if (!(await call('focusNameField'))) throw new Error('The Name field did not take the focus.');
    await call('watchKeys');
    await type(TEXT);
    const seen = await call('keyLatencies', TEXT.length);
    const value = await call('nameFieldValue');
    if (value !== TEXT) throw new Error(`The Name field shows "${value}" after typing "${TEXT}".`);
    keys.push(...seen);
    await call('closeDialog');
  }
  return { dialog: summary(dialogs), key: summary(keys) };
}

const inChromium = () =>
  withChromiumEditorPage(script, WINDOW, (page) => {
    const call = (name, ...args) => page.evaluate(([n, a]) => window.__tavrinResponsiveness[n](...a), [name, args]);
    return measure(call, async (text) => {
      for (const character of text) {
        await page.keyboard.press(character);
        await delay(60);
      }
    });
  });

async function inDesktop() {
  const skip = skipReason();
  if (skip) return skip;
  const program = await launchProgram();
  try {
    const { session } = program;
    await session.call('POST', '/timeouts', { script: 300_000 });
    // A loaded machine can take long to start the page.
    await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load', 180_000);
    // The page's policy refuses eval: the bundle runs as the body of a WebDriver script.
    await session.execute(`${script}\nwindow.__tavrinResponsiveness = __tavrinResponsiveness;\nreturn true;`);
    const call = (name, ...args) =>
      session.executeAsync(
        `const [name, args, done] = arguments;
         Promise.resolve().then(() => window.__tavrinResponsiveness[name](...args)).then((value) => done({ value: value ?? null }), (error) => done({ error: String(error && error.message || error) }));`,
        [name, args],
        300_000,
      ).then((answer) => {
        if (answer.error) throw new Error(answer.error);
        return answer.value;
      });
    return await measure(call, async (text) => {
      for (const character of text) {
        await session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: character }, { type: 'keyUp', value: character }] }] });
        await delay(60);
      }
    });
  } finally {
    await program.close();
  }
}

const chromiumFigures = await inChromium();
const desktopFigures = await inDesktop();
console.log(`Input to paint, ${ROUNDS} rounds of opening Layer properties and typing ${TEXT.length} characters into its Name field`);
console.log('Headless Chromium');
console.log(line('open dialog → painted', chromiumFigures.dialog));
console.log(line('key press → painted', chromiumFigures.key));
if (typeof desktopFigures === 'string') console.log(`Desktop program: ${desktopFigures}`);
else {
  console.log('Desktop program');
  console.log(line('open dialog → painted', desktopFigures.dialog));
  console.log(line('key press → painted', desktopFigures.key));
  console.log(`  desktop / Chromium medians: dialog ${(desktopFigures.dialog.median / chromiumFigures.dialog.median).toFixed(2)}×, key ${(desktopFigures.key.median / chromiumFigures.key.median).toFixed(2)}×`);
}
const results = new URL('../results/', import.meta.url);
mkdirSync(results, { recursive: true });
writeFileSync(new URL('responsiveness.json', results), `${JSON.stringify({ rounds: ROUNDS, chromium: chromiumFigures, desktop: desktopFigures }, null, 2)}\n`);
