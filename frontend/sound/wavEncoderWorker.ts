// Worker "Tavrin WAV encoder": encodes one canonical WAV and ends.
import { caughtErrorText, encodePcm16Wav } from './wavCodec';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = (event: MessageEvent) => {
  scope.onmessage = null;
  try {
    const request = event.data as { channels: Float32Array[]; sampleRate: number; options: { maxBytes: number }; clampDecoded: boolean };
    const bytes = encodePcm16Wav(request.channels, request.sampleRate, request.options?.maxBytes, request.clampDecoded === true);
    scope.postMessage({ ok: true, bytes }, [bytes.buffer]);
  } catch (error) {
    scope.postMessage({ ok: false, error: caughtErrorText(error) });
  }
};
