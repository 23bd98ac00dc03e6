// The sound of a script preview: the cues a session recorded (one per change
// of the scripted voice) scheduled live on the preview's audio context, and
// rendered offline into the PCM16 WAV of a replay export. Linked WAVs are
// read and decoded once and kept, within a budget, for later runs and for
// the replay render, which uses only what is kept.
import { settleOnce } from '../base/settleOnce';
import { abortReason } from '../base/workerRequest';
import type { Project } from '../document/records';
import { runOfflineRender, offlineConversionRunning } from '../sound/resample';
import { audioSampleRange, frameSample } from '../sound/timelineMix';
import { encodePcm16WavAsync, decodePcm16WavAsync } from '../sound/wavClient';
import { PCM_MAX_BYTES, WAV_HEADER_BYTES } from '../sound/wavCodec';
import { readScriptLibrary } from './scriptLibrary';
import { stageRules } from './scriptRuntime';
import type { ScriptLibraryItem, SoundEntry } from './scriptStageKit';

/** A change of the scripted voice: the entry that sounds from `tick` on, or null for silence. */
export interface ScriptSoundCue {
  tick: number;
  value: unknown;
}

/** Reads the bytes of a project WAV; `path` is the asset's path in the project folder. */
export type ScriptWavReader = (path: string, signal: AbortSignal, assetId: string) => Promise<Uint8Array>;

/** What the live schedule needs of the preview's audio context. */
export type ScriptSoundContext = Pick<BaseAudioContext, 'state' | 'currentTime' | 'destination' | 'createBuffer' | 'createBufferSource' | 'createGain'>;

/** What the replay render needs of an offline context. */
export type ReplaySoundRenderer = Pick<OfflineAudioContext, 'destination' | 'createBufferSource' | 'createGain' | 'startRendering'>;

export interface ScriptPreviewSound {
  /** Decodes what the cues need and answers the function that starts their voices now. */
  prepare(cues: readonly ScriptSoundCue[], fps: number, signal?: AbortSignal): Promise<() => void>;
  /** Renders ticks 0..lastTick of the cues into a PCM16 WAV; nothing when no cue plays. */
  bakeReplay(cues: readonly ScriptSoundCue[], fps: number, lastTick: number, signal?: AbortSignal, sampleRate?: number): Promise<Uint8Array | undefined>;
  /** Silences the voices started last. */
  stop(): void;
}

/** Where the offline renderer comes from; tests may supply another. */
export const replaySoundPlatform = {
  renderer: (channels: number, frames: number, sampleRate: number): ReplaySoundRenderer => new OfflineAudioContext({ numberOfChannels: channels, length: frames, sampleRate }),
};

const LIVE_CUES = 256;
const REPLAY_CUES = 10_000;
const WAV_MIN_BYTES = 12;
const SCRIPT_WAV_MAX_BYTES = 67_108_864;
const PREPARATION_MS = 10_000;
const RENDER_MS = 60_000;
export const REPLAY_WAV_MAX_BYTES = 50_331_648;

const SCHEDULE = 'Invalid script sound schedule.';
const CUE_TIME = 'Invalid script sound cue time.';

type AudioItem = Extract<ScriptLibraryItem, { kind: 'audio' }>;

/** A cue whose voice sounds: the entry, its item and the sample it starts from. */
interface Voice {
  tick: number;
  entry: SoundEntry;
  item: AudioItem;
  startSample: number;
  /** The tick of the next cue, which ends this voice; none for the last cue. */
  until?: number;
}

const pcmBytes = (sound: { length: number; numberOfChannels: number }) => sound.length * sound.numberOfChannels * 4;

