// Worker "Tavrin WAV stream": one chunked WAV stream, then it stops listening.
import { WavChunkProcessor } from './wavChunks';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const processor = new WavChunkProcessor();

scope.onmessage = (event: MessageEvent) => {
  const reply = processor.handle(event.data);
  scope.postMessage(reply.message, reply.transfer);
  if (processor.isClosed) scope.onmessage = null;
};
