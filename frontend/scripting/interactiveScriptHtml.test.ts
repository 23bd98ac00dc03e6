import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import type { Project } from '../document/records';
import { compileWorkers } from './compileClient';
import { answerCompileRequest } from './compileWorker';
import { scriptedWorkers } from './scriptedWorkers';
import { assertPageBudget, buildInteractiveScriptHTML, interactiveHtmlName, standaloneScripts } from './interactiveScriptHtml';

const minimal = JSON.parse(readFileSync(new URL('../document/fixtures/minimal.json', import.meta.url), 'utf8')) as Project;
const ORIGIN = 'http://editor.test';
const RUNTIME = 'var runtime = "</SCRIPT>" + "</script >";';
const WORKER = 'onmessage = () => {};';

const saved = { ...standaloneScripts };
const realCompile = compileWorkers.start;

interface Served {
  status?: number;
  type?: string;
  body?: BodyInit | null;
  fail?: boolean;
}
let served: Record<string, Served>;
let requests: { address: string; init: RequestInit }[];

beforeEach(() => {
  compileWorkers.start = scriptedWorkers((message) => answerCompileRequest(message)).start;
  served = { runtime: { body: RUNTIME }, worker: { body: WORKER } };
  requests = [];
  Object.assign(standaloneScripts, {
    runtime: `${ORIGIN}/assets/standalone-script-runtime.js`,
    worker: `${ORIGIN}/assets/quickjs-frame-worker.js`,
    origin: () => ORIGIN,
    fetch: async (address: string, init: RequestInit) => {
      requests.push({ address, init });
      const file = served[address.includes('runtime') ? 'runtime' : 'worker'];
      if (file.fail) throw new TypeError('Failed to fetch');
      return new Response(file.body ?? null, { status: file.status ?? 200, headers: { 'Content-Type': file.type ?? 'text/javascript; charset=utf-8' } });
    },
  });
});
afterEach(() => {
  Object.assign(standaloneScripts, saved);
  compileWorkers.start = realCompile;
});

const scripted = (frameScripts: Project['frameScripts'], extra: Partial<Project> = {}): Project => ({ ...structuredClone(minimal), name: 'Demo', frameScripts, ...extra });
const build = (project: Project, validate = () => undefined) => buildInteractiveScriptHTML(project, new AbortController().signal, validate);
const twoFrames = () => scripted([{ frame: 0, source: 'state.visits = 1;' }, { frame: 2, source: 'timeline.stop();' }]);

