import { startBrowser } from './harness.mjs';
import { writeFileSync } from 'node:fs';
const b = await startBrowser({ oneTab: true });
const times = [];
let page;
for (let i = 0; i < 8; i++) {
  const t = performance.now();
  page = await b.openEditor();
  times.push(Math.round(performance.now() - t));
}
console.log('open ms', times.join(' '));
// phases of one open
const t0 = performance.now();
page = await b.blankTab({});
const t1 = performance.now();
await page.goto(`${b.url}/index.html`);
const t2 = performance.now();
await page.locator('#startup-open').waitFor();
const t3 = performance.now();
await page.locator('#startup-open').click();
await page.locator('#startup-screen').waitFor({ state: 'detached' });
const t4 = performance.now();
console.log('blank', Math.round(t1-t0), 'goto', Math.round(t2-t1), 'button', Math.round(t3-t2), 'open', Math.round(t4-t3));
const nav = await page.evaluate(() => JSON.stringify(performance.getEntriesByType('navigation').map(e => ({dcl: e.domContentLoadedEventEnd, load: e.loadEventEnd}))));
console.log(nav);
// CPU profile of a reopen
const cdp = await page.context().newCDPSession(page);
await cdp.send('Profiler.enable');
await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
await cdp.send('Profiler.start');
page = await b.openEditor();
const { profile } = await cdp.send('Profiler.stop');
writeFileSync('/tmp/exp/open.cpuprofile', JSON.stringify(profile));
await b.close();
