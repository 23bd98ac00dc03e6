// Owners of the frame scripts of symbol timelines. An owner captures the
// document at one revision, fingerprints it and prepares frame-script changes
// on a validated copy, checking before and after every step that nothing
// moved underneath it. The plain owner serves the main window's script files;
// the isolated owner serves the editor of one symbol's timeline, where the
// symbol is edited apart from the document and the caller's enclosing check
// must pass as well.
import { cloneJson, isThenable, walkData, type DataWalkPolicy } from '../base/plainData';
import { reentryGuard } from '../base/reentryGuard';
import type { FrameScript, Project, SymbolDefinition } from '../document/records';
import { symbolDuration } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { FRAME_SOURCE_LIMIT, utf8Length } from './frameRecords';

/** What the plain owner reads at every check. */
export interface FrameSourceCapture {
  project: Project;
  revision: number;
}

/** What the isolated owner reads at every check. */
export interface IsolatedFrameSourceCapture extends FrameSourceCapture {
  definition: SymbolDefinition;
  frame: number;
  validateEnclosing: () => unknown;
}

/** One change of a symbol frame's script; a null source removes it. */
export interface SymbolFrameSourceRequest {
  symbolId: string;
  frame: number;
  source: string | null;
}

export interface SymbolFrameSourceOwner {
  /** A validated copy of the captured document with the changes applied. */
  prepare(requests: readonly SymbolFrameSourceRequest[]): Project;
  assertCurrent(): void;
  dispose(): void;
}

export interface IsolatedFrameSourceSnapshot {
  project: Project;
  definition: SymbolDefinition;
  frame: number;
  revision: number;
}

export interface IsolatedSymbolFrameSourceOwner {
  snapshot(): IsolatedFrameSourceSnapshot;
  /** The edited definition with the frame's script set, or removed for null. */
  prepare(source: string | null): SymbolDefinition;
  assertCurrent(): void;
  dispose(): void;
}

const REQUEST_LIMIT = 10_000;
const EXECUTABLE = 'Executable original frame source data.';
const INVALID_DATA = 'Invalid original frame source data.';
const UNAVAILABLE = 'Frame source owner is unavailable or reentered.';
const CHANGED = 'Symbol frame source changed. Capture it again.';
const ISOLATED_UNAVAILABLE = 'Isolated frame source owner unavailable or reentered.';
const ISOLATED_CHANGED = 'Isolated symbol frame source changed. Reopen the source editor.';

const fingerprintPolicy: DataWalkPolicy = {
  nonFinite: INVALID_DATA,
  unserializable: INVALID_DATA,
  cycle: INVALID_DATA,
  notPlainRecord: 'Frame source preparation requires plain saved data.',
  notPlainList: 'Frame source preparation requires plain saved data.',
  hole: 'Sparse original frame source data.',
  symbolKey: INVALID_DATA,
  accessor: EXECUTABLE,
  passed(object) {
    if (Object.prototype.hasOwnProperty.call(object, 'toJSON')) throw new Error(EXECUTABLE);
  },
};

/** The JSON text of a value after proving it plain saved data. */
export function plainDataFingerprint(value: unknown): string {
  walkData(value, fingerprintPolicy);
  return JSON.stringify(value) ?? 'undefined';
}

/** Calls an owner's getter, refusing a disposed owner or a re-entered read; a disposal during the read fails with `late`. */
function readGuarded<T>(getter: () => T, gate: { disposed: boolean; reading: boolean }, refused: string, late: string): T {
  if (gate.disposed || gate.reading) throw new Error(refused);
  gate.reading = true;
  let capture: T;
  try {
    capture = getter();
  } finally {
    gate.reading = false;
  }
  if (gate.disposed) throw new Error(late);
  return capture;
}

const isRevision = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

/** The frame's table with the entry replaced, or removed for null, sorted by frame. */
function withFrameScript(scripts: readonly FrameScript[] | undefined, frame: number, source: string | null): FrameScript[] {
  const table = (scripts ?? []).filter((entry) => entry.frame !== frame);
  if (source !== null) table.push({ frame, source });
  return table.sort((a, b) => a.frame - b.frame);
}

function checkRequests(copy: Project, requests: unknown): SymbolFrameSourceRequest[] {
  if (!Array.isArray(requests) || requests.length < 1 || requests.length > REQUEST_LIMIT) throw new Error('Invalid symbol frame source request count.');
  const seen = new Set<string>();
  return requests.map((request: unknown) => {
    if (typeof request !== 'object' || request === null || Array.isArray(request)) throw new Error('Invalid symbol frame source request.');
    const { symbolId, frame, source } = request as Record<string, unknown>;
    const symbol = typeof symbolId === 'string' ? copy.symbols?.find((entry) => entry.id === symbolId) : undefined;
    if (!symbol?.timeline) throw new Error('Choose an existing original symbol timeline.');
    if (!Number.isSafeInteger(frame) || (frame as number) < 0 || (frame as number) >= symbol.timeline.duration) throw new Error('Invalid symbol-local frame source position.');
    if (source !== null && (typeof source !== 'string' || utf8Length(source) > FRAME_SOURCE_LIMIT)) throw new Error('Invalid symbol frame source body.');
    const target = JSON.stringify([symbolId, frame]);
    if (seen.has(target)) throw new Error('Duplicate symbol frame source target.');
    seen.add(target);
    return { symbolId: symbolId as string, frame: frame as number, source: source as string | null };
  });
}