describe('buildInteractiveScriptHTML', () => {
  it('embeds the policy after the charset, the controls, the program record and the runtime with every "</script" escaped', async () => {
    const page = await build(twoFrames());
    expect(page).toContain(
      '<meta charset="utf-8">\n<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; script-src \'unsafe-inline\' \'wasm-unsafe-eval\'; style-src \'unsafe-inline\'; worker-src blob:; img-src data: blob:; font-src data: blob:; connect-src \'none\'; base-uri \'none\'; form-action \'none\'">',
    );
    expect(page).toContain('<button type="button" id="script-play" disabled>Play scripts</button>');
    expect(page).toContain('<button type="button" id="script-step" disabled>Step script</button>');
    expect(page).toContain('<input type="text" maxlength="65536" value="{}"');
    expect(page).toContain('<button type="submit" disabled>Send JSON</button>');
    expect(page).toContain('<p id="script-status" role="status">Preparing script playback…</p>');
    expect(page).toContain('<script>var runtime = "<\\/SCRIPT>" + "<\\/script >";</script>\n</body>\n</html>');

    const record = /<script id="script-program" type="application\/json">(.*?)<\/script>/.exec(page)![1];
    expect(record).not.toContain('<');
    const program = JSON.parse(record);
    expect(program.config).toEqual({ duration: 48, fps: 24, seed: 0 });
    expect(program.frames.map((entry: { frame: number }) => entry.frame)).toEqual([0, 2]);
    expect(program.worker).toBe(WORKER);
    expect(page.indexOf('id="script-status"')).toBeLessThan(page.indexOf('id="script-program"'));
    expect(requests.map((request) => [request.address, request.init.redirect])).toEqual([
      [`${ORIGIN}/assets/standalone-script-runtime.js`, 'error'],
      [`${ORIGIN}/assets/quickjs-frame-worker.js`, 'error'],
    ]);
  });

  it('compiles without the stage: a body that reads it is refused with its frame and line', async () => {
    const body = ['const a = 1;', 'const b = 2;', 'const c = 3;', 'const d = 4;', 'const e = 5;', 'const f = 6;', 'const width = stage.width;'].join('\n');
    await expect(build(scripted([{ frame: 0, source: 'timeline.stop();' }, { frame: 2, source: body }]))).rejects.toThrow(/^Frame 3, line 7: Cannot find name 'stage'\./);
  });

  it.each([
    ['no frame scripts', () => scripted(undefined), 'Attach at least one main-timeline script before exporting.'],
    [
      'scripts only in a symbol',
      () => scripted([], { symbols: [{ id: 's', name: 'S', width: 10, height: 10, shapes: [], timeline: { duration: 2, keys: [], frameScripts: [{ frame: 0, source: 'timeline.stop();' }] } }] } as never),
      'Attach at least one main-timeline script before exporting.',
    ],
  ])('refuses a document with %s', async (_case, project, message) => {
    await expect(build(project())).rejects.toThrow(message);
    expect(requests).toEqual([]);
  });

  const bytes = (...values: number[]) => new Uint8Array(values);
  it.each<[string, () => void, string]>([
    ['a runtime from another origin', () => void (standaloneScripts.runtime = 'http://elsewhere.test/runtime.js'), 'The standalone runtime must come from this editor build.'],
    ['a runtime that is a data address', () => void (standaloneScripts.runtime = 'data:text/javascript,1'), 'The standalone runtime must come from this editor build.'],
    ['a refused request (a redirect, with redirects refused)', () => void (served.runtime.fail = true), 'The standalone runtime could not be loaded as JavaScript.'],
    ['a missing file', () => void (served.worker = { status: 404, body: 'Not found.' }), 'The standalone runtime could not be loaded as JavaScript.'],
    ['a file of another media type', () => void (served.runtime.type = 'text/plain'), 'The standalone runtime could not be loaded as JavaScript.'],
    ['text that is not UTF-8', () => void (served.worker.body = bytes(0x61, 0xff, 0x62)), 'The standalone runtime could not be loaded as JavaScript.'],
    ['a runtime of 2 MiB and one byte', () => void (served.runtime.body = 'x'.repeat(2 * 1024 * 1024 + 1)), 'The standalone runtime exceeds its byte budget.'],
    ['an empty worker', () => void (served.worker.body = ''), 'The standalone runtime is empty.'],
  ])('refuses %s', async (_case, change, message) => {
    change();
    await expect(build(twoFrames())).rejects.toThrow(message);
  });

  it('takes the registered script media types, in any case and with parameters, and a runtime of exactly 2 MiB', async () => {
    served.runtime = { type: 'Application/JavaScript; charset=utf-8', body: 'x'.repeat(2 * 1024 * 1024) };
    served.worker = { type: 'application/x-javascript', body: WORKER };
    await expect(build(twoFrames())).resolves.toContain('<script>xxx');
  });

  it('counts the page in UTF-8 bytes against 64 MiB', () => {
    const full = 'é'.repeat(32 * 1024 * 1024);
    expect(() => assertPageBudget(full)).not.toThrow();
    expect(() => assertPageBudget(`${full}x`)).toThrow('Interactive HTML exceeds 64 MiB.');
  });

  it('stops at the caller\'s check and at cancellation', async () => {
    let calls = 0;
    await expect(build(twoFrames(), () => {
      if (++calls === 3) throw new Error('Script preview changed during export.');
    })).rejects.toThrow('Script preview changed during export.');
    expect(requests).toHaveLength(1);
    const controller = new AbortController();
    controller.abort(new Error('Export cancelled.'));
    await expect(buildInteractiveScriptHTML(twoFrames(), controller.signal, () => undefined)).rejects.toThrow('Export cancelled.');
  });
});

describe('interactiveHtmlName', () => {
  it.each([
    ['Demo: scene #1', 'Demo_ scene _1-interactive.html'],
    ['Ünïcode name_-', 'Ünïcode name_--interactive.html'],
    ['', 'Tavrin-interactive.html'],
  ])('names %j as %j', (name, file) => {
    expect(interactiveHtmlName(name)).toBe(file);
  });
});
