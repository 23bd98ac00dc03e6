// A test reporter that prints, after a run, the test files that took longest
// (the time of their top-level tests and suites, hooks included). Tests
// defined in a shared module rather than the test file are named by their
// module and their title, since the runner reports where a test was defined.
import { relative } from 'node:path';

const SHOWN = 10;

export default async function* slowestFiles(source) {
  const files = new Map();
  for await (const event of source) {
    if ((event.type === 'test:pass' || event.type === 'test:fail') && event.data.nesting === 0 && event.data.file) {
      const { file, name } = event.data;
      const shown = /\.test\.m?js$/.test(file) ? relative(process.cwd(), file) : `${relative(process.cwd(), file)} (${name})`;
      files.set(shown, (files.get(shown) ?? 0) + (event.data.details?.duration_ms ?? 0));
    }
  }
  const slowest = [...files].sort((a, b) => b[1] - a[1]).slice(0, SHOWN);
  if (slowest.length === 0) return;
  yield `# slowest test files:\n`;
  for (const [file, ms] of slowest) yield `#   ${(ms / 1000).toFixed(1).padStart(7)} s  ${file}\n`;
}
