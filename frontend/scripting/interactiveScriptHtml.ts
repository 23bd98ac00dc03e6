// Interactive script HTML: one page that plays the document and runs its
// saved main-timeline frame scripts offline. It is the player page in
// script-artwork mode, locked down by a content security policy, with a small
// control section, the compiled program with the bounded engine's worker
// text, and the standalone runtime, both read from the editor's own served
// files.
import { runtime as runtimeAddress, worker as workerAddress } from 'virtual:tavrin-standalone-script';
import { downloadBytes } from '../base/download';
import type { Project } from '../document/records';
import { compileScriptProgram } from './compileClient';
import { raceSignal } from '../export/frameRaster';
import { escapeScriptClose, scriptJson } from '../export/htmlPage';
import { pageFileStem } from '../export/htmlExportRunners';
import { buildHtmlPlayer } from '../export/htmlPlayer';
import { documentHasSound, SOUND_NOT_INCLUDED } from '../export/soundNotice';

export const INTERACTIVE_POLICY =
  "default-src 'none'; script-src 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'unsafe-inline'; worker-src blob:; img-src data: blob:; font-src data: blob:; connect-src 'none'; base-uri 'none'; form-action 'none'";

const SCRIPT_BUDGET = 2 * 1024 * 1024;
const PAGE_BUDGET = 64 * 1024 * 1024;
const SCRIPT_TYPES = new Set(['text/javascript', 'application/javascript', 'application/x-javascript']);
const NOT_A_SCRIPT = 'The standalone runtime could not be loaded as JavaScript.';
const EXPORT_DEADLINE = 60_000;

/** Where the runtime and the worker are read from: the editor's own served files, on its own origin. */
export const standaloneScripts = {
  runtime: runtimeAddress,
  worker: workerAddress,
  origin: (): string => globalThis.location.origin,
  fetch: (address: string, init: RequestInit): Promise<Response> => fetch(address, init),
};

/**
 * Reads one served script as text: same origin only, no redirect followed, a
 * successful answer of a script media type, strict UTF-8 within its budget.
 */
async function readServedScript(address: string, signal: AbortSignal): Promise<string> {
  const origin = standaloneScripts.origin();
  let url: URL;
  try {
    url = new URL(address, origin);
  } catch {
    throw new Error('The standalone runtime must come from this editor build.');
  }
  if (url.origin !== origin || !/^https?:$/.test(url.protocol)) throw new Error('The standalone runtime must come from this editor build.');
  let response: Response;
  try {
    response = await standaloneScripts.fetch(url.href, { redirect: 'error', credentials: 'same-origin', cache: 'no-cache', signal });
  } catch (error) {
    if (signal.aborted) throw signal.reason;
    throw new Error(NOT_A_SCRIPT, { cause: error });
  }
  const mediaType = (response.headers.get('content-type') ?? '').split(';')[0].trim().toLowerCase();
  if (!response.ok || response.redirected || response.body === null || !SCRIPT_TYPES.has(mediaType)) {
    await response.body?.cancel().catch(() => undefined);
    throw new Error(NOT_A_SCRIPT);
  }
  const reader = response.body.getReader();
  const decoder = new TextDecoder('utf-8', { fatal: true });
  const parts: string[] = [];
  let bytes = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      bytes += value.byteLength;
      if (bytes > SCRIPT_BUDGET) throw new Error('The standalone runtime exceeds its byte budget.');
      parts.push(decodeChunk(decoder, value));
    }
    parts.push(decodeChunk(decoder));
  } catch (error) {
    await reader.cancel().catch(() => undefined);
    if (signal.aborted) throw signal.reason;
    throw error;
  }
  if (bytes === 0) throw new Error('The standalone runtime is empty.');
  return parts.join('');
}

function decodeChunk(decoder: TextDecoder, bytes?: Uint8Array): string {
  try {
    return bytes ? decoder.decode(bytes, { stream: true }) : decoder.decode();
  } catch {
    throw new Error(NOT_A_SCRIPT);
  }
}

const CONTROLS_STYLE = [
  'body{grid-template-rows:minmax(0,1fr) auto;color:#f4f5f8;font:16px system-ui,sans-serif}',
  'canvas{max-height:100%}',
  '.script-controls{display:grid;justify-items:center;padding:12px;gap:8px}',
  '.script-controls form{display:flex;flex-wrap:wrap;justify-content:center;align-items:center;gap:8px}',
  '.script-controls p{margin:0}',
].join('');

