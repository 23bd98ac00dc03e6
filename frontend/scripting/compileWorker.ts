// The compile worker: answers exactly one request with the JSON text of the
// compiled frame, or null for a malformed request, an oversized reply or an
// internal failure.
import { compileFrameSource } from './frameCompiler';
import { FRAME_LIBRARY } from './frameLibrary';

const REPLY_LIMIT = 4 * 1024 * 1024;

/** The reply to one compile request. */
export function answerCompileRequest(request: unknown): string | null {
  let source: unknown = request;
  let breakpointLine: number | undefined;
  let standalone = false;
  if (typeof request === 'object' && request !== null && !Array.isArray(request)) {
    const record = request as { source?: unknown; breakpointLine?: unknown; standalone?: unknown };
    source = record.source;
    if (record.breakpointLine !== undefined) {
      if (!Number.isSafeInteger(record.breakpointLine) || (record.breakpointLine as number) < 1) return null;
      breakpointLine = record.breakpointLine as number;
    }
    standalone = record.standalone === true;
  }
  if (typeof source !== 'string') return null;
  try {
    const text = JSON.stringify(compileFrameSource(source, FRAME_LIBRARY, breakpointLine, standalone));
    return new TextEncoder().encode(text).length > REPLY_LIMIT ? null : text;
  } catch {
    return null;
  }
}

const scope = globalThis as unknown as { onmessage: ((event: MessageEvent) => void) | null; postMessage(message: unknown): void };
// Tests import the answering function; only a worker scope listens.
if (typeof (globalThis as { WorkerGlobalScope?: unknown }).WorkerGlobalScope !== 'undefined') {
  // Load the compiler's lazily built parts and parse the declarations before the
  // request arrives: a worker started ahead of its compile is then ready at once.
  answerCompileRequest('');
  scope.onmessage = (event) => {
    scope.onmessage = null;
    scope.postMessage(answerCompileRequest(event.data));
  };
}
