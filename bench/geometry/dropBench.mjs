// Connected paint, stroke networks, selection simplification, stroke conversion and paint drops on
// generated drawings (a sheet of 500 tiles, a web of 300 strokes, a 2,000-sample stroke): median ms
// in headless Chromium and in the desktop web view (the program's main window).
// The desktop part needs the automation build and a display:
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/geometry/dropBench.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { inChromium, withDesktopPage } from '../../e2e/desktop/engines.mjs';
import { skipReason } from '../../e2e/desktop/harness.mjs';

const RUNS = 7;
const script = await bundleScript(new URL('../../frontend/geometry/dropProbe.ts', import.meta.url), '__tavrinDropProbe');
const expression = `__tavrinDropProbe.measureDrops(${RUNS})`;
const figures = { deadlineMs: 15_000, targetMs: 1_500, chromium: await inChromium(script, expression) };
figures.desktop = (await withDesktopPage((session) => session.execute(`${script}\nreturn ${expression};`))) ?? skipReason();
console.log(JSON.stringify(figures, null, 2));