const CONTROLS = [
  `<style>${CONTROLS_STYLE}</style>`,
  '<section class="script-controls" aria-label="Script playback">',
  '<div><button type="button" id="script-play" disabled>Play scripts</button> <button type="button" id="script-step" disabled>Step script</button></div>',
  '<form id="script-input"><label>Script input JSON <input type="text" maxlength="65536" value="{}" spellcheck="false" autocomplete="off"></label> <button type="submit" disabled>Send JSON</button></form>',
  '<p id="script-status" role="status">Preparing script playback…</p>',
  '</section>',
].join('\n');

const CHARSET = '<meta charset="utf-8">';

/** The document as one interactive HTML page; each refusal is one message, and nothing is made. */
export async function buildInteractiveScriptHTML(project: Project, signal: AbortSignal, validate: () => void): Promise<string> {
  const check = () => {
    if (signal.aborted) throw signal.reason;
    validate();
  };
  check();
  const scripts = [...(project.frameScripts ?? [])].sort((a, b) => a.frame - b.frame);
  if (scripts.length === 0) throw new Error('Attach at least one main-timeline script before exporting.');

  const timeline = { duration: project.duration, fps: project.fps, seed: 0, ...(project.frameLabels ? { frameLabels: project.frameLabels } : {}) };
  const compiled = await compileScriptProgram(timeline, scripts.map(({ frame, source }) => ({ frame, source })), { signal, standalone: true });
  check();
  if (!compiled.program) {
    const first = compiled.diagnostics[0];
    throw new Error(first ? `Frame ${first.frame + 1}, line ${first.line}: ${first.message}` : 'No standalone script program was produced.');
  }

  const runtime = await readServedScript(standaloneScripts.runtime, signal);
  check();
  const worker = await readServedScript(standaloneScripts.worker, signal);
  check();

  const player = buildHtmlPlayer(project, { scriptArtwork: true });
  check();
  const charsetAt = player.indexOf(CHARSET);
  const bodyEnd = player.lastIndexOf('</body>');
  if (charsetAt < 0 || bodyEnd < 0) throw new Error('The player page cannot carry interactive scripts.');
  const record = scriptJson({ config: compiled.program.config, frames: compiled.program.frames, worker });
  const policy = `<meta http-equiv="Content-Security-Policy" content="${INTERACTIVE_POLICY}">`;
  const page = [
    player.slice(0, charsetAt + CHARSET.length),
    `\n${policy}`,
    player.slice(charsetAt + CHARSET.length, bodyEnd),
    `${CONTROLS}\n`,
    `<script id="script-program" type="application/json">${record}</script>\n`,
    `<script>${escapeScriptClose(runtime)}</script>\n`,
    player.slice(bodyEnd),
  ].join('');
  assertPageBudget(page);
  check();
  return page;
}

/** The page may take at most 64 MiB as UTF-8. */
export function assertPageBudget(page: string): void {
  if (new TextEncoder().encode(page).byteLength > PAGE_BUDGET) throw new Error('Interactive HTML exceeds 64 MiB.');
}

/** The stem of a downloaded script file: the document name with other characters than letters, digits, blank, "_" and "-" as "_". */
export function scriptFileStem(name: string): string {
  const safe = pageFileStem(name);
  return safe === '' ? 'Tavrin' : safe;
}

export const interactiveHtmlName = (name: string): string => `${scriptFileStem(name)}-interactive.html`;

export interface InteractiveDownloadHooks {
  signal?: AbortSignal;
  /** The caller's check that its source did not change; throws its refusal. */
  validate?: () => void;
  status?: (text: string) => void;
}

/**
 * Builds the interactive page of the document within 60 seconds and
 * downloads it; answers the closing status line.
 */
export async function downloadInteractiveScriptHTML(project: Project, hooks: InteractiveDownloadHooks = {}): Promise<string> {
  hooks.status?.('Preparing interactive script HTML…');
  const controller = new AbortController();
  const forward = () => controller.abort(hooks.signal?.reason);
  if (hooks.signal?.aborted) forward();
  hooks.signal?.addEventListener('abort', forward, { once: true });
  const timer = setTimeout(() => controller.abort(new Error('Interactive HTML export timed out.')), EXPORT_DEADLINE);
  const validate = hooks.validate ?? (() => undefined);
  try {
    const page = await raceSignal(buildInteractiveScriptHTML(project, controller.signal, validate), controller.signal);
    validate();
    downloadBytes(new TextEncoder().encode(page), interactiveHtmlName(project.name), 'text/html');
    return documentHasSound(project) ? `Downloaded interactive script HTML. ${SOUND_NOT_INCLUDED}` : 'Downloaded interactive script HTML.';
  } finally {
    clearTimeout(timer);
    hooks.signal?.removeEventListener('abort', forward);
  }
}
