// The live motion bake of an export at its bound of 1,000,000 generated
// shapes, in headless Chromium and Node.
//   node bench/motion/liveExportBake.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const print = (engine, f) => console.log(`${engine}: live motion export bake of ${f.shapes.toLocaleString('en')} generated shapes in ${f.ms.toFixed(0)} ms`);
const script = await bundleScript(new URL('./liveExportBakeBench.ts', import.meta.url), '__tavrinLiveExportBake');
print('Headless Chromium', await withChromiumPage((page) => page.evaluate(`${script}\n__tavrinLiveExportBake.runLiveExportBakeBench();`)));
print('Node', new Function(`${script}\nreturn __tavrinLiveExportBake.runLiveExportBakeBench();`)());
