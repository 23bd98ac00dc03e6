// Worker "Tavrin PCM mixer": mixes one request and ends, transferring the
// mixed channels back.
import { mixTimelinePcm, type MixerClip, type MixerOptions } from './timelineMix';
import { caughtErrorText } from './wavCodec';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = (event: MessageEvent) => {
  scope.onmessage = null;
  try {
    const request = event.data as { clips: MixerClip[]; options: MixerOptions };
    const result = mixTimelinePcm(request.clips, request.options);
    scope.postMessage({ ok: true, result }, result.channels.map((channel) => channel.buffer));
  } catch (error) {
    scope.postMessage({ ok: false, error: caughtErrorText(error) });
  }
};
