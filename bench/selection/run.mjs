// A transform drag of 1,000 selected shapes (target 60 fps in Chromium):
// ms per drag frame (one pointer move with its repaint, without frame
// pacing) and fps over 5 s of continuous dragging, in headless Chromium and
// in the desktop web view (the program's main window; needs the automation
// build and a display, run under xvfb-run otherwise). Needs the built front
// end (frontend/dist).
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/selection/run.mjs
import { existsSync } from 'node:fs';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withDesktopPage } from '../../e2e/desktop/engines.mjs';
import { skipReason } from '../../e2e/desktop/harness.mjs';
import { distDirectory } from '../../e2e/server.mjs';
import { withChromiumEditorPage } from '../stage/chromiumPage.mjs';
import { WINDOW } from '../stage/figures.mjs';

if (!existsSync(`${distDirectory}index.html`)) throw new Error('The front end is not built: run "npm run build" in frontend/ first.');
const script = await bundleScript(new URL('./transformBench.ts', import.meta.url), '__tavrinTransformBench');
const SHAPES = 1000;

const inChromium = () =>
  withChromiumEditorPage(script, WINDOW, async (page) => {
    await page.evaluate(() => window.__tavrinTransformBench.openEditor());
    return page.evaluate((count) => window.__tavrinTransformBench.measure(count), SHAPES);
  });

const inDesktop = () =>
  withDesktopPage(async (session) => {
    // The page's policy refuses eval: the bundle runs as the body of the WebDriver script.
    await session.execute(`${script}\nwindow.__tavrinTransformBench = __tavrinTransformBench;\nreturn true;`);
    const run = (call) =>
      session.executeAsync(`const [count, done] = arguments; ${call}.then(done, (error) => done({ error: String(error && error.message || error) }));`, [SHAPES], 300_000);
    const opened = await run('window.__tavrinTransformBench.openEditor()');
    if (opened?.error) throw new Error(opened.error);
    const result = await run('window.__tavrinTransformBench.measure(count)');
    if (result?.error) throw new Error(result.error);
    return result;
  });

const figures = { targetFps: 60, chromium: await inChromium() };
figures.desktop = (await inDesktop()) ?? skipReason();
console.log(JSON.stringify(figures, null, 2));