/** The plain owner: prepares changes of symbol frame scripts on the document it captured. */
export function createSymbolFrameSourceOwner(getter: () => FrameSourceCapture): SymbolFrameSourceOwner {
  const gate = { disposed: false, reading: false };
  const read = (): FrameSourceCapture => {
    const capture = readGuarded(getter, gate, UNAVAILABLE, 'Frame source owner was disposed during admission.');
    if (!isRevision(capture?.revision)) throw new Error('Invalid frame source revision.');
    return capture;
  };
  const { project, revision } = read();
  const captured = { project, revision };
  const fingerprint = plainDataFingerprint(project);
  const copy = validateProject(captured.project);
  const checkCurrent = () => {
    const now = read();
    if (now.project !== captured.project || now.revision !== captured.revision || plainDataFingerprint(now.project) !== fingerprint) throw new Error(CHANGED);
  };
  checkCurrent();
  const guarded = reentryGuard(UNAVAILABLE);
  return {
    prepare(requests) {
      if (gate.disposed) throw new Error(UNAVAILABLE);
      return guarded(() => {
        checkCurrent();
        const changes = checkRequests(copy, requests);
        checkCurrent();
        const result = cloneJson(copy);
        for (const change of changes) {
          const timeline = result.symbols!.find((entry) => entry.id === change.symbolId)!.timeline!;
          const table = withFrameScript(timeline.frameScripts, change.frame, change.source);
          if (table.length > 0) timeline.frameScripts = table;
          else delete timeline.frameScripts;
        }
        const validated = validateProject(result);
        checkCurrent();
        return validated;
      });
    },
    assertCurrent() {
      guarded(checkCurrent, 'Frame source owner reentered.');
    },
    dispose() {
      gate.disposed = true;
    },
  };
}

/** The isolated owner: one frame of one symbol edited apart from the document, under the caller's enclosing check. */
export function createIsolatedSymbolFrameSourceOwner(getter: () => IsolatedFrameSourceCapture): IsolatedSymbolFrameSourceOwner {
  const gate = { disposed: false, reading: false };
  let enclosing: (() => unknown) | undefined;
  const read = (): IsolatedFrameSourceCapture => {
    const capture = readGuarded(getter, gate, ISOLATED_UNAVAILABLE, ISOLATED_UNAVAILABLE);
    if (!isRevision(capture?.revision) || typeof capture.validateEnclosing !== 'function') throw new Error('Invalid isolated frame source ownership.');
    enclosing ??= capture.validateEnclosing;
    return capture;
  };
  const captured = read();
  const { definition, frame, revision } = captured;
  const fingerprint = plainDataFingerprint(definition);
  if (!definition?.timeline || !Number.isSafeInteger(frame) || frame < 0 || frame >= symbolDuration(definition)) throw new Error('Choose an existing original symbol timeline frame.');
  const document = createSymbolFrameSourceOwner(() => {
    const now = read();
    return { project: now.project, revision: now.revision };
  });
  const same = (now: IsolatedFrameSourceCapture) =>
    now.definition === definition && now.frame === frame && now.revision === revision && plainDataFingerprint(now.definition) === fingerprint;
  let admitting = false;
  const admit = () => {
    if (admitting) throw new Error('Isolated frame source admission reentered.');
    admitting = true;
    try {
      if (!same(read())) throw new Error(ISOLATED_CHANGED);
      if (isThenable(enclosing!())) throw new Error('Isolated source admission must be synchronous.');
      document.assertCurrent();
      if (!same(read())) throw new Error('Isolated symbol frame source changed during admission.');
    } finally {
      admitting = false;
    }
  };
  let edited: Project;
  let local: SymbolFrameSourceOwner;
  try {
    admit();
    if (!captured.project.symbols?.some((entry) => entry.id === definition.id)) throw new Error('Missing enclosing symbol definition.');
    edited = validateProject({ ...captured.project, symbols: captured.project.symbols.map((entry) => (entry.id === definition.id ? definition : entry)) });
    admit();
    const fixed = { project: edited, revision: 0 };
    local = createSymbolFrameSourceOwner(() => fixed);
  } catch (error) {
    document.dispose();
    throw error;
  }
  const definitionOf = (project: Project) => project.symbols!.find((entry) => entry.id === definition.id)!;
  const usable = () => {
    if (gate.disposed || admitting) throw new Error(ISOLATED_UNAVAILABLE);
  };
  return {
    snapshot() {
      usable();
      admit();
      const project = cloneJson(edited);
      admit();
      return { project, definition: definitionOf(project), frame, revision };
    },
    prepare(source) {
      usable();
      admit();
      const project = local.prepare([{ symbolId: definition.id, frame, source }]);
      admit();
      return definitionOf(project);
    },
    assertCurrent() {
      usable();
      admit();
    },
    dispose() {
      gate.disposed = true;
      document.dispose();
      local.dispose();
    },
  };
}
