// Worker "Tavrin GIF stream": one GIF, then it stops listening.
import { GifStreamProcessor, type GifRequest } from './gifStreamProcessor';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const processor = new GifStreamProcessor();

scope.onmessage = (event: MessageEvent<GifRequest>) => {
  for (const answer of processor.handle(event.data)) {
    const bytes = 'bytes' in answer && answer.bytes instanceof Uint8Array ? [answer.bytes.buffer as ArrayBuffer] : [];
    scope.postMessage(answer, bytes);
  }
  if (processor.closed) scope.onmessage = null;
};
