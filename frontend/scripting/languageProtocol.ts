// The requests and answers between a code editor and its language worker, with
// the limits both sides check.
import { FRAME_SOURCE_LIMIT, utf8Length, type ScriptDiagnostic } from './frameRecords';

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

