// The language service behind the code editor: completions, quick information
// and diagnostics for one frame body, seen exactly as the compiler sees it (the
// same wrapper, library, API declarations and options; diagnostics come from
// the compile routine itself).
import ts from 'typescript';
import { compileFrameSource, FRAME_FUNCTION, FRAME_HEAD, FRAME_SOURCE_LIMIT, SCRIPT_COMPILER_OPTIONS, utf8Length, type ScriptDiagnostic } from './frameCompiler';
import { SCRIPT_API_DECLARATIONS } from './scriptApiDeclarations';

export type SourceLanguageKind = 'complete' | 'hover' | 'diagnostics';

export interface SourceLanguageRequest {
  kind: SourceLanguageKind;
  source: string;
  offset?: number;
}

export interface CompletionItem {
  label: string;
  kind: string;
}

export type SourceLanguageResult =
  | { kind: 'complete'; items: CompletionItem[] }
  | { kind: 'hover'; text: string }
  | { kind: 'diagnostics'; diagnostics: ScriptDiagnostic[] };

export const COMPLETION_LIMIT = 100;
export const COMPLETION_TEXT_LIMIT = 128;
export const HOVER_LIMIT = 2_000;

const KINDS = new Set(['complete', 'hover', 'diagnostics']);

/** Whether a request keeps the protocol's rules; throws the sentence for the rule it breaks. */
export function checkLanguageRequest(request: unknown): SourceLanguageRequest {
  const record = request as Partial<SourceLanguageRequest> | null;
  if (typeof record !== 'object' || record === null || !KINDS.has(record.kind as string) || typeof record.source !== 'string' ||
    record.source.length > FRAME_SOURCE_LIMIT || utf8Length(record.source) > FRAME_SOURCE_LIMIT)
    throw new Error('Invalid source language request.');
  if (record.offset !== undefined && (!Number.isSafeInteger(record.offset) || record.offset < 0 || record.offset > record.source.length))
    throw new Error('Invalid source language position.');
  return record as SourceLanguageRequest;
}

/** The identifier characters right before `offset`, lower-cased. */
function prefixBefore(text: string, offset: number): string {
  const match = /[$\p{ID_Continue}\u200c\u200d]*$/u.exec(text.slice(0, offset));
  return (match?.[0] ?? '').toLowerCase();
}

export interface SourceLanguageService {
  request(request: unknown): SourceLanguageResult;
  dispose(): void;
}

export function createSourceLanguageService(library: string): SourceLanguageService {
  let text: string | undefined;
  let version = 0;
  let frame = '';
  let closed = false;
  const fixed = new Map([
    ['lib.d.ts', ts.ScriptSnapshot.fromString(library)],
    ['api.d.ts', ts.ScriptSnapshot.fromString(SCRIPT_API_DECLARATIONS)],
  ]);
  const host: ts.LanguageServiceHost = {
    getCompilationSettings: () => SCRIPT_COMPILER_OPTIONS,
    getScriptFileNames: () => ['frame.ts', 'lib.d.ts', 'api.d.ts'],
    getScriptVersion: (name) => (name === 'frame.ts' ? String(version) : '0'),
    getScriptSnapshot: (name) => (name === 'frame.ts' ? ts.ScriptSnapshot.fromString(frame) : fixed.get(name)),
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
