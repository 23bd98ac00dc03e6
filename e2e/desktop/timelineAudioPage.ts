// Bundled into one script for the desktop web view: an editor shell on a
// document with one sound in a project folder, or a minute-long score of ten
// overlapping stereo clips whose mix takes several passes (its WAV served from memory,
// the WAV decoder and mixer run on the page), whose timeline playback uses the
// web view's own audio context. Answers what playback did over a while.
import { loadDocument } from '../../frontend/document/editPipeline';
import { createEditorStore } from '../../frontend/document/editorStore';
import { createProject } from '../../frontend/document/project';
import { shellPlayback } from '../../frontend/shell/playback';
import { createShellState } from '../../frontend/shell/shellState';
import { timelineAudioPlatform } from '../../frontend/shell/timelineAudio';
import { inProcessWorker } from '../../frontend/base/inProcessWorker';
import { mixerPlatform } from '../../frontend/sound/projectAudio';
import { mixTimelinePcm } from '../../frontend/sound/timelineMix';
import { wavWorkers } from '../../frontend/sound/wavClient';
import { decodePcm16Wav, encodePcm16Wav } from '../../frontend/sound/wavCodec';

export interface PlaybackOutcome {
  playing: boolean;
  soundPlaying: boolean;
  contextState: string;
  notice: string;
  status: string;
  /** The frame shown at each animation frame while playing, with the milliseconds since playing started. */
  frames: Array<{ at: number; frame: number }>;
  /** How long the run took to start playing, -1 when it never did. */
  preparedMs: number;
  sampleRate: number;
}

export async function playWithTimelineAudio(watchMs: number, score = false): Promise<PlaybackOutcome> {
  wavWorkers.decoder = inProcessWorker((message) => decodePcm16Wav(message.bytes, message.options));
  mixerPlatform.worker = inProcessWorker((message) => mixTimelinePcm(message.clips, message.options));
  const rate = 48_000;
  // The score: 60 seconds, a 12-second stereo clip starting every 5 seconds.
  const samples = new Float32Array(rate * (score ? 12 : 2)).map((_, at) => (at % 100 < 50 ? 0.1 : -0.1));
  const channels = score ? [samples, samples.map((value) => -value)] : [samples];
  const wav = encodePcm16Wav(channels, rate);
  timelineAudioPlatform.store = () => ({ readAudio: async () => wav });
  let context: AudioContext | null = null;
  timelineAudioPlatform.context = () => (context = new AudioContext());
  const project = createProject('Sound');
  project.fps = 24;
  project.duration = score ? 1_440 : 48;
  project.assets.push({ id: 'tone', path: 'assets/audio/tone.wav', audio: { name: 'tone.wav', format: 'pcm16-wav', sampleRate: rate, channels: channels.length as 1 | 2, frames: samples.length } });
  project.audioClips = Array.from({ length: score ? 10 : 1 }, (_, index) => ({ id: `clip${index}`, assetId: 'tone', startFrame: index * 120, offsetSamples: 0, gain: 0.5 }));
  const store = createEditorStore();
  loadDocument(store, project, '/projects/Sound.tvn', null);
  const shell = createShellState(store);
  const playback = shellPlayback(shell);
  playback.togglePlay();
  const frames: Array<{ at: number; frame: number }> = [];
  const asked = performance.now();
  let begin: number | undefined;
  // Watch for `watchMs` once playing started (the mix is prepared first), or give up after 20 s.
  await new Promise<void>((resolve) => {
    const look = () => {
      const now = performance.now();
      if (shell.mode.timelinePlaying.value) {
        begin ??= now;
        frames.push({ at: now - begin, frame: store.state.frame.value });
      }
      if ((begin !== undefined && now - begin >= watchMs) || now - asked >= 20_000) resolve();
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  const outcome: PlaybackOutcome = {
    playing: shell.mode.timelinePlaying.value,
    soundPlaying: shell.mode.soundPlaying.value,
    contextState: (context as AudioContext | null)?.state ?? 'none',
    notice: store.state.notice.value,
    status: store.state.status.value,
    frames,
    preparedMs: begin === undefined ? -1 : Math.round(begin - asked),
    sampleRate: (context as AudioContext | null)?.sampleRate ?? 0,
  };
  playback.stop();
  return outcome;
}
