// The language service behind the code editor: completions, quick information
// and diagnostics for one frame body, seen exactly as the compiler sees it (the
// same wrapper, library, API declarations and options; diagnostics come from
// the compile routine itself).
import ts from 'typescript';
import { compileFrameSource, SCRIPT_COMPILER_OPTIONS } from './frameCompiler';
import { FRAME_FUNCTION, FRAME_HEAD } from './frameRecords';
import { checkLanguageRequest, COMPLETION_LIMIT, COMPLETION_TEXT_LIMIT, HOVER_LIMIT, type SourceLanguageResult } from './languageProtocol';
import { SCRIPT_API_DECLARATIONS } from './scriptApiDeclarations';

/** The identifier characters right before `offset`, lower-cased. */
function prefixBefore(text: string, offset: number): string {
  const match = /[$\p{ID_Continue}\u200c\u200d]*$/u.exec(text.slice(0, offset));
  return (match?.[0] ?? '').toLowerCase();
}

/**
 * The text of one version of "frame.ts". It tells the service which stretch
 * changed since an earlier version (the part between the longest common head
 * and tail), so that a keystroke re-parses the edited statements only instead
 * of the whole body.
 */
export function frameSnapshot(text: string): ts.IScriptSnapshot {
  const base = ts.ScriptSnapshot.fromString(text);
  return {
    getText: (start, end) => base.getText(start, end),
    getLength: () => base.getLength(),
    getChangeRange(old) {
      const before = old.getText(0, old.getLength());
      const shorter = Math.min(before.length, text.length);
      let head = 0;
      while (head < shorter && before.charCodeAt(head) === text.charCodeAt(head)) head++;
      let tail = 0;
      while (tail < shorter - head && before.charCodeAt(before.length - 1 - tail) === text.charCodeAt(text.length - 1 - tail)) tail++;
      return ts.createTextChangeRange(ts.createTextSpan(head, before.length - head - tail), text.length - head - tail);
    },
  };
}

export interface SourceLanguageService {
  request(request: unknown): SourceLanguageResult;
  dispose(): void;
}

export function createSourceLanguageService(library: string): SourceLanguageService {
  let text: string | undefined;
  let version = 0;
  let frame = '';
  let snapshot = frameSnapshot(frame);
  let closed = false;
  const fixed = new Map([
    ['lib.d.ts', ts.ScriptSnapshot.fromString(library)],
    ['api.d.ts', ts.ScriptSnapshot.fromString(SCRIPT_API_DECLARATIONS)],
  ]);
  const host: ts.LanguageServiceHost = {
    getCompilationSettings: () => SCRIPT_COMPILER_OPTIONS,
    getScriptFileNames: () => ['frame.ts', 'lib.d.ts', 'api.d.ts'],
    getScriptVersion: (name) => (name === 'frame.ts' ? String(version) : '0'),
    getScriptSnapshot: (name) => (name === 'frame.ts' ? snapshot : fixed.get(name)),
    getCurrentDirectory: () => '',
    getDefaultLibFileName: () => 'lib.d.ts',
    fileExists: (name) => name === 'frame.ts' || fixed.has(name),
    readFile: (name) => (name === 'frame.ts' ? frame : fixed.get(name)?.getText(0, fixed.get(name)!.getLength())),
    useCaseSensitiveFileNames: () => true,
  };
  const service = ts.createLanguageService(host, ts.createDocumentRegistry(true, ''));

  const load = (source: string): number => {
    if (source !== text) {
      text = source;
      version++;
      frame = `${FRAME_HEAD}${source}\n}\n`;
      snapshot = frameSnapshot(frame);
    }
    return FRAME_HEAD.length;
  };

  const complete = (source: string, offset: number): SourceLanguageResult => {
    const position = load(source) + offset;
    const info = service.getCompletionsAtPosition('frame.ts', position, { includeCompletionsForModuleExports: false, includeCompletionsWithInsertText: false });
    const entries = (info?.entries ?? []).filter((entry) => entry.name.length <= COMPLETION_TEXT_LIMIT && entry.name !== FRAME_FUNCTION);
    const prefix = prefixBefore(source, offset);
    const ordered = prefix
      ? [...entries.filter((entry) => entry.name.toLowerCase().startsWith(prefix)), ...entries.filter((entry) => !entry.name.toLowerCase().startsWith(prefix))]
      : entries;
    return { kind: 'complete', items: ordered.slice(0, COMPLETION_LIMIT).map((entry) => ({ label: entry.name, kind: String(entry.kind).slice(0, COMPLETION_TEXT_LIMIT) })) };
  };

  const hover = (source: string, offset: number): SourceLanguageResult => {
    const info = service.getQuickInfoAtPosition('frame.ts', load(source) + offset);
    return { kind: 'hover', text: (info?.displayParts ?? []).map((part) => part.text).join('').slice(0, HOVER_LIMIT) };
  };

  return {
    request(raw) {
      if (closed) throw new Error('Source language service is closed.');
      const request = checkLanguageRequest(raw);
      if (request.kind === 'diagnostics') return { kind: 'diagnostics', diagnostics: compileFrameSource(request.source, library).diagnostics };
      if (request.offset === undefined) throw new Error('Invalid source language position.');
      return request.kind === 'complete' ? complete(request.source, request.offset) : hover(request.source, request.offset);
    },
    dispose() {
      closed = true;
      service.dispose();
    },
  };
}
