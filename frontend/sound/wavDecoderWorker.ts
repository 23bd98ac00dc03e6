// Worker "Tavrin WAV decoder": decodes one WAV and ends.
import { caughtErrorText, decodePcm16Wav, type DecodeBudgets } from './wavCodec';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = (event: MessageEvent) => {
  scope.onmessage = null;
  try {
    const request = event.data as { bytes: unknown; options: DecodeBudgets };
    const audio = decodePcm16Wav(request.bytes, request.options);
    scope.postMessage(
      { ok: true, result: { channels: audio.channels, sampleRate: audio.sampleRate, frames: audio.frames } },
      audio.channels.map((channel) => channel.buffer),
    );
  } catch (error) {
    scope.postMessage({ ok: false, error: caughtErrorText(error) });
  }
};
