import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WorkerLike } from '../base/workerRequest';
import type { Asset, Project } from '../document/records';
import { wavWorkers } from '../sound/wavClient';
import { canonicalWavHeader, decodePcm16Wav, encodePcm16Wav } from '../sound/wavCodec';
import { createScriptPreviewSound, replaySoundPlatform, type ScriptSoundCue, type ScriptSoundContext } from './scriptPreviewSound';

const realWorkers = { ...wavWorkers };
const realPlatform = { ...replaySoundPlatform };
afterEach(() => {
  Object.assign(wavWorkers, realWorkers);
  Object.assign(replaySoundPlatform, realPlatform);
  vi.useRealTimers();
});

/** A worker that answers `answer(message)` on the next turn. */
const answering =
  (answer: (message: any) => unknown) =>
  (): WorkerLike => {
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage: (message) => setTimeout(() => worker.onmessage?.({ data: answer(message) }), 0),
      terminate() {},
    };
    return worker;
  };

// The codec itself runs in place of its workers.
const realCodec = () => {
  wavWorkers.decoder = answering(({ bytes, options }) => ({ ok: true, result: decodePcm16Wav(bytes, options) }));
  wavWorkers.encoder = answering(({ channels, sampleRate, options, clampDecoded }) => ({ ok: true, bytes: encodePcm16Wav(channels, sampleRate, options.maxBytes, clampDecoded) }));
};
// A decoder that answers silence of the size a bare 44-byte header claims, for sounds too long to write out.
const headerCodec = () => {
  wavWorkers.decoder = answering(({ bytes }) => {
    const view = new DataView(bytes.buffer);
    const channels = view.getUint16(22, true);
    const frames = view.getUint32(40, true) / channels / 2;
    return { ok: true, result: { channels: Array.from({ length: channels }, () => new Float32Array(frames)), sampleRate: view.getUint32(24, true), frames } };
  });
};

interface Sound {
  id: string;
  rate: number;
  channels: 1 | 2;
  frames: number;
}
const beep: Sound = { id: 'beep', rate: 8_000, channels: 1, frames: 8_000 };
const hum: Sound = { id: 'hum', rate: 16_000, channels: 2, frames: 4_000 };

function project(sounds: readonly Sound[]): Pick<Project, 'assets' | 'symbols' | 'libraryLinks'> {
  const assets: Asset[] = sounds.map(({ id, rate, channels, frames }) => ({ id, path: `audio/${id}.wav`, audio: { name: id, format: 'pcm16-wav', sampleRate: rate, channels, frames } }));
  return { assets, symbols: [], libraryLinks: sounds.map(({ id }) => ({ kind: 'audio', id, name: id })) };
}

const wavOf = ({ rate, channels, frames }: Sound) => encodePcm16Wav(Array.from({ length: channels }, () => new Float32Array(frames).fill(0.25)), rate);

/** A reader of the sounds' WAVs (or `bytes` for all) that logs each path it reads. */
function reader(sounds: readonly Sound[], log: string[] = [], bytes?: (sound: Sound) => Uint8Array) {
  return async (path: string, _signal: AbortSignal, assetId: string) => {
    log.push(path);
    const sound = sounds.find((entry) => entry.id === assetId)!;
    return (bytes ?? wavOf)(sound);
  };
}

interface Started {
  buffer: string;
  when: number;
  offset: number;
  gain: number;
  stop?: number;
  stopped: boolean;
}

/** An audio graph that logs the voices it is asked to play; buffers are named after their rate and channels. */
function graph(clock: { state: AudioContextState; currentTime: number }) {
  const voices: Started[] = [];
  const context = {
    get state() {
      return clock.state;
    },
    get currentTime() {
      return clock.currentTime;
    },
    destination: { name: 'out' },
    createBuffer: (channels: number, length: number, sampleRate: number) =>
      ({ numberOfChannels: channels, length, sampleRate, copyToChannel() {}, name: `${sampleRate}/${channels}` }) as unknown as AudioBuffer,
    createGain: () => {
      const gain = { gain: { value: 1 }, connect: (to: unknown) => to, disconnect() {} };
      return gain as unknown as GainNode;
    },
    createBufferSource: () => {
      let voice: Started | undefined;
      const source = {
        buffer: null as AudioBuffer | null,
        onended: null,
        connect: (gain: { gain: { value: number } }) => {
          source.gain = gain;
          return gain;
        },
        gain: undefined as { gain: { value: number } } | undefined,
        disconnect() {},
        start(when: number, offset: number) {
          voice = { buffer: (source.buffer as unknown as { name: string }).name, when, offset, gain: source.gain!.gain.value, stopped: false };
          voices.push(voice);
        },
        stop(when?: number) {
          if (when === undefined) voice!.stopped = true;
          else voice!.stop = when;
        },
      };
      return source as unknown as AudioBufferSourceNode;
    },
  };
  return { context: context as unknown as ScriptSoundContext, voices };
}

