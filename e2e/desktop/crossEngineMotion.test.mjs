// The motion engine's numbers (easing, keyed channels, arc length and the
// deterministic math under them) must come out bit for bit the same in
// headless Chromium (V8) and in the desktop web view (JavaScriptCore).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { hasCommand, launchProgram, skipReason } from './harness.mjs';

const frontend = new URL('../../frontend/', import.meta.url);
const frontendRequire = createRequire(new URL('package.json', frontend));
const load = async (name) => {
  const module = await import(pathToFileURL(frontendRequire.resolve(name)).href);
  return module.default && !module.rolldown && !module.chromium ? module.default : module;
};

/** The probe module bundled as one classic script that defines `__tavrinMotionProbe`. */
async function probeScript() {
  const { rolldown } = await load('rolldown');
  const bundle = await rolldown({ input: fileURLToPath(new URL('motion/crossEngineProbe.ts', frontend)), logLevel: 'silent' });
  const { output } = await bundle.generate({ format: 'iife', name: '__tavrinMotionProbe' });
  await bundle.close();
  return output[0].code;
}

async function inChromium(script) {
  const { chromium } = await load('playwright-core');
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage();
    await page.goto('about:blank');
    return await page.evaluate(`${script}\n__tavrinMotionProbe.runMotionProbe();`);
  } finally {
    await browser.close();
  }
}

// The web view's JavaScriptCore library, driven directly through its GLib API.
const jscRunner = `#include <jsc/jsc.h>
#include <stdio.h>
int main(int argc, char **argv) {
  gchar *code; gsize length;
  if (argc < 2 || !g_file_get_contents(argv[1], &code, &length, NULL)) return 2;
  JSCContext *context = jsc_context_new();
  JSCValue *value = jsc_context_evaluate(context, code, length);
  JSCException *exception = jsc_context_get_exception(context);
  if (exception) { fprintf(stderr, "%s\\n", jsc_exception_get_message(exception)); return 1; }
  puts(jsc_value_to_string(value));
  return 0;
}
`;

function javaScriptCoreMissing() {
  if (!hasCommand('cc') || !hasCommand('pkg-config')) return 'No C compiler or pkg-config; JavaScriptCore probe skipped.';
  try {
    execFileSync('pkg-config', ['--exists', 'javascriptcoregtk-4.1']);
    return false;
  } catch {
    return 'javascriptcoregtk-4.1 development files are missing; JavaScriptCore probe skipped.';
  }
}

function inJavaScriptCore(script) {
  const scratch = mkdtempSync(join(tmpdir(), 'tavrin-jsc-'));
  try {
    writeFileSync(join(scratch, 'run.c'), jscRunner);
    writeFileSync(join(scratch, 'probe.js'), `${script}\nJSON.stringify(__tavrinMotionProbe.runMotionProbe());`);
    const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'javascriptcoregtk-4.1'], { encoding: 'utf8' }).trim().split(/\s+/);
    execFileSync('cc', [join(scratch, 'run.c'), '-o', join(scratch, 'run'), ...flags]);
    return JSON.parse(execFileSync(join(scratch, 'run'), [join(scratch, 'probe.js')], { encoding: 'utf8', maxBuffer: 1 << 24 }));
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

function firstDifference(a, b) {
  const index = a.findIndex((row, i) => JSON.stringify(row) !== JSON.stringify(b[i]));
  return index < 0 ? 'none' : `${JSON.stringify(a[index])} vs ${JSON.stringify(b[index])}`;
}

describe('motion numbers across engines', () => {
  let script;
  let chromiumResult;
  before(async () => {
    script = await probeScript();
    chromiumResult = await inChromium(script);
  });

  it('headless Chromium gives the bits that Node gives', () => {
    const nodeResult = new Function(`${script}\nreturn __tavrinMotionProbe.runMotionProbe();`)();
    assert.ok(chromiumResult.length > 30);
    assert.deepEqual(chromiumResult, nodeResult, firstDifference(chromiumResult, nodeResult));
  });

  const jscSkip = javaScriptCoreMissing();
  it('the web view\'s JavaScriptCore library gives the bits that Chromium gives', { skip: jscSkip }, () => {
    const jscResult = inJavaScriptCore(script);
    assert.deepEqual(jscResult, chromiumResult, firstDifference(jscResult, chromiumResult));
  });

  const skip = skipReason();
  if (skip) console.log(`# ${skip}`);
  describe('in the desktop web view', { skip }, () => {
    let program;
    before(async () => {
      program = await launchProgram();
    });
    after(async () => {
      await program?.close();
    });

    it('JavaScriptCore gives the bits that Chromium gives', async () => {
      const { session } = program;
      await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
      const webViewResult = await session.execute(`${script}\nreturn __tavrinMotionProbe.runMotionProbe();`);
      assert.deepEqual(webViewResult, chromiumResult, firstDifference(webViewResult, chromiumResult));
    });
  });
});