/** Checks a cue list of `minCues` to `maxCues` cues and answers the cues that sound. */
function readSchedule(cues: unknown, fps: unknown, minCues: number, maxCues: number, audio: readonly ScriptLibraryItem[]): Voice[] {
  if (!Array.isArray(cues) || cues.length < minCues || cues.length > maxCues || typeof fps !== 'number' || !Number.isFinite(fps) || fps <= 0) throw new Error(SCHEDULE);
  const voices: Voice[] = [];
  let previous = -1;
  cues.forEach((cue: unknown, index) => {
    if (typeof cue !== 'object' || cue === null || Array.isArray(cue)) throw new Error(SCHEDULE);
    const { tick, value } = cue as Record<string, unknown>;
    if (!Number.isSafeInteger(tick) || (tick as number) <= previous) throw new Error(CUE_TIME);
    previous = tick as number;
    if (value === undefined) throw new Error(SCHEDULE);
    if (value === null) return;
    const { entry, item } = stageRules.readSound({ $tavrinSound: value } as never, audio)!;
    if (entry[1] > previous) throw new Error(CUE_TIME);
    const startSample = stageRules.soundPositionAt(entry, item, previous, fps);
    if (entry[4] === true || startSample >= item.frames) return;
    const next = cues[index + 1] as { tick?: unknown } | undefined;
    voices.push({ tick: previous, entry, item, startSample, until: typeof next?.tick === 'number' ? next.tick : undefined });
  });
  return voices;
}

/** Plays a voice into the graph's destination from the time of its tick to that of the next cue; answers its nodes. */
function scheduleVoice(graph: Pick<BaseAudioContext, 'createBufferSource' | 'createGain' | 'destination'>, buffer: AudioBuffer, voice: Voice, at: (tick: number) => number) {
  const source = graph.createBufferSource();
  const gain = graph.createGain();
  source.buffer = buffer;
  gain.gain.value = voice.entry[3];
  source.connect(gain).connect(graph.destination);
  source.start(at(voice.tick), voice.startSample / voice.item.sampleRate);
  if (voice.until !== undefined) source.stop(at(voice.until));
  return { source, gain };
}

/** The distinct items the voices play. */
const itemsOf = (voices: readonly Voice[]) => [...new Map(voices.map((voice) => [voice.item.id, voice.item])).values()];

let baking = false;

