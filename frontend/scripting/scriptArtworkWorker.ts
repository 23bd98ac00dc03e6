// The "Tavrin artwork compiler" worker: one request, one answer.
import { answerArtworkRequest } from './scriptArtworkCompiler';

const scope = self as unknown as { onmessage: ((event: MessageEvent) => void) | null; postMessage(message: unknown): void };
scope.onmessage = (event) => {
  scope.onmessage = null;
  scope.postMessage(answerArtworkRequest(event.data));
};
