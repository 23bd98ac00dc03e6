import { describe, expect, it } from 'vitest';
import { createAudioPlayback, createPlaybackBuffer, createTimelineAudioLoop, type PlaybackContext } from './audioPlayback';

/** An audio context whose clock the test moves; `resumes` says whether resuming reaches "running". */
function fakeContext(sampleRate = 48_000, resumes = true) {
  const started: { when: number; offset: number; loop: boolean }[] = [];
  const sources: { stopped: boolean; onended: (() => void) | null }[] = [];
  const context = {
    state: 'suspended' as AudioContextState,
    sampleRate,
    currentTime: 0,
    destination: {} as AudioDestinationNode,
    createBuffer: (channels: number, length: number, rate: number) =>
      ({ numberOfChannels: channels, length, sampleRate: rate, copyToChannel() {} }) as unknown as AudioBuffer,
    createBufferSource() {
      const source = {
        buffer: null as AudioBuffer | null,
        loop: false,
        stopped: false,
        onended: null as (() => void) | null,
        connect() {},
        disconnect() {},
        start(when: number, offset: number) {
          started.push({ when, offset, loop: source.loop });
        },
        stop() {
          source.stopped = true;
        },
      };
      sources.push(source);
      return source as unknown as AudioBufferSourceNode;
    },
    async resume() {
      if (resumes) context.state = 'running';
    },
  };
  return { context: context as PlaybackContext & { state: AudioContextState; currentTime: number }, started, sources };
}

const silence = (length: number, channels = 1) => Array.from({ length: channels }, () => new Float32Array(length));

describe('audio playback', () => {
  it.each<[string, (context: PlaybackContext) => unknown, string]>([
    ['another rate', (c) => createPlaybackBuffer(c, silence(4), 4, 44_100), 'Audio context rate must match the prepared mix.'],
    ['three channels', (c) => createPlaybackBuffer(c, silence(4, 3), 4, 48_000), 'Invalid or oversized playback PCM.'],
    ['more than 128 MiB', (c) => createPlaybackBuffer(c, [new Float32Array(1)], 33_554_433, 48_000), 'Invalid or oversized playback PCM.'],
    ['a short channel', (c) => createPlaybackBuffer(c, [new Float32Array(4), new Float32Array(3)], 4, 48_000), 'Playback channels must match the prepared range.'],
    ['a sample above 1', (c) => createPlaybackBuffer(c, [new Float32Array([0, 1.5])], 2, 48_000), 'Invalid playback samples.'],
    ['a NaN sample', (c) => createPlaybackBuffer(c, [new Float32Array([Number.NaN, 0])], 2, 48_000), 'Invalid playback samples.'],
  ])('refuses a playback buffer with %s', (_case, make, message) => {
    expect(() => make(fakeContext().context)).toThrow(message);
  });

  it('plays from the sought frame on the context clock, pauses, and refuses use after dispose', async () => {
    const { context, started, sources } = fakeContext();
    const playback = createAudioPlayback(context, silence(48_000), { startFrame: 0, endFrame: 24, fps: 24, sampleRate: 48_000 });
    expect(playback.seek(12)).toMatchObject({ frame: 12, sample: 24_000, playing: false });
    context.currentTime = 1;
    expect(await playback.play()).toMatchObject({ frame: 12, playing: true });
    expect(started).toEqual([{ when: 0, offset: 0.5, loop: false }]);
    context.currentTime = 1.25;
    expect(playback.position()).toMatchObject({ frame: 18, sample: 36_000 });
    expect(playback.pause()).toMatchObject({ frame: 18, playing: false });
    expect(sources[0].stopped).toBe(true);
    playback.dispose();
    expect(() => playback.position()).toThrow('Audio playback is disposed or its context closed.');
  });

  it('answers null to a superseded start and refuses a context that stays suspended', async () => {
    const { context } = fakeContext();
    const playback = createAudioPlayback(context, silence(48_000), { startFrame: 0, endFrame: 24, fps: 24, sampleRate: 48_000 });
    const first = playback.play();
    playback.pause();
    expect(await first).toBeNull();
    const silent = fakeContext(48_000, false).context;
    await expect(createAudioPlayback(silent, silence(48_000), { startFrame: 0, endFrame: 24, fps: 24, sampleRate: 48_000 }).play()).rejects.toThrow(
      'Audio context did not resume.',
    );
  });

  it('loops the timeline and counts frames across repetitions', () => {
    const { context, started } = fakeContext();
    context.state = 'running';
    context.currentTime = 2;
    const loop = createTimelineAudioLoop(context, silence(96_000), 24, 48, 40);
    expect(started).toEqual([{ when: 2, offset: 80_000 / 48_000, loop: true }]);
    context.currentTime = 2 + 1 / 3;
    expect(loop.position()).toEqual({ frame: 0, absoluteFrame: 48 });
    loop.stop();
    expect(() => loop.position()).toThrow('Timeline audio playback has ended.');
  });

  it.each([
    ['a suspended context', 'suspended', 24, 0],
    ['a frame past the end', 'running', 24, 48],
    ['fps above the rate', 'running', 96_000, 0],
  ] as const)('refuses to loop with %s', (_case, state, fps, first) => {
    const { context } = fakeContext();
    context.state = state;
    expect(() => createTimelineAudioLoop(context, silence(96_000), fps, 48, first)).toThrow('Invalid timeline audio playback position or context.');
  });
});
