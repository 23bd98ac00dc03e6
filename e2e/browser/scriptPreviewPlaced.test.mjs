// The script preview panel over a scene that places a scripted symbol: the
// switch for placed symbol frame scripts appears only for such a document,
// and with it on, the placed instance runs its own frame scripts beside the
// scene's, its records listed under the scene state; in artwork mode the
// panel draws the preview image after preparing and after every run.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { previewControls } from './scriptPreviewControls.mjs';
import { minimalDocument } from './recoveredEditor.mjs';
import { openScriptPreview } from './scriptPreviewPanel.mjs';
import { pcm16Wav } from './wavFixture.mjs';

const COUNT = 'state.runs = (typeof state.runs === "number" ? state.runs : 0) + 1;';
const counter = {
  id: 'counter', name: 'Counter', width: 40, height: 40,
  shapes: [{ ...minimalDocument.layers[0].keys[0].shapes[0], id: 'dot', x: 0, y: 0, width: 40, height: 40, fill: '#20a040' }],
  timeline: { duration: 2, keys: [], frameScripts: [{ frame: 0, source: COUNT }, { frame: 1, source: COUNT }] },
};
const placed = { id: 'c1', kind: 'symbol', symbolId: 'counter', x: 100, y: 100, width: 40, height: 40, rotation: 0, fill: '#000000', stroke: '#000000', strokeWidth: 0, points: [] };
const project = {
  ...minimalDocument,
  id: 'script-preview-placed',
  name: 'Placed scripts',
  duration: 12,
  symbols: [counter],
  layers: [...minimalDocument.layers, { id: 'stage', name: 'Stage', visible: true, locked: false, keys: [{ frame: 0, shapes: [placed] }] }],
  assets: [...(minimalDocument.assets ?? []), { id: 'tone', path: 'assets/audio/tone.wav', audio: { name: 'Tone', format: 'pcm16-wav', sampleRate: 48_000, channels: 1, frames: 48_000 } }],
  libraryLinks: [{ kind: 'audio', id: 'tone', name: 'tone' }],
  frameScripts: [
    {
      frame: 0,
      source: [
        'state.scene = (typeof state.scene === "number" ? state.scene : 0) + 1;',
        'const voice = stage?.sound;',
        'if (voice && voice.positionSamples() === undefined) voice.play("tone");',
      ].join('\n'),
    },
  ],
};

let browser;
let page;
let panel;
before(async () => {
  ({ browser, page, panel } = await openScriptPreview(project));
});
after(() => browser?.close());

const { status, press, pixel } = previewControls(() => panel);

describe('placed symbol scripts in the script preview panel', () => {
  it('runs the frame scripts of a placed symbol when the switch is on', async () => {
    const toggle = panel.getByLabel('Run placed symbol frame scripts');
    assert.equal(await toggle.isChecked(), false);
    await toggle.check();
    await press('Prepare script preview', 'Ready. No scripts have run.');
    await press('Step script tick', 'Completed 1 script tick.');
    await press('Step script tick', 'Completed 1 script tick.');
    assert.deepEqual(JSON.parse(await panel.locator('.script-preview-state').textContent()), { scene: 1 });
    const records = JSON.parse(await panel.locator('.script-preview-placed').textContent());
    assert.deepEqual(records.map(({ shapeId, symbolId, frame, state }) => ({ shapeId, symbolId, frame, state })), [{ shapeId: 'c1', symbolId: 'counter', frame: 1, state: { runs: 2 } }]);
  });

  it('draws the detached artwork after preparing and after every run', async () => {
    await panel.getByLabel('Render detached artwork').check();
    await press('Prepare script preview', 'Ready. No scripts have run.');
    assert.deepEqual(await pixel(120, 120), [0x20, 0xa0, 0x40]);
    const first = await panel.locator('.script-preview-artwork').getAttribute('src');
    await press('Step script tick', 'Completed 1 script tick.');
    assert.notEqual(await panel.locator('.script-preview-artwork').getAttribute('src'), first);
    assert.deepEqual(await pixel(120, 120), [0x20, 0xa0, 0x40]);
    await press('Replay retained script history', 'Replay matched 1 ticks and 0 seek inputs.');
  });

  it('downloads the verified history as replay HTML that plays and as WebM video', async () => {
    await press('Step script tick', 'Completed 1 script tick.');
    const folder = mkdtempSync(join(tmpdir(), 'tavrin-preview-replay-'));
    const download = async (name, expected) => {
      const [file] = await Promise.all([page.waitForEvent('download', { timeout: 120_000 }), panel.getByRole('button', { name, exact: true }).click()]);
      const path = join(folder, file.suggestedFilename());
      await file.saveAs(path);
      await panel.locator('.script-preview-status', { hasText: expected }).waitFor({ timeout: 60_000 });
      return { name: file.suggestedFilename(), path };
    };
    const html = await download('Download script replay HTML', 'Downloaded script replay HTML with 2 recorded ticks.');
    assert.equal(html.name, 'Placed scripts-script-replay.html');
    const replay = await browser.newPage();
    await replay.setContent(readFileSync(html.path, 'utf8'));
    await replay.locator('canvas[data-capture="ready"]').waitFor({ timeout: 30_000 });
    assert.equal(await replay.locator('canvas').getAttribute('data-tick'), '2');
    await replay.context().close();

    const video = await download('Download script replay WebM', 'Downloaded script replay WebM with 2 recorded ticks.');
    assert.equal(video.name, 'Placed scripts-script-replay.webm');
    assert.deepEqual(probe(video.path), [{ codec_name: 'vp8', width: minimalDocument.width, height: minimalDocument.height, nb_read_frames: '3' }]);
  });

  it('plays scripted sound from a chosen WAV and bakes it into the replay video', async () => {
    await panel.getByLabel('Enable scripted sound').check();
    await panel.getByLabel('WAV for tone').setInputFiles({ name: 'tone.wav', mimeType: 'audio/wav', buffer: pcm16Wav(48_000, 48_000, (i) => ((i % 200) - 100) * 100) });
    await press('Prepare script preview', 'Ready. No scripts have run.');
    await press('Step script tick', 'Completed 1 script tick.');
    assert.ok('$tavrinSound' in JSON.parse(await panel.locator('.script-preview-state').textContent()));
    const [file] = await Promise.all([page.waitForEvent('download', { timeout: 120_000 }), panel.getByRole('button', { name: 'Download script replay WebM', exact: true }).click()]);
    const path = join(mkdtempSync(join(tmpdir(), 'tavrin-preview-sound-')), file.suggestedFilename());
    await file.saveAs(path);
    await panel.locator('.script-preview-status', { hasText: 'Downloaded script replay WebM with 1 recorded ticks.' }).waitFor({ timeout: 60_000 });
    assert.deepEqual(probe(path).map((stream) => stream.codec_name), ['vp8', 'opus']);

    // Another WAV chosen since the sound was recorded: the replay is not saved.
    await panel.getByLabel('WAV for tone').setInputFiles({ name: 'other.wav', mimeType: 'audio/wav', buffer: pcm16Wav(48_000, 48_000, () => 0) });
    await press('Download script replay HTML', 'The recorded sound source is no longer available.');
  });
});

/** The streams of a media file as ffprobe counts them. */
function probe(path) {
  const result = spawnSync('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=codec_name,nb_read_frames,width,height', '-of', 'json', path], { encoding: 'utf8' });
  return JSON.parse(result.stdout).streams;
}

