// The in-page halves of the start-up benchmark, the same script text for
// Chromium (playwright's evaluate) and the desktop web view (WebDriver's
// execute/async): each takes its callback as its last argument. Times are
// milliseconds since the page's navigation started (performance.now()).

/**
 * Waits for "Open editor" (polled every 5 ms: `seenReady` is when a press
 * could first land), then answers the boot marks and the navigation's own timing.
 */
export const readyFigures = `const done = arguments[arguments.length - 1];
  const button = () => document.querySelector('#startup-screen')?.shadowRoot?.querySelector('#startup-open') ?? null;
  const mark = (name) => performance.getEntriesByName(name, 'mark')[0]?.startTime ?? null;
  const answer = () => {
    const navigation = performance.getEntriesByType('navigation')[0];
    done({
      domContentLoaded: navigation?.domContentLoadedEventEnd ?? null,
      load: navigation?.loadEventEnd ?? null,
      editorCode: mark('tavrin:editor-code'),
      editorMounted: mark('tavrin:editor-mounted'),
      ready: mark('tavrin:startup-ready'),
      seenReady: performance.now(),
      scriptBytes: performance.getEntriesByType('resource').filter((entry) => /\\.js$/.test(entry.name)).reduce((sum, entry) => sum + (entry.decodedBodySize || 0), 0),
    });
  };
  const wait = () => (button() ? answer() : setTimeout(wait, 5));
  wait();`;

/**
 * Presses "Open editor" and answers how long until the editor is interactive
 * and its stage has been painted (two animation frames), and the frame rate of
 * the half second after that (the page idle with the editor open).
 */
export const openFigures = `const done = arguments[arguments.length - 1];
  const pressed = performance.now();
  document.querySelector('#startup-screen').shadowRoot.querySelector('#startup-open').click();
  const painted = () => {
    const app = document.getElementById('app');
    if (document.getElementById('startup-screen') || app.inert || !document.getElementById('drawing-stage')) return requestAnimationFrame(painted);
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const open = performance.now() - pressed;
      let frames = 0;
      const start = performance.now();
      const count = () => (performance.now() - start < 500 ? (frames += 1, requestAnimationFrame(count)) : done({ open, idleFps: frames * 2 }));
      requestAnimationFrame(count);
    }));
  };
  painted();`;

/**
 * Answers when, after navigation, the page first drew at least \`fps\` frames
 * a second over a quarter second, watched for at most \`limit\` ms: the time
 * the page's start-up work stops holding its frames back.
 */
export const settleFigures = `const [fps, limit, done] = arguments;
  const windowMs = 250;
  let start = performance.now();
  let frames = 0;
  const first = start;
  const tick = () => {
    const now = performance.now();
    frames += 1;
    if (now - start >= windowMs) {
      const rate = (frames * 1000) / (now - start);
      if (rate >= fps) return done({ settled: now, rate });
      if (now - first > limit) return done({ settled: null, rate });
      start = now;
      frames = 0;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

/** The blank page's own timing: navigation start to the end of its load event. */
export const blankFigures = `const done = arguments[arguments.length - 1];
  const answer = () => {
    const navigation = performance.getEntriesByType('navigation')[0];
    if (!navigation || navigation.loadEventEnd === 0) return setTimeout(answer, 5);
    done({ load: navigation.loadEventEnd });
  };
  answer();`;

/** A page with nothing on it, loaded through the same engine in the same run. */
export const BLANK_PAGE = 'data:text/html,<!doctype html><title>Blank</title><p>Blank';

export function statistics(values) {
  const present = values.filter((value) => typeof value === 'number');
  if (present.length === 0) return null;
  const sorted = [...present].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  return { median, low: sorted[0], high: sorted[sorted.length - 1], runs: sorted.length };
}

export function formatStatistics(name, stats) {
  if (!stats) return `${name}: —`;
  return `${name}: median ${stats.median.toFixed(0)} ms (${stats.low.toFixed(0)}–${stats.high.toFixed(0)}, ${stats.runs} runs)`;
}
