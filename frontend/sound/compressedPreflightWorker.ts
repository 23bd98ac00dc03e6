// Worker "Tavrin compressed audio preflight": walks one compressed file and
// answers its admission with the same buffer transferred back, then ends.
import { admitCompressedAudio } from './compressedAdmission';
import { caughtErrorText } from './wavCodec';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = (event: MessageEvent) => {
  scope.onmessage = null;
  try {
    const request = event.data as { buffer: ArrayBuffer; format: string; maxPcmBytes: number };
    const admission = admitCompressedAudio(new Uint8Array(request.buffer), request.format, request.maxPcmBytes);
    scope.postMessage({ admission, buffer: request.buffer }, [request.buffer]);
  } catch (error) {
    scope.postMessage({ error: caughtErrorText(error) });
  }
};