/** An offline renderer that logs its size and voices and renders a constant 0.5 (or waits for `hold`). */
function offline(log: { size?: number[]; voices: Started[] }, hold?: Promise<void>) {
  replaySoundPlatform.renderer = (channels, frames, sampleRate) => {
    log.size = [channels, frames, sampleRate];
    const { context, voices } = graph({ state: 'running', currentTime: 0 });
    log.voices = voices;
    return {
      destination: context.destination,
      createBufferSource: () => context.createBufferSource(),
      createGain: () => context.createGain(),
      startRendering: async () => {
        await hold;
        return { length: frames, numberOfChannels: channels, sampleRate, copyFromChannel: (data: Float32Array) => data.fill(0.5) } as unknown as AudioBuffer;
      },
    };
  };
}

const play = (tick: number, id: string, origin = tick, offset = 0, gain = 1): ScriptSoundCue => ({ tick, value: [id, origin, offset, gain] });
const pause = (tick: number, id: string, offset: number): ScriptSoundCue => ({ tick, value: [id, tick, offset, 1, true] });
const silence = (tick: number): ScriptSoundCue => ({ tick, value: null });

describe('the script sound schedule', () => {
  const cues257 = Array.from({ length: 257 }, (_, tick) => silence(tick));
  it.each<[string, unknown, unknown, string]>([
    ['no cue', [], 24, 'Invalid script sound schedule.'],
    ['257 cues', cues257, 24, 'Invalid script sound schedule.'],
    ['a frame rate of zero', [silence(0)], 0, 'Invalid script sound schedule.'],
    ['a frame rate that is no number', [silence(0)], '24', 'Invalid script sound schedule.'],
    ['a cue that is no object', [[0, null]], 24, 'Invalid script sound schedule.'],
    ['a cue without a value', [{ tick: 0 }], 24, 'Invalid script sound schedule.'],
    ['two cues on one tick', [silence(3), silence(3)], 24, 'Invalid script sound cue time.'],
    ['ticks going back', [silence(3), silence(2)], 24, 'Invalid script sound cue time.'],
    ['a fractional tick', [silence(1.5)], 24, 'Invalid script sound cue time.'],
    ['a negative tick', [silence(-1)], 24, 'Invalid script sound cue time.'],
    ['an entry whose origin is after its cue', [play(4, 'beep', 5)], 24, 'Invalid script sound cue time.'],
    ['a sound that is not linked', [play(0, 'other')], 24, 'This sound is unavailable in the script preview.'],
    ['an entry of three elements', [{ tick: 0, value: ['beep', 0, 0] }], 24, 'Invalid script sound state.'],
    ['a gain above one', [play(0, 'beep', 0, 0, 1.5)], 24, 'Script sound requires a valid sample offset and gain from 0 to 1.'],
    ['an offset past the end', [play(0, 'beep', 0, 8_001)], 24, 'Script sound requires a valid sample offset and gain from 0 to 1.'],
  ])('refuses %s', async (_, cues, fps, message) => {
    const log: string[] = [];
    const sound = createScriptPreviewSound(graph({ state: 'running', currentTime: 0 }).context, project([beep]), reader([beep], log));
    await expect(sound.prepare(cues as ScriptSoundCue[], fps as number)).rejects.toThrow(message);
    expect(log).toEqual([]);
  });

  it.each<[string, (sound: Sound) => Uint8Array, string]>([
    ['a WAV of 11 bytes', () => new Uint8Array(11), 'Invalid script WAV size.'],
    ['a WAV over 64 MiB', () => new Uint8Array(67_108_865), 'Invalid script WAV size.'],
    ['a WAV at another rate', (sound) => wavOf({ ...sound, rate: 16_000 }), 'Script WAV does not match its captured metadata.'],
    ['a stereo WAV for a mono sound', (sound) => wavOf({ ...sound, channels: 2 }), 'Script WAV does not match its captured metadata.'],
    ['a WAV one sample short', (sound) => wavOf({ ...sound, frames: sound.frames - 1 }), 'Script WAV does not match its captured metadata.'],
  ])('refuses %s', async (_, bytes, message) => {
    realCodec();
    const sound = createScriptPreviewSound(graph({ state: 'running', currentTime: 0 }).context, project([beep]), reader([beep], [], bytes));
    await expect(sound.prepare([play(0, 'beep')], 24)).rejects.toThrow(message);
  });

  it('refuses a schedule of more than 128 MiB of samples before reading a file', async () => {
    const long = (id: string): Sound => ({ id, rate: 48_000, channels: 2, frames: 8_388_608 });
    const log: string[] = [];
    const sound = createScriptPreviewSound(graph({ state: 'running', currentTime: 0 }).context, project([long('a'), long('b'), beep]), reader([], log));
    await expect(sound.prepare([play(0, 'a'), play(1, 'b'), play(2, 'beep')], 24)).rejects.toThrow('Script sound schedule exceeds the PCM budget.');
    expect(log).toEqual([]);
  });

  it('gives up a preparation after ten seconds and cancels the read', async () => {
    vi.useFakeTimers();
    let readSignal: AbortSignal | undefined;
    const sound = createScriptPreviewSound(graph({ state: 'running', currentTime: 0 }).context, project([beep]), (_path, signal) => {
      readSignal = signal;
      return new Promise(() => undefined);
    });
    const pending = sound.prepare([play(0, 'beep')], 24);
    const outcome = expect(pending).rejects.toThrow('Script sound preparation timed out.');
    await vi.advanceTimersByTimeAsync(9_999);
    expect(readSignal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
    expect(readSignal?.aborted).toBe(true);
  });

  it('starts one voice per playing cue from its start sample, each ending at the next cue, and replaces the voices of the last start', async () => {
    realCodec();
    const clock = { state: 'suspended' as AudioContextState, currentTime: 7 };
    const { context, voices } = graph(clock);
    const log: string[] = [];
    const sound = createScriptPreviewSound(context, project([beep, hum]), reader([beep, hum], log));
    // Ticks at 10 fps from tick 4: the beep already playing since tick 2 (1,600 samples on), at half gain; the hum
    // from sample 400; a pause and a stop, which sound nothing; the beep once more to its end.
    const start = await sound.prepare([play(4, 'beep', 2, 0, 0.5), play(6, 'hum', 6, 400), pause(7, 'hum', 1_000), silence(9), play(10, 'beep')], 10);
    expect(log).toEqual(['audio/beep.wav', 'audio/hum.wav']);
    expect(start).toThrow('The script preview audio context is suspended.');
    clock.state = 'running';
    start();
    expect(voices).toEqual([
      { buffer: '8000/1', when: 7, offset: 0.2, gain: 0.5, stop: 7.2, stopped: false },
      { buffer: '16000/2', when: 7.2, offset: 0.025, gain: 1, stop: 7.3, stopped: false },
      { buffer: '8000/1', when: 7.6, offset: 0, gain: 1, stopped: false },
    ]);
    clock.currentTime = 9;
    (await sound.prepare([silence(11)], 10))();
    expect(voices.map((voice) => voice.stopped)).toEqual([true, true, true]);
    // The decoded sounds are kept: a later schedule reads nothing again.
    (await sound.prepare([play(12, 'hum')], 10))();
    expect([log.length, voices.length, voices[3].when]).toEqual([2, 4, 9]);
    sound.stop();
    expect(voices[3].stopped).toBe(true);
  });
});

describe('the replay sound', () => {
  async function prepared(sounds: readonly Sound[], cues: ScriptSoundCue[], fps = 10) {
    const sound = createScriptPreviewSound(graph({ state: 'running', currentTime: 0 }).context, project(sounds), reader(sounds));
    await sound.prepare(cues, fps);
    return sound;
  }

  it('renders every tick to the last at the highest rate and channel count, voices starting on their rounded samples', async () => {
    realCodec();
    const log = { voices: [] as Started[] } as { size?: number[]; voices: Started[] };
    offline(log);
    const cues = [play(1, 'beep', 1, 0, 0.5), play(2, 'hum'), silence(3)];
    const sound = await prepared([beep, hum], cues, 3);
    const wav = (await sound.bakeReplay(cues, 3, 4))!;
    // Five ticks at 3 fps and 16 kHz: 26,667 samples of two channels.
    expect(log.size).toEqual([2, 26_667, 16_000]);
    expect(log.voices).toEqual([
      { buffer: '8000/1', when: 5_333 / 16_000, offset: 0, gain: 0.5, stop: 10_667 / 16_000, stopped: false },
      { buffer: '16000/2', when: 10_667 / 16_000, offset: 0, gain: 1, stop: 1, stopped: false },
    ]);
    expect(wav.length).toBe(44 + 26_667 * 4);
    expect(Array.from(wav.subarray(0, 44))).toEqual(Array.from(canonicalWavHeader(2, 16_000, 26_667)));
    expect(Array.from(new Int16Array(wav.buffer, 44, 2))).toEqual([16_384, 16_384]);

    // Video asks for 48 kHz whatever the sounds' rates.
    await sound.bakeReplay(cues, 3, 4, undefined, 48_000);
    expect(log.size).toEqual([2, 80_000, 48_000]);
    expect(log.voices[1].when).toBe(32_000 / 48_000);
  });

  it.each<[string, ScriptSoundCue[]]>([
    ['only a stop', [silence(0)]],
    ['a paused voice', [pause(0, 'beep', 10)]],
    ['a voice at its end', [play(2, 'beep', 0, 7_000)]],
    ['no cue', []],
  ])('gives no WAV for %s', async (_, cues) => {
    const sound = createScriptPreviewSound(graph({ state: 'running', currentTime: 0 }).context, project([beep]), reader([beep]));
    expect(await sound.bakeReplay(cues, 10, 20)).toBeUndefined();
  });

  it.each<[string, ScriptSoundCue[], number, number | undefined, string]>([
    ['10,001 cues', Array.from({ length: 10_001 }, (_, tick) => silence(tick)), 10_001, undefined, 'Invalid script sound schedule.'],
    ['a cue after the last tick', [play(0, 'beep'), silence(21)], 20, undefined, 'Invalid script sound cue time.'],
    ['a sound never prepared', [play(0, 'hum')], 20, undefined, 'Replay sound exceeds the retained PCM budget.'],
    ['an output rate the WAV cannot hold', [play(0, 'beep')], 20, 7_999, 'Invalid audio frame range, frame rate or sample rate.'],
    ['a WAV over 48 MiB', [play(0, 'beep')], 5_242, 48_000, 'Replay WAV exceeds the HTML artwork byte budget.'],
  ])('refuses %s', async (_, cues, lastTick, rate, message) => {
    realCodec();
    offline({ voices: [] });
    const sound = await prepared([beep, hum], [play(0, 'beep')]);
    await expect(sound.bakeReplay(cues, 10, lastTick, undefined, rate)).rejects.toThrow(message);
  });

  it('accepts the largest mono WAV under the budget', async () => {
    realCodec();
    offline({ voices: [] });
    const sound = await prepared([beep], [play(0, 'beep')]);
    expect((await sound.bakeReplay([play(0, 'beep')], 10, 5_241, undefined, 48_000))!.length).toBe(44 + 5_242 * 4_800 * 2);
  });

  it('renders one replay at a time in the whole page', async () => {
    realCodec();
    let release = () => {};
    offline({ voices: [] }, new Promise<void>((resolve) => (release = resolve)));
    const first = await prepared([beep], [play(0, 'beep')]);
    const second = await prepared([beep], [play(0, 'beep')]);
    const rendering = first.bakeReplay([play(0, 'beep')], 10, 3);
    await expect(second.bakeReplay([play(0, 'beep')], 10, 3)).rejects.toThrow('A replay sound render is still finishing.');
    release();
    expect((await rendering)!.length).toBe(44 + 3_200 * 2);
    offline({ voices: [] });
    expect((await second.bakeReplay([play(0, 'beep')], 10, 3))!.length).toBe(44 + 3_200 * 2);
  });

  it('keeps the sounds used last within 128 MiB, so a replay of a forgotten one is refused', async () => {
    realCodec();
    headerCodec();
    offline({ voices: [] });
    // Three sounds of 64 MiB of samples each: two fit.
    const sounds = ['a', 'b', 'c'].map((id): Sound => ({ id, rate: 8_000, channels: 1, frames: 16_777_216 }));
    const sound = createScriptPreviewSound(graph({ state: 'running', currentTime: 0 }).context, project(sounds), reader(sounds, [], (entry) => canonicalWavHeader(1, entry.rate, entry.frames)));
    await sound.prepare([play(0, 'a')], 10);
    await sound.prepare([play(0, 'b')], 10);
    await sound.prepare([play(0, 'c')], 10);
    await expect(sound.bakeReplay([play(0, 'a')], 10, 1)).rejects.toThrow('Replay sound exceeds the retained PCM budget.');
    expect(await sound.bakeReplay([play(0, 'b'), play(1, 'c')], 10, 1)).toBeInstanceOf(Uint8Array);
  });
});