export function createScriptPreviewSound(context: ScriptSoundContext, project: Pick<Project, 'assets' | 'symbols' | 'libraryLinks'>, readWav: ScriptWavReader): ScriptPreviewSound {
  const audio = readScriptLibrary(project, 0).filter((item): item is AudioItem => item.kind === 'audio');
  const paths = new Map(project.assets.map((asset) => [asset.id, asset.path]));
  /** Decoded buffers by audio id, the one used last at the end. */
  const kept = new Map<string, AudioBuffer>();
  let playing: { source: AudioBufferSourceNode; gain: GainNode }[] = [];

  const keep = (id: string, buffer: AudioBuffer) => {
    kept.delete(id);
    kept.set(id, buffer);
  };
  /** Forgets the buffers used longest ago, sparing those of `needed`, until what is kept fits the budget. */
  const trim = (needed: ReadonlySet<string>) => {
    let total = 0;
    for (const buffer of kept.values()) total += pcmBytes(buffer);
    for (const [id, buffer] of kept) {
      if (total <= PCM_MAX_BYTES) break;
      if (needed.has(id)) continue;
      kept.delete(id);
      total -= pcmBytes(buffer);
    }
  };

  const decode = async (item: AudioItem, signal: AbortSignal): Promise<AudioBuffer> => {
    const bytes = await readWav(paths.get(item.id)!, signal, item.id);
    if (!(bytes instanceof Uint8Array) || bytes.byteLength < WAV_MIN_BYTES || bytes.byteLength > SCRIPT_WAV_MAX_BYTES) throw new Error('Invalid script WAV size.');
    const pcm = await decodePcm16WavAsync(bytes, { signal, maxInputBytes: SCRIPT_WAV_MAX_BYTES, timeoutMs: PREPARATION_MS });
    if (pcm.sampleRate !== item.sampleRate || pcm.channels.length !== item.channels || pcm.frames !== item.frames) throw new Error('Script WAV does not match its captured metadata.');
    const buffer = context.createBuffer(item.channels, item.frames, item.sampleRate);
    pcm.channels.forEach((channel, index) => buffer.copyToChannel(channel as Float32Array<ArrayBuffer>, index));
    return buffer;
  };

  /** Reads and decodes the items not kept yet, in order, within the preparation deadline. */
  const decodeMissing = (items: readonly AudioItem[], signal: AbortSignal | undefined): Promise<Map<string, AudioBuffer>> => {
    const inner = new AbortController();
    return settleOnce<Map<string, AudioBuffer>>(
      {
        deadline: Date.now() + PREPARATION_MS,
        signal,
        timedOut: () => new Error('Script sound preparation timed out.'),
        aborted: () => abortReason(signal, 'Script sound preparation cancelled.'),
        onFailure: (error) => inner.abort(error),
      },
      (settlement) => {
        const buffers = new Map<string, AudioBuffer>();
        void (async () => {
          for (const item of items) {
            const held = kept.get(item.id);
            buffers.set(item.id, held ?? (await decode(item, inner.signal)));
            if (settlement.settled) return;
          }
          settlement.finish(buffers);
        })().catch(settlement.fail);
      },
    );
  };

  const stop = () => {
    const old = playing;
    playing = [];
    for (const { source, gain } of old) {
      source.onended = null;
      try {
        source.stop();
      } catch {
        // A voice that already ended has nothing to stop.
      }
      source.disconnect();
      gain.disconnect();
    }
  };

  return {
    async prepare(cues, fps, signal) {
      const voices = readSchedule(cues, fps, 1, LIVE_CUES, audio);
      if (signal?.aborted) throw abortReason(signal, 'Script sound preparation cancelled.');
      const items = itemsOf(voices);
      if (items.reduce((sum, item) => sum + pcmBytes({ length: item.frames, numberOfChannels: item.channels }), 0) > PCM_MAX_BYTES) throw new Error('Script sound schedule exceeds the PCM budget.');
      const buffers = await decodeMissing(items, signal);
      for (const [id, buffer] of buffers) keep(id, buffer);
      trim(new Set(buffers.keys()));
      const first = (cues[0] as ScriptSoundCue).tick;
      return () => {
        if (context.state !== 'running') throw new Error('The script preview audio context is suspended.');
        stop();
        const now = context.currentTime;
        const at = (tick: number) => now + (tick - first) / fps;
        for (const voice of voices) {
          const started = scheduleVoice(context, buffers.get(voice.item.id)!, voice, at);
          playing.push(started);
          started.source.onended = () => {
            playing = playing.filter((entry) => entry !== started);
            started.source.disconnect();
            started.gain.disconnect();
          };
        }
      };
    },

    async bakeReplay(cues, fps, lastTick, signal, sampleRate) {
      if (baking || offlineConversionRunning()) throw new Error('A replay sound render is still finishing.');
      const voices = readSchedule(cues, fps, 0, REPLAY_CUES, audio);
      if (cues.length > 0 && cues[cues.length - 1].tick > lastTick) throw new Error(CUE_TIME);
      if (voices.length === 0) return undefined;
      const buffers = itemsOf(voices).map((item) => kept.get(item.id));
      if (buffers.some((buffer) => buffer === undefined)) throw new Error('Replay sound exceeds the retained PCM budget.');
      const held = buffers as AudioBuffer[];
      const rate = sampleRate ?? Math.max(...held.map((buffer) => buffer.sampleRate));
      const channels = Math.max(...held.map((buffer) => buffer.numberOfChannels));
      const frames = audioSampleRange(0, lastTick + 1, fps, rate).end;
      if (WAV_HEADER_BYTES + frames * channels * 2 > REPLAY_WAV_MAX_BYTES) throw new Error('Replay WAV exceeds the HTML artwork byte budget.');
      if (signal?.aborted) throw abortReason(signal, 'Replay sound render cancelled.');

      baking = true;
      try {
        const renderer = replaySoundPlatform.renderer(channels, frames, rate);
        const at = (tick: number) => frameSample(tick, rate, fps) / rate;
        for (const voice of voices) scheduleVoice(renderer, kept.get(voice.item.id)!, voice, at);
        const rendered = await runOfflineRender(() => renderer.startRendering(), {
          deadline: Date.now() + RENDER_MS,
          signal,
          timedOut: () => new Error('Replay sound rendering timed out.'),
          aborted: () => abortReason(signal, 'Replay sound render cancelled.'),
        });
        if (rendered.length !== frames || rendered.numberOfChannels !== channels || rendered.sampleRate !== rate) throw new Error('Invalid replay sound render.');
        const mix = Array.from({ length: channels }, (_, index) => {
          const data = new Float32Array(frames);
          rendered.copyFromChannel(data, index);
          return data;
        });
        return await encodePcm16WavAsync(mix, rate, { signal, maxBytes: REPLAY_WAV_MAX_BYTES, timeoutMs: RENDER_MS, clampDecoded: true });
      } finally {
        baking = false;
      }
    },

    stop,
  };
}
