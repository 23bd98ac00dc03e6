import { afterEach, describe, expect, it } from 'vitest';
import type { WorkerLike } from '../base/workerRequest';
import { createProject } from '../document/project';
import type { AudioClip, Project } from '../document/records';
import { mixerPlatform, mixTimelinePcmAsync, prepareProjectAudio, type AudioBlobLike } from './projectAudio';
import { mixTimelinePcm, type MixerClip, type MixerOptions } from './timelineMix';
import { wavWorkers } from './wavClient';
import { cutErrorText, decodePcm16Wav, encodePcm16Wav } from './wavCodec';

const real = { mixer: mixerPlatform.worker, decoder: wavWorkers.decoder };
afterEach(() => {
  mixerPlatform.worker = real.mixer;
  wavWorkers.decoder = real.decoder;
});

/** A worker that runs `work` on a structured clone of its message on the next turn, as a real one would. */
function inProcess(work: (message: any) => unknown, log: string[] = []): () => WorkerLike {
  return () => {
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage(message) {
        const copy = structuredClone(message);
        setTimeout(() => {
          let answer: unknown;
          try {
            answer = work(copy);
          } catch (error) {
            answer = { ok: false, error: cutErrorText((error as Error).message) };
          }
          worker.onmessage?.({ data: answer });
        }, 0);
      },
      terminate: () => log.push('terminated'),
    };
    return worker;
  };
}
const mixerWorker = (log?: string[]) => inProcess((message) => ({ ok: true, result: mixTimelinePcm(message.clips, message.options) }), log);
const decoderWorker = () => inProcess((message) => ({ ok: true, result: decodePcm16Wav(message.bytes, message.options) }));
const noWorker = () => {
  throw new Error('no worker expected');
};

const options = (frames: number, extra: Partial<MixerOptions> = {}): MixerOptions => ({ startFrame: 0, endFrame: frames, fps: 8_000, sampleRate: 8_000, channelCount: 1, ...extra });
const clip = (channels: Float32Array[], extra: Partial<MixerClip> = {}): MixerClip => ({ channels, sampleRate: 8_000, startFrame: 0, ...extra });

describe('the mixer client', () => {
  it('mixes in the worker and leaves the caller its channels', async () => {
    const log: string[] = [];
    mixerPlatform.worker = mixerWorker(log);
    const source = new Float32Array([0.5, 0.5]);
    const mixed = await mixTimelinePcmAsync([clip([source]), clip([source], { startFrame: 1, gain: -1 })], options(3));
    expect(Array.from(mixed.channels[0])).toEqual([0.5, 0, -0.5]);
    expect(Array.from(source)).toEqual([0.5, 0.5]);
    expect(log).toEqual(['terminated']);
  });

  const refusals: [string, () => Promise<unknown>, string][] = [
    ['a deadline of 0', () => mixTimelinePcmAsync([], options(1), { timeoutMs: 0 }), 'Invalid audio worker deadline.'],
    ['an input budget of 0', () => mixTimelinePcmAsync([], options(1), { maxInputBytes: 0 }), 'Invalid audio input budget.'],
    ['a string conversion option', () => mixTimelinePcmAsync([], options(1, { convertChannels: 'yes' as never })), 'Invalid channel conversion option.'],
    ['an empty range', () => mixTimelinePcmAsync([], options(0)), 'Invalid audio frame range, frame rate or sample rate.'],
    ['three channels', () => mixTimelinePcmAsync([], options(1, { channelCount: 3 })), 'Invalid audio output or work budget.'],
    ['10,001 clips', () => mixTimelinePcmAsync(Array.from({ length: 10_001 }, () => clip([new Float32Array(1)])), options(1)), 'Audio requires at most 10000 clips.'],
    ['a stereo clip into mono without conversion', () => mixTimelinePcmAsync([clip([new Float32Array(1), new Float32Array(1)])], options(1)), 'Invalid audio clip channels.'],
    ['a float64 channel', () => mixTimelinePcmAsync([clip([new Float64Array(1) as never])], options(1)), 'Audio input requires Float32 PCM.'],
    ['an empty channel', () => mixTimelinePcmAsync([clip([new Float32Array(0)])], options(1)), 'Audio input is empty or detached.'],
    ['inputs over the clone budget', () => mixTimelinePcmAsync([clip([new Float32Array(2)])], options(1), { maxInputBytes: 7 }), 'Audio input exceeds the clone byte budget.'],
  ];
  it.each(refusals)('refuses %s before any worker starts', async (_, call, sentence) => {
    mixerPlatform.worker = noWorker;
    await expect(call()).rejects.toThrow(new Error(sentence));
  });

  it('counts one buffer shared by two clips once against the clone budget', async () => {
    mixerPlatform.worker = mixerWorker();
    const source = new Float32Array(2);
    await expect(mixTimelinePcmAsync([clip([source]), clip([source])], options(2), { maxInputBytes: 8 })).resolves.toBeTruthy();
  });

  it('verifies the answer and reports worker failures', async () => {
    const answers: [unknown, string][] = [
      [{ ok: false, error: 'x'.repeat(2_100) }, 'x'.repeat(2_000)],
      [{ ok: false }, 'Invalid audio worker response.'],
      [{ ok: true, result: { channels: [new Float32Array(1)], sampleRate: 8_000, startSample: 0, endSample: 1, peak: 0, clippedSamples: 2 } }, 'Invalid audio worker output.'],
      [{ ok: true, result: { channels: [new Float32Array(2)], sampleRate: 8_000, startSample: 0, endSample: 1, peak: 0, clippedSamples: 0 } }, 'Invalid audio worker channel.'],
      [{ ok: true, result: { channels: [new Float32Array([1.5])], sampleRate: 8_000, startSample: 0, endSample: 1, peak: 1.5, clippedSamples: 1 } }, 'Invalid audio worker samples.'],
    ];
    for (const [answer, sentence] of answers) {
      mixerPlatform.worker = inProcess(() => answer);
      await expect(mixTimelinePcmAsync([], options(1))).rejects.toThrow(new Error(sentence));
    }
    mixerPlatform.worker = () => ({ onmessage: null, onerror: null, onmessageerror: null, postMessage() {}, terminate() {} });
    await expect(mixTimelinePcmAsync([], options(1), { timeoutMs: 5 })).rejects.toThrow('Audio mixing timed out.');
  });
});

