// The two HTML export runners as the export dialog calls them: the soundtrack
// from picked files, progress, the refusals and cancellation, and where the
// result goes on each host.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { inProcessWorker } from '../base/inProcessWorker';
import type { WorkerLike } from '../base/workerRequest';
import type { Project } from '../document/records';
import { box, document, layer } from '../presentation/fixtures/presentationFixtures';
import { mixerPlatform } from '../sound/projectAudio';
import { mixTimelinePcm } from '../sound/timelineMix';
import { wavWorkers } from '../sound/wavClient';
import { decodePcm16Wav, encodePcm16Wav } from '../sound/wavCodec';
import { htmlPagePlatform, runHtmlPageExport, runWebFolderExport } from './htmlExportRunners';
import { webFolderPlatform } from './webFolder';

/** The encoder worker's answer, made on this thread. */
const encoderHere = (): WorkerLike => {
  const worker: WorkerLike = {
    onmessage: null,
    onerror: null,
    onmessageerror: null,
    postMessage(message: { channels: Float32Array[]; sampleRate: number; options: { maxBytes: number } }) {
      const bytes = encodePcm16Wav(message.channels, message.sampleRate, message.options.maxBytes);
      setTimeout(() => worker.onmessage?.({ data: { ok: true, bytes } }), 0);
    },
    terminate() {},
  };
  return worker;
};

const real = { mixer: mixerPlatform.worker, decoder: wavWorkers.decoder, encoder: wavWorkers.encoder };
beforeEach(() => {
  mixerPlatform.worker = inProcessWorker((message) => mixTimelinePcm(message.clips, message.options));
  wavWorkers.decoder = inProcessWorker((message) => decodePcm16Wav(message.bytes, message.options));
  wavWorkers.encoder = encoderHere;
});
afterEach(() => {
  Object.assign(mixerPlatform, { worker: real.mixer });
  Object.assign(wavWorkers, { decoder: real.decoder, encoder: real.encoder });
  vi.restoreAllMocks();
});

/** Four frames at 10 fps with a 48 kHz sound placed at frame 0. */
function project(): Project {
  const made = document([layer('art', [{ frame: 0, shapes: [box('s', '#ff0000')] }])], [], 4);
  made.assets = [{ id: 'tone', path: 'assets/audio/tone.wav', audio: { name: 'tone.wav', format: 'pcm16-wav', sampleRate: 48_000, channels: 1, frames: 19_200 } }];
  made.audioClips = [{ id: 'clip', assetId: 'tone', startFrame: 0, offsetSamples: 0, gain: 1 }];
  return made;
}
const tone = () => new Blob([encodePcm16Wav([new Float32Array(19_200).fill(0.25)], 48_000) as Uint8Array<ArrayBuffer>]);
const picked = () => new Map([['assets/audio/tone.wav', tone()]]);

describe('the web folder runner', () => {
  it('downloads the folder as a ZIP in a browser, with the timeline’s sound at 48 kHz, reporting progress', { timeout: 60_000 }, async () => {
    vi.spyOn(webFolderPlatform, 'desktop', 'get').mockReturnValue(false);
    const download = vi.spyOn(webFolderPlatform, 'download').mockImplementation(() => undefined);
    const progress: [number, string][] = [];
    const result = await runWebFolderExport(project(), { name: 'Trip', sound: 'wav', sizing: 'fit', pickedSounds: picked() }, { progress: (fraction, text) => progress.push([fraction, text]) });
    expect(result).toBe('Downloaded web folder ZIP');
    const [bytes, name] = download.mock.calls[0];
    expect(name).toBe('Trip-web.zip');
    const text = new TextDecoder('latin1').decode(bytes);
    expect(text).toContain('Trip-web/assets/audio/soundtrack.wav');
    // 4 frames at 10 fps is 0.4 s: 19,200 samples at 48 kHz, 38,400 bytes after the header.
    const at = text.indexOf('RIFF');
    expect(new DataView(bytes.buffer, bytes.byteOffset + at).getUint32(40, true)).toBe(38_400);
    expect(progress[0]).toEqual([0, 'Preparing web folder…']);
    expect(progress.at(-1)).toEqual([1, 'Preparing web folder…']);
    expect(progress.map(([fraction]) => fraction)).toEqual([...progress.map(([fraction]) => fraction)].sort((a, b) => a - b));
  });

  it('sends the folder to the desktop host, and answers nothing when the folder choice is cancelled', { timeout: 60_000 }, async () => {
    vi.spyOn(webFolderPlatform, 'desktop', 'get').mockReturnValue(true);
    const write = vi.spyOn(webFolderPlatform, 'write').mockResolvedValue('/home/me/Trip-remembered-web');
    expect(await runWebFolderExport(project(), { name: 'Trip', sound: 'none', sizing: 'actual', remembered: true })).toBe('Exported web folder');
    expect(write.mock.calls[0][0]).toBe('Trip-remembered-web');
    write.mockResolvedValue(null);
    expect(await runWebFolderExport(project(), { name: 'Trip', sound: 'none', sizing: 'actual' })).toBeNull();
  });

  it.each([
    ['a sound with neither a project folder nor a picked file', { sound: 'wav' as const }, {}, 'Choose the WAV for assets/audio/tone.wav.'],
    ['a cancelled export', { sound: 'none' as const }, { signal: AbortSignal.abort() }, 'Web folder export cancelled.'],
    ['a changed source', { sound: 'wav' as const, pickedSounds: picked() }, { validate: () => { throw new Error('Editor changed.'); } }, 'HTML export source or settings changed.'],
  ])('refuses %s and writes nothing', { timeout: 60_000 }, async (_name, settings, hooks, message) => {
    vi.spyOn(webFolderPlatform, 'desktop', 'get').mockReturnValue(false);
    const download = vi.spyOn(webFolderPlatform, 'download').mockImplementation(() => undefined);
    await expect(runWebFolderExport(project(), { name: 'Trip', sizing: 'fit', ...settings }, hooks)).rejects.toThrow(message);
    expect(download).not.toHaveBeenCalled();
  });
});

describe('the one-file page runner', () => {
  it('saves the page under the document’s name with its sound inside', { timeout: 60_000 }, async () => {
    const save = vi.spyOn(htmlPagePlatform, 'save').mockImplementation(() => undefined);
    expect(await runHtmlPageExport(project(), { name: 'Trip: day/2', sound: 'wav', pickedSounds: picked() })).toBe('Downloaded Trip_ day_2.html');
    const [page, name] = save.mock.calls[0];
    expect(name).toBe('Trip_ day_2.html');
    expect(page).toContain('<audio hidden preload="auto" loop src="data:audio/wav;base64,UklGR');
  });
});
