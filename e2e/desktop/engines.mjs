// Evaluating a bundled front-end script in headless Chromium (V8) and in the
// web view's JavaScriptCore library, to compare their answers with Node's and
// the desktop web view's.
import { execFile, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { hasCommand, launchProgram, skipReason } from './harness.mjs';

const runFile = promisify(execFile);
const frontend = new URL('../../frontend/', import.meta.url);
const frontendRequire = createRequire(new URL('package.json', frontend));
const load = async (name) => {
  const module = await import(pathToFileURL(frontendRequire.resolve(name)).href);
  return module.default && !module.rolldown && !module.chromium ? module.default : module;
};

/** Runs `use(page)` on a blank page of headless Chromium and closes the browser after. */
export async function withChromiumPage(use) {
  const { chromium } = await load('playwright-core');
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage();
    await page.goto('about:blank');
    return await use(page);
  } finally {
    await browser.close();
  }
}

/** Evaluates `script` followed by the expression in headless Chromium. */
export function inChromium(script, expression) {
  return withChromiumPage((page) => page.evaluate(`${script}\n${expression};`));
}

/**
 * Runs `use(session)` in the desktop program's main window once its page has
 * loaded, with a ten-minute script timeout; prints why and answers undefined
 * where the desktop program cannot run.
 */
export async function withDesktopPage(use) {
  const skip = skipReason();
  if (skip) {
    console.log(skip);
    return undefined;
  }
  const program = await launchProgram();
  try {
    const { session } = program;
    await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
    await session.call('POST', '/timeouts', { script: 600_000 });
    return await use(session);
  } finally {
    await program.close();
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

/** Why the JavaScriptCore library cannot be driven here, or false when it can. */
export function javaScriptCoreMissing() {
  if (!hasCommand('cc') || !hasCommand('pkg-config')) return 'No C compiler or pkg-config; JavaScriptCore probe skipped.';
  try {
    execFileSync('pkg-config', ['--exists', 'javascriptcoregtk-4.1']);
    return false;
  } catch {
    return 'javascriptcoregtk-4.1 development files are missing; JavaScriptCore probe skipped.';
  }
}

/**
 * Evaluates `script` followed by the expression in JavaScriptCore; resolves
 * with the JSON of its value. The runner is built and run as child processes
 * this process does not wait on, so that a program the test starts meanwhile
 * comes up beside it.
 */
export async function inJavaScriptCore(script, expression) {
  const scratch = mkdtempSync(join(tmpdir(), 'tavrin-jsc-'));
  try {
    writeFileSync(join(scratch, 'run.c'), jscRunner);
    writeFileSync(join(scratch, 'probe.js'), `${script}\nJSON.stringify(${expression});`);
    const flags = (await runFile('pkg-config', ['--cflags', '--libs', 'javascriptcoregtk-4.1'], { encoding: 'utf8' })).stdout.trim().split(/\s+/);
    await runFile('cc', [join(scratch, 'run.c'), '-o', join(scratch, 'run'), ...flags]);
    return JSON.parse((await runFile(join(scratch, 'run'), [join(scratch, 'probe.js')], { encoding: 'utf8', maxBuffer: 1 << 26 })).stdout);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}
