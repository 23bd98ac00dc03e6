import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { inProcessWorker } from '../base/inProcessWorker';
import { applyValidatedEdit, loadDocument } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { setCurrentFrame, setLiveMotionView } from '../document/editorView';
import { createProject } from '../document/project';
import type { Project } from '../document/records';
import { frameOfSample } from '../sound/audioTransport';
import { mixerPlatform } from '../sound/projectAudio';
import { mixTimelinePcm } from '../sound/timelineMix';
import { wavWorkers } from '../sound/wavClient';
import { decodePcm16Wav, encodePcm16Wav } from '../sound/wavCodec';
import { shellPlayback } from './playback';
import { createShellState } from './shellState';
import { timelineAudioPlatform, type TimelineAudioContext } from './timelineAudio';

const RATE = 48_000;
/** How long a wait for the run may take on a busy machine. */
const PATIENCE = { timeout: 15_000 };
const FPS = 24;
const DURATION = 48;

/** An audio context whose clock the test moves; it records the looped buffer and where the source started. */
function fakeContext(resumes = true) {
  const played: { channels: Float32Array[]; when: number; offset: number; loop: boolean; stopped: boolean }[] = [];
  const context = {
    state: 'suspended' as AudioContextState,
    sampleRate: RATE,
    currentTime: 0,
    destination: {} as AudioDestinationNode,
    closed: false,
    createBuffer(count: number, length: number) {
      const channels = Array.from({ length: count }, () => new Float32Array(length));
      return { channels, copyToChannel: (data: Float32Array, index: number) => channels[index].set(data) } as unknown as AudioBuffer;
    },
    createBufferSource() {
      const source = {
        buffer: null as unknown as { channels: Float32Array[] },
        loop: false,
        connect() {},
        disconnect() {},
        start(when: number, offset: number) {
          played.push({ channels: source.buffer.channels, when, offset, loop: source.loop, stopped: false });
        },
        stop() {
          played[played.length - 1].stopped = true;
        },
      };
      return source as unknown as AudioBufferSourceNode;
    },
    resume: () => (resumes ? Promise.resolve().then(() => void (context.state = 'running')) : new Promise<void>(() => undefined)),
    async close() {
      context.closed = true;
      context.state = 'closed';
    },
  };
  return { context, played };
}

/**
 * A 24 fps document of 48 frames in a project folder whose one mono WAV says,
 * in every sample, the frame it belongs to: sample value (frame + 1) / 64.
 */
function framedSoundDocument(): { project: Project; wav: Uint8Array } {
  const samples = new Float32Array((DURATION * RATE) / FPS);
  for (let i = 0; i < samples.length; i++) samples[i] = (frameOfSample(i, 0, DURATION, FPS, RATE) + 1) / 64;
  const project = createProject('Framed sound');
  project.fps = FPS;
  project.duration = DURATION;
  project.assets.push({ id: 'tone', path: 'assets/audio/tone.wav', audio: { name: 'tone.wav', format: 'pcm16-wav', sampleRate: RATE, channels: 1, frames: samples.length } });
  project.audioClips = [{ id: 'c1', assetId: 'tone', startFrame: 0, offsetSamples: 0, gain: 1 }];
  return { project, wav: encodePcm16Wav([samples], RATE) };
}

let frames: ((t: number) => void)[] = [];
const real = { ...timelineAudioPlatform, mixer: mixerPlatform.worker, decoder: wavWorkers.decoder };
beforeEach(() => {
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: (t: number) => void) => frames.push(callback));
  mixerPlatform.worker = inProcessWorker((message) => mixTimelinePcm(message.clips, message.options));
  wavWorkers.decoder = inProcessWorker((message) => decodePcm16Wav(message.bytes, message.options));
});
afterEach(() => {
  vi.unstubAllGlobals();
  Object.assign(timelineAudioPlatform, { context: real.context, store: real.store, resumeGraceMs: real.resumeGraceMs });
  mixerPlatform.worker = real.mixer;
  wavWorkers.decoder = real.decoder;
});

/** An editor on the framed document at `frame`, with `fake` as its audio output. */
function soundEditor(fake: ReturnType<typeof fakeContext>, frame: number, folder: string | null = '/projects/Framed.tvn') {
  const { project, wav } = framedSoundDocument();
  const reads: string[] = [];
  timelineAudioPlatform.context = () => fake.context as unknown as TimelineAudioContext;
  timelineAudioPlatform.store = () => ({
    readAudio: async (path: string) => {
      reads.push(path);
      return wav;
    },
  });
  const store = createEditorStore();
  loadDocument(store, project, folder, null);
  setCurrentFrame(store, frame);
  const shell = createShellState(store);
  return { shell, store, playback: shellPlayback(shell), reads };
}

