// Input-to-paint latency and drag frame rate of the editor, in headless
// Chromium and in the desktop program (its main window under the current
// display) in the same run: "Open editor" pressed, then
//  - per round the Layer properties dialog is opened from a layer row's
//    context menu (click → dialog painted) and 20 characters are typed into
//    its Name field as key events from outside the page (key → painted);
//  - a Text-tool drag from outside the page makes a text, the on-canvas
//    editor receives a 9,960-character text in one input, and per round 8
//    characters are typed into its middle from outside (key → painted, with
//    the stage, the editing overlay and the Text panel following the text);
//  - per round 2 s of a transform drag of 1,000 selected shapes (fps);
//  - a live tween made on a 600-frame timeline (Tavrin Frame JSON inserted
//    from the first cell's menu, then "Create live tween…"), and per round
//    "Edit live tween…" opened from the Control menu (click → dialog
//    painted) and 3 s of the timeline scrolled with its frame scrollbar, one
//    step per frame, on the editor page as it is (fps, step → painted).
// Figures: median, p95 and range per engine, and the desktop/Chromium ratio
// of the medians. Needs the built front end (frontend/dist) and, for the
// desktop rows, the automation build:
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/shell/responsiveness.mjs [rounds] [--hide-content-box] [--dialogs-only | --drag-only]
// --dialogs-only leaves out the long text and the transform drag; --drag-only
// measures the transform drag alone.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { setTimeout as delay } from 'node:timers/promises';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';
import { responsivenessCaller } from './desktopProgram.mjs';
import { withChromiumEditorPage } from '../stage/chromiumPage.mjs';
import { distDirectory } from '../../e2e/server.mjs';

if (!existsSync(`${distDirectory}index.html`)) throw new Error('The front end is not built: run "npm run build" in frontend/ first.');
const script = await bundleScript(new URL('./responsivenessBench.ts', import.meta.url), '__tavrinResponsiveness');
const ROUNDS = Number(process.argv.slice(2).find((argument) => /^\d+$/.test(argument)) ?? 5);
// --hide-content-box: the long-text rows run with the Text panel's content box out of the layout (to see its share).
const HIDE_CONTENT_BOX = process.argv.includes('--hide-content-box');
const DIALOGS_ONLY = process.argv.includes('--dialogs-only');
const DRAG_ONLY = process.argv.includes('--drag-only');
const SCROLL_SECONDS = 3;
const TEXT = 'Quick brown fox jumps';
const LONG_TEXT_KEYS = 'xxxxxxxx';
const DRAG_SECONDS = 2;
const WINDOW = { width: 1920, height: 1170 };

const sorted = (values) => [...values].sort((a, b) => a - b);
const quantile = (values, q) => sorted(values)[Math.min(values.length - 1, Math.floor(q * values.length))];
function summary(values) {
  const s = sorted(values);
  return { count: s.length, median: quantile(s, 0.5), p95: quantile(s, 0.95), min: s[0], max: s.at(-1) };
}
const line = (name, figures, unit = 'ms') =>
  `  ${name.padEnd(30)} median ${figures.median.toFixed(1)} ${unit}, p95 ${figures.p95.toFixed(1)} ${unit}, range ${figures.min.toFixed(1)}–${figures.max.toFixed(1)} ${unit} (${figures.count})`;

/** The median of each part of the keys' latencies. */
const medianParts = (parts) => Object.fromEntries(['task', 'wait', 'frame'].map((name) => [name, quantile(parts.map((part) => part[name]), 0.5)]));
const dragLine = (parts) => `    median unpaced: pointer move ${parts.moveMs.toFixed(1)} ms, full repaint ${parts.repaintMs.toFixed(1)} ms, move with repaint ${parts.dragFrameMs.toFixed(1)} ms`;
const partsLine = (parts) => `    median parts: own task ${parts.task.toFixed(1)} ms, wait for frame ${parts.wait.toFixed(1)} ms, frame to next frame ${parts.frame.toFixed(1)} ms`;

/**
 * The rounds against one engine: `call(name, ...args)` runs an exported
 * function of the bench in the page; `type(text)` sends the keys and
 * `drag(points)` a left-button drag through page points from outside.
 */
