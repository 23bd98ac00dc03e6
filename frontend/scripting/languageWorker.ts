// The language worker: one long-lived service per code editor, answering
// id-tagged requests with a result or the error's sentence.
import { FRAME_LIBRARY } from './frameLibrary';
import { createSourceLanguageService, type SourceLanguageService } from './languageService';

/** The answer to one message, or null for a message without a valid id. */
export function answerLanguageMessage(service: SourceLanguageService, data: unknown): { id: number; result?: unknown; error?: string } | null {
  const { id, request } = (data ?? {}) as { id?: unknown; request?: unknown };
  if (!Number.isSafeInteger(id) || (id as number) < 1) return null;
  try {
    return { id: id as number, result: service.request(request) };
  } catch (error) {
    return { id: id as number, error: error instanceof Error ? error.message : 'Source language request failed.' };
  }
}

const scope = globalThis as unknown as { onmessage: ((event: MessageEvent) => void) | null; postMessage(message: unknown): void };
// Tests import the answering function; only a worker scope listens.
if (typeof (globalThis as { WorkerGlobalScope?: unknown }).WorkerGlobalScope !== 'undefined') {
  const service = createSourceLanguageService(FRAME_LIBRARY);
  // Load the declarations once before the first request, then say so: a request's deadline runs from here.
  service.request({ kind: 'complete', source: '', offset: 0 });
  service.request({ kind: 'diagnostics', source: '' });
  scope.onmessage = (event) => {
    const answer = answerLanguageMessage(service, event.data);
    if (answer) scope.postMessage(answer);
  };
  scope.postMessage({ ready: true });
}