// ------------------------------------------------------ a document's mix

interface SoundSpec {
  id: string;
  rate: number;
  samples: number[];
}

/** A 24 fps document of `duration` frames with one WAV asset per sound and the given clips. */
function soundDocument(sounds: SoundSpec[], clips: AudioClip[], duration = 2): { project: Project; files: Map<string, Uint8Array> } {
  const project = createProject('Sound');
  project.duration = duration;
  const files = new Map<string, Uint8Array>();
  for (const sound of sounds) {
    const path = `assets/audio/${sound.id}.wav`;
    files.set(path, encodePcm16Wav([new Float32Array(sound.samples)], sound.rate));
    project.assets.push({ id: sound.id, path, audio: { name: `${sound.id}.wav`, format: 'pcm16-wav', sampleRate: sound.rate, channels: 1, frames: sound.samples.length } });
  }
  project.audioClips = clips;
  return { project, files };
}
const blob = (bytes: Uint8Array, size = bytes.byteLength): AudioBlobLike => ({ size, arrayBuffer: async () => bytes.slice().buffer });

describe('preparing a document mix', () => {
  const half = Array(800).fill(0.5);

  it('loads each asset once, converts fades to the output rate and mixes the document range', async () => {
    mixerPlatform.worker = mixerWorker();
    wavWorkers.decoder = decoderWorker();
    const { project, files } = soundDocument([{ id: 'a', rate: 9_600, samples: half }], [
      { id: 'one', assetId: 'a', startFrame: 0, offsetSamples: 400, gain: 1, fadeInSamples: 3 },
      { id: 'two', assetId: 'a', startFrame: 1, offsetSamples: 0, gain: -1 },
    ]);
    const loads: string[] = [];
    const mixed = await prepareProjectAudio(project, (path) => {
      loads.push(path);
      return blob(files.get(path)!);
    });
    expect(loads).toEqual(['assets/audio/a.wav']);
    // 2 frames at 24 fps and 9,600 Hz: 800 samples; the second clip starts at 400.
    expect([mixed.sampleRate, mixed.startSample, mixed.endSample, mixed.channels.length]).toEqual([9_600, 0, 800, 1]);
    const at = (index: number) => mixed.channels[0][index];
    expect([at(0), at(1), at(2), at(399)]).toEqual([0, 0.25, 0.5, 0.5]);
    expect([at(400), at(799)]).toEqual([-0.5, -0.5]);
    expect(mixed.resampling).toEqual({ assets: 0, peak: 0, clippedSamples: 0 });
  });

  it('plays a 60-second timeline of ten 12-second stereo clips at 48 kHz by mixing it in windows', async () => {
    const log: string[] = [];
    mixerPlatform.worker = mixerWorker(log);
    wavWorkers.decoder = decoderWorker();
    const left = new Float32Array(576_000).map((_, index) => ((index % 200) - 100) / 400);
    const right = left.map((value) => -value);
    const project = createProject('Score');
    project.duration = 1_440;
    project.assets.push({ id: 'a', path: 'assets/audio/a.wav', audio: { name: 'a.wav', format: 'pcm16-wav', sampleRate: 48_000, channels: 2, frames: 576_000 } });
    project.audioClips = Array.from({ length: 10 }, (_, index) => ({ id: `c${index}`, assetId: 'a', startFrame: index * 120, offsetSamples: 0, gain: 1 }));
    const wav = encodePcm16Wav([left, right], 48_000);
    const mixed = await prepareProjectAudio(project, () => blob(wav), { timeoutMs: 60_000 });
    expect(log).toEqual(['terminated', 'terminated', 'terminated']);
    expect([mixed.endSample, mixed.channels.length, mixed.clippedSamples]).toEqual([2_880_000, 2, 0]);
    // 5 seconds and 17 samples in, the first two clips overlap; from 57 seconds on nothing plays.
    const decoded = decodePcm16Wav(wav).channels[0];
    expect(mixed.channels[0][240_017]).toBe(Math.fround(decoded[240_017] + decoded[17]));
    expect(mixed.channels[1].subarray(2_736_000).every((value) => value === 0)).toBe(true);
  });

  it('refuses assets of two rates without an output rate', async () => {
    const { project, files } = soundDocument(
      [
        { id: 'a', rate: 44_100, samples: [0] },
        { id: 'b', rate: 48_000, samples: [0] },
      ],
      [
        { id: 'one', assetId: 'a', startFrame: 0, offsetSamples: 0, gain: 1 },
        { id: 'two', assetId: 'b', startFrame: 0, offsetSamples: 0, gain: 1 },
      ],
    );
    await expect(prepareProjectAudio(project, (path) => blob(files.get(path)!))).rejects.toThrow('Project audio requires matching sample rates and channels.');
  });

  const oneClip = [{ id: 'one', assetId: 'a', startFrame: 0, offsetSamples: 0, gain: 1 }];
  const refusals: [string, Partial<Project>, (bytes: Uint8Array) => AudioBlobLike, object, string][] = [
    ['no clips', { audioClips: [] }, blob, {}, 'Project has no audio clips.'],
    ['a deadline of 60,001 ms', {}, blob, { timeoutMs: 60_001 }, 'Invalid project audio deadline.'],
    ['three output channels', {}, blob, { channelCount: 3 }, 'Invalid project audio output channels.'],
    ['a range past the duration', {}, blob, { endFrame: 3 }, 'Project audio range exceeds limits.'],
    ['an 11-byte file', {}, (bytes) => blob(bytes.slice(0, 11)), {}, 'Project audio encoded byte budget exceeded.'],
    ['a file whose bytes differ from its size', {}, (bytes) => blob(bytes, bytes.byteLength + 1), {}, 'Project audio file size changed.'],
    ['a file of another rate than its record', {}, () => blob(encodePcm16Wav([new Float32Array(800)], 8_000)), {}, 'Audio metadata mismatch: assets/audio/a.wav'],
  ];
  it.each(refusals)('refuses %s', async (_, change, load, extra, sentence) => {
    mixerPlatform.worker = mixerWorker();
    wavWorkers.decoder = decoderWorker();
    const { project, files } = soundDocument([{ id: 'a', rate: 9_600, samples: half }], oneClip);
    Object.assign(project, change);
    await expect(prepareProjectAudio(project, (path) => load(files.get(path)!), extra)).rejects.toThrow(new Error(sentence));
  });

  it('times out on a loader that never answers and passes on a cancellation reason', async () => {
    const { project } = soundDocument([{ id: 'a', rate: 9_600, samples: half }], oneClip);
    await expect(prepareProjectAudio(project, () => new Promise(() => {}), { timeoutMs: 5 })).rejects.toThrow('Project audio preparation timed out.');
    const controller = new AbortController();
    const seen: AbortSignal[] = [];
    const pending = prepareProjectAudio(project, (_, signal) => {
      seen.push(signal);
      return new Promise(() => {});
    }, { signal: controller.signal });
    controller.abort(new Error('stop'));
    await expect(pending).rejects.toThrow('stop');
    expect(seen[0].aborted).toBe(true);
  });
});