async function measure(call, type, drag) {
  await call('openEditor');
  if (DRAG_ONLY) return measureDrags(call);
  const dialogs = [];
  const keys = [];
  const keyParts = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    dialogs.push(await call('openLayerProperties'));
    if (!(await call('focusNameField'))) throw new Error('The Name field did not take the focus.');
    await call('watchKeys');
    await type(TEXT);
    const seen = await call('keyLatencies', TEXT.length);
    const value = await call('nameFieldValue');
    if (value !== TEXT) throw new Error(`The Name field shows "${value}" after typing "${TEXT}".`);
    keys.push(...seen);
    keyParts.push(...(await call('keyParts')));
    await call('closeDialog');
  }
  const liveRows = await measureLiveSpanRows(call);
  if (DIALOGS_ONLY) return { dialog: summary(dialogs), key: summary(keys), keyParts: medianParts(keyParts), ...liveRows };
  const stage = await call('pickTextTool');
  await drag([
    { x: stage.x + 100, y: stage.y + 100 },
    { x: stage.x + 250, y: stage.y + 110 },
    { x: stage.x + 420, y: stage.y + 120 },
  ]);
  const length = await call('fillLongText');
  if (length < 9_000) throw new Error(`The on-canvas editor did not take the long text (${length}).`);
  if (HIDE_CONTENT_BOX && !(await call('hideContentBox'))) throw new Error('The Text panel shows no content box.');
  const longKeys = [];
  const longParts = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await call('watchKeys');
    await type(LONG_TEXT_KEYS);
    longKeys.push(...(await call('keyLatencies', LONG_TEXT_KEYS.length)));
    longParts.push(...(await call('keyParts')));
  }
  const typed = await call('longTextLength');
  if (typed !== length + ROUNDS * LONG_TEXT_KEYS.length) throw new Error(`The long text has ${typed} characters after typing, not ${length + ROUNDS * LONG_TEXT_KEYS.length}.`);
  await type('\uE00C');
  const dragRows = await measureDrags(call);
  return {
    dialog: summary(dialogs),
    key: summary(keys),
    keyParts: medianParts(keyParts),
    longTextKey: summary(longKeys),
    longTextKeyParts: medianParts(longParts),
    longTextLength: length,
    ...dragRows,
    ...liveRows,
  };
}

/** Per round 2 s of the transform drag of 1,000 shapes. */
async function measureDrags(call) {
  const drags = [];
  const dragParts = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const figures = await call('transformDrag', 1000, DRAG_SECONDS);
    drags.push(figures.fps);
    dragParts.push(figures);
  }
  return {
    transformDragFps: summary(drags),
    // Unpaced: one pointer move's work on the document, one full stage repaint, one move with its repaint.
    transformDragParts: Object.fromEntries(['moveMs', 'repaintMs', 'dragFrameMs'].map((name) => [name, quantile(dragParts.map((part) => part[name]), 0.5)])),
  };
}

/** Per round "Edit live tween…" opened and closed, then the timeline scrolled. */
async function measureLiveSpanRows(call) {
  const duration = await call('makeLiveSpan');
  if (!(duration >= 600)) throw new Error(`The live span document has ${duration} frames, not at least 600.`);
  const opens = [];
  const scrolls = [];
  const steps = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    opens.push(await call('openEditLiveTween'));
    await call('closeOpenDialog');
    const figures = await call('timelineScroll', SCROLL_SECONDS);
    scrolls.push(figures.fps);
    steps.push(figures.stepMs);
  }
  return { liveEditDialog: summary(opens), timelineScrollFps: summary(scrolls), timelineScrollStep: summary(steps) };
}

const inChromium = () =>
  withChromiumEditorPage(script, WINDOW, (page) => {
    const call = (name, ...args) => page.evaluate(([n, a]) => window.__tavrinResponsiveness[n](...a), [name, args]);
    return measure(
      call,
      async (text) => {
        for (const character of text) {
          await page.keyboard.press(character === '\uE00C' ? 'Escape' : character);
          await delay(60);
        }
      },
      async (points) => {
        await page.mouse.move(points[0].x, points[0].y);
        await page.mouse.down();
        for (const point of points.slice(1)) await page.mouse.move(point.x, point.y, { steps: 4 });
        await page.mouse.up();
      },
    );
  });

