// The drawing benchmarks of run.mjs in the desktop web view: the same merge
// layer of 1,000 brush strokes, measured inside the program's main window.
// Needs the automation build and a display (run under xvfb-run otherwise):
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/tools/desktop.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withDesktopPage } from '../../e2e/desktop/engines.mjs';
import { printDrawingFigures } from './figures.mjs';

const script = await bundleScript(new URL('./drawingBench.ts', import.meta.url), '__drawingBench');
const figures = await withDesktopPage(async (session) => {
  // The page's policy refuses eval: the bundle runs as the body of the WebDriver script.
  await session.execute(`${script}\nwindow.__drawingBench = __drawingBench;\nreturn true;`);
  const result = await session.executeAsync(
    `const [done] = arguments;
     (async () => {
       const pencil = await window.__drawingBench.measurePencilCommit();
       const host = document.createElement('div');
       host.style.cssText = 'position:fixed;left:0;top:0;width:1280px;height:720px;z-index:1000';
       document.body.append(host);
       const brush = await window.__drawingBench.measureBrushPreview(host);
       host.remove();
       return { pencil, brush };
     })().then(done, (error) => done({ error: String((error && error.message) || error) }));`,
    [],
    600_000,
  );
  if (result.error) throw new Error(result.error);
  return result;
});
if (figures) printDrawingFigures('Desktop web view', figures);
