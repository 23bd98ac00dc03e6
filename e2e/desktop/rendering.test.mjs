// The program's rendering choice reaches the web process: WebKit's CPU
// painting variable is set where the choice is "cpu" (forced, or no render
// node on this machine), absent where it is "gpu", and a value the user set
// for WebKit is passed on unchanged. The web process's environment is read
// from /proc, found by a marker variable of this test.
import assert from 'node:assert/strict';
import { accessSync, constants, existsSync, readdirSync, readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import { launchProgram, skipReason } from './harness.mjs';

const skip = skipReason() || (!existsSync('/proc/self/environ') && 'No /proc here; the rendering choice test is skipped.');
if (skip) console.log(`# ${skip}`);

const SKIA_CPU = 'WEBKIT_SKIA_ENABLE_CPU_RENDERING';

function usableRenderNode() {
  if (!existsSync('/dev/dri')) return false;
  return readdirSync('/dev/dri')
    .filter((name) => name.startsWith('renderD'))
    .some((name) => {
      try {
        accessSync(`/dev/dri/${name}`, constants.R_OK | constants.W_OK);
        return true;
      } catch {
        return false;
      }
    });
}

/** WEBKIT_SKIA_ENABLE_CPU_RENDERING in each web process carrying `mark` (null where unset). */
function webProcessValues(mark) {
  const values = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let environment;
    let name;
    try {
      environment = readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0');
      name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      continue; // ended, or not ours to read
    }
    if (!name.startsWith('WebKitWebProces') || !environment.includes(`TAVRIN_TEST_MARK=${mark}`)) continue;
    const entry = environment.find((line) => line.startsWith(`${SKIA_CPU}=`));
    values.push(entry === undefined ? null : entry.slice(SKIA_CPU.length + 1));
  }
  return values;
}

describe('the rendering choice in the desktop program', { skip }, () => {
  const automatic = usableRenderNode() ? null : '1';
  const cases = [
    ['forced cpu', { TAVRIN_RENDERING: 'cpu' }, '1'],
    ['forced gpu', { TAVRIN_RENDERING: 'gpu' }, null],
    [`automatic (${automatic === null ? 'a render node' : 'no render node'} here)`, {}, automatic],
    ["forced cpu keeps the user's own WebKit value", { TAVRIN_RENDERING: 'cpu', [SKIA_CPU]: '0' }, '0'],
  ];
  for (const [name, variables, expected] of cases) {
    it(`${name}: the web process has ${SKIA_CPU}=${expected ?? '(unset)'}`, async () => {
      const mark = `${process.pid}-${name.replace(/\W+/g, '-')}`;
      const environment = { TAVRIN_RENDERING: null, [SKIA_CPU]: null, WEBKIT_WEB_RENDER_DEVICE_FILE: null, ...variables, TAVRIN_TEST_MARK: mark };
      const program = await launchProgram({ environment });
      try {
        const { session } = program;
        await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
        const values = webProcessValues(mark);
        assert.ok(values.length > 0, 'no web process of this program was found');
        assert.deepEqual(new Set(values), new Set([expected]));
      } finally {
        await program.close();
      }
    });
  }
});