async function inDesktop() {
  const skip = skipReason();
  if (skip) return skip;
  const program = await launchProgram();
  try {
    const { session } = program;
    const call = await responsivenessCaller(session, script);
    return await measure(
      call,
      async (text) => {
        for (const character of text) {
          await session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: character }, { type: 'keyUp', value: character }] }] });
          await delay(60);
        }
      },
      async (points) => {
        const moves = [];
        for (let index = 1; index < points.length; index += 1) {
          for (let step = 1; step <= 4; step += 1) {
            const from = points[index - 1];
            const to = points[index];
            moves.push({ type: 'pointerMove', duration: 16, origin: 'viewport', x: Math.round(from.x + ((to.x - from.x) * step) / 4), y: Math.round(from.y + ((to.y - from.y) * step) / 4) });
          }
        }
        const actions = [
          { type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(points[0].x), y: Math.round(points[0].y) },
          { type: 'pointerDown', button: 0 },
          ...moves,
          { type: 'pointerUp', button: 0 },
        ];
        await session.call('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
        await session.call('DELETE', '/actions');
      },
    );
  } finally {
    await program.close();
  }
}

/** The rows after the Layer properties ones; the long text and drag rows are left out with --dialogs-only. */
function printOptional(figures) {
  if (figures.longTextKey) {
    console.log(line('long text key → painted', figures.longTextKey));
    console.log(partsLine(figures.longTextKeyParts));
  }
  printDrag(figures);
  console.log(line('Edit live tween → painted', figures.liveEditDialog));
  console.log(line('timeline scroll', figures.timelineScrollFps, 'fps'));
  console.log(line('  scroll step → next frame', figures.timelineScrollStep));
}

function printDrag(figures) {
  if (!figures.transformDragFps) return;
  console.log(line('transform drag (1,000 shapes)', figures.transformDragFps, 'fps'));
  console.log(dragLine(figures.transformDragParts));
}

const chromiumFigures = await inChromium();
const desktopFigures = await inDesktop();
const ratio = (name) => (desktopFigures[name] ? (desktopFigures[name].median / chromiumFigures[name].median).toFixed(2) : '–');
if (DRAG_ONLY) {
  console.log(`Transform drag, ${ROUNDS} rounds of ${DRAG_SECONDS} s`);
  console.log('Headless Chromium');
  printDrag(chromiumFigures);
  if (typeof desktopFigures === 'string') console.log(`Desktop program: ${desktopFigures}`);
  else {
    console.log('Desktop program');
    printDrag(desktopFigures);
    console.log(`  desktop / Chromium medians: transform drag fps ${ratio('transformDragFps')}×`);
  }
} else {
  console.log(`Input to paint, ${ROUNDS} rounds of opening Layer properties and typing ${TEXT.length} characters into its Name field, ${LONG_TEXT_KEYS.length} characters into a long text on the canvas, ${DRAG_SECONDS} s of transform drag`);
  console.log('Headless Chromium');
  console.log(line('open dialog → painted', chromiumFigures.dialog));
  console.log(line('key press → painted', chromiumFigures.key));
  console.log(partsLine(chromiumFigures.keyParts));
  printOptional(chromiumFigures);
  if (typeof desktopFigures === 'string') console.log(`Desktop program: ${desktopFigures}`);
  else {
    console.log('Desktop program');
    console.log(line('open dialog → painted', desktopFigures.dialog));
    console.log(line('key press → painted', desktopFigures.key));
    console.log(partsLine(desktopFigures.keyParts));
    printOptional(desktopFigures);
    console.log(`  desktop / Chromium medians: dialog ${ratio('dialog')}×, key ${ratio('key')}×, long text key ${ratio('longTextKey')}×, transform drag fps ${ratio('transformDragFps')}×`);
    console.log(`    Edit live tween ${ratio('liveEditDialog')}×, timeline scroll fps ${ratio('timelineScrollFps')}×`);
  }
}
const results = new URL('../results/', import.meta.url);
mkdirSync(results, { recursive: true });
writeFileSync(new URL('responsiveness.json', results), `${JSON.stringify({ rounds: ROUNDS, chromium: chromiumFigures, desktop: desktopFigures }, null, 2)}\n`);