describe('timeline audio', { timeout: 30_000 }, () => {
  it('drives the playhead from the heard mix: frame and sound agree within one frame over 10 s, across loop repetitions', async () => {
    const fake = fakeContext();
    const { shell, store, playback, reads } = soundEditor(fake, 40);
    playback.togglePlay();
    expect([shell.mode.timelinePlaying.value, shell.mode.soundPlaying.value, store.state.status.value]).toEqual([false, true, 'Preparing timeline audio…']);
    await vi.waitFor(() => expect(shell.mode.timelinePlaying.value).toBe(true), PATIENCE);
    expect([reads, store.state.status.value]).toEqual([['assets/audio/tone.wav'], 'Playing timeline audio.']);
    const [source] = fake.played;
    expect([source.loop, source.offset * RATE]).toEqual([true, 80_000]);
    const length = source.channels[0].length;
    // The page's clock and the audio clock drift apart (the audio runs 0.7 % slow) and frames come unevenly.
    let mismatches = 0;
    for (let i = 0, wall = 5_000; i < 600; i++, wall += 16 + (i % 3)) {
      fake.context.currentTime = source.when + ((wall - 5_000) / 1000) * 0.993;
      frames.shift()!(wall);
      const heard = (Math.round(source.offset * RATE) + Math.floor((fake.context.currentTime - source.when) * RATE)) % length;
      const soundFrame = Math.round(source.channels[0][heard] * 64) - 1;
      const shown = store.state.frame.value;
      const apart = Math.min((shown - soundFrame + DURATION) % DURATION, (soundFrame - shown + DURATION) % DURATION);
      if (apart > 1) mismatches++;
    }
    expect(fake.context.currentTime).toBeGreaterThan(9.9);
    expect(mismatches).toBe(0);
    playback.togglePlay();
    expect([shell.mode.timelinePlaying.value, shell.mode.soundPlaying.value, source.stopped, store.state.status.value]).toEqual([false, false, true, '']);
    await vi.waitFor(() => expect(fake.context.closed).toBe(true), PATIENCE);
  });

  it('plays on the wall clock when the audio output never comes up', async () => {
    timelineAudioPlatform.resumeGraceMs = 0;
    const fake = fakeContext(false);
    const { shell, store, playback } = soundEditor(fake, 2);
    playback.togglePlay();
    await vi.waitFor(() => expect(shell.mode.timelinePlaying.value).toBe(true), PATIENCE);
    expect([shell.mode.soundPlaying.value, fake.played, store.state.notice.value]).toEqual([false, [], 'Error: Audio context did not resume.']);
    frames.shift()!(1000);
    frames.shift()!(1500);
    expect(store.state.frame.value).toBe(14);
    await vi.waitFor(() => expect(fake.context.closed).toBe(true), PATIENCE);
  });

  it.each([
    ['no project folder', (editor: ReturnType<typeof soundEditor>) => editor, null],
    ['no audio clips', (editor: ReturnType<typeof soundEditor>) => (loadDocument(editor.store, { ...editor.store.state.document.value, audioClips: undefined }, '/p.tvn', null), editor), '/p.tvn'],
    ['the live motion view on the stage', (editor: ReturnType<typeof soundEditor>) => (setLiveMotionView(editor.store, true), editor), '/p.tvn'],
  ])('plays silently at once with %s', (_case, arrange, folder) => {
    const fake = fakeContext();
    const editor = arrange(soundEditor(fake, 0, folder));
    const contexts = vi.fn(timelineAudioPlatform.context);
    timelineAudioPlatform.context = contexts;
    editor.playback.togglePlay();
    expect([editor.shell.mode.timelinePlaying.value, editor.shell.mode.soundPlaying.value, contexts.mock.calls.length]).toEqual([true, false, 0]);
  });

  it('ends the run when the frame moves by hand during preparation, and when the document changes', async () => {
    const fake = fakeContext();
    const { shell, store, playback } = soundEditor(fake, 3);
    playback.togglePlay();
    setCurrentFrame(store, 5);
    expect([shell.mode.soundPlaying.value, shell.mode.timelinePlaying.value, store.state.status.value]).toEqual([false, false, '']);
    await vi.waitFor(() => expect(fake.context.closed).toBe(true), PATIENCE);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect([fake.played, store.state.notice.value]).toEqual([[], '']);

    const second = fakeContext();
    timelineAudioPlatform.context = () => second.context as unknown as TimelineAudioContext;
    playback.togglePlay();
    applyValidatedEdit(store, 'Rename document', (document) => void (document.name = 'Changed'));
    await vi.waitFor(() => expect(shell.mode.soundPlaying.value).toBe(false), PATIENCE);
    expect([shell.mode.timelinePlaying.value, second.played, store.state.notice.value]).toEqual([false, [], 'Error: Timeline audio source changed.']);
    await vi.waitFor(() => expect(second.context.closed).toBe(true), PATIENCE);
  });

  it('stops the sound when something else stops playback, and when toggled while preparing', async () => {
    const fake = fakeContext();
    const { shell, playback } = soundEditor(fake, 0);
    playback.togglePlay();
    await vi.waitFor(() => expect(shell.mode.timelinePlaying.value).toBe(true), PATIENCE);
    shell.mode.setTimelinePlaying(false);
    expect([fake.played[0].stopped, shell.mode.soundPlaying.value]).toEqual([true, false]);
    await vi.waitFor(() => expect(fake.context.closed).toBe(true), PATIENCE);

    const second = fakeContext();
    timelineAudioPlatform.context = () => second.context as unknown as TimelineAudioContext;
    playback.togglePlay();
    expect(shell.mode.soundPlaying.value).toBe(true);
    playback.togglePlay();
    expect(shell.mode.soundPlaying.value).toBe(false);
    await vi.waitFor(() => expect(second.context.closed).toBe(true), PATIENCE);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect([second.played, shell.mode.timelinePlaying.value]).toEqual([[], false]);
  });
});
