// Sound through the desktop program as a hand brings it in: a 16-bit 96 kHz
// WAV made by ffmpeg (which writes the extensible header above 48 kHz) is
// dragged from another program onto the Library through XDND and imported;
// placed on the timeline from the Library item's menu it shows as a strip over
// the frames it plays, and it is there again after Save and reopening the
// folder. A 32-bit file made by sox, chosen in the Library's "Import audio…"
// dialog, is refused with a sentence naming what the import takes. Pointer and
// keys are real X input.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { dragFile, fileDragMissing } from './fileDrag.mjs';
import { hasCommand, invoke, launchEditor, skipReason, submitFileDialog } from './harness.mjs';
import { pageBox, realInput, xInputMissing } from './xInput.mjs';

const missingTool = ['ffmpeg', 'sox'].find((command) => !hasCommand(command));
const skip =
  skipReason() ||
  xInputMissing() ||
  (missingTool && `${missingTool} is not installed; the desktop sound import is skipped.`) ||
  fileDragMissing('the desktop sound import');
if (skip) console.log(`# ${skip}`);

describe('sound import in the desktop program', { skip }, () => {
  let program;
  let session;
  let input;
  let scratch;
  let tone;
  let deep;
  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-sound-import-'));
    tone = join(scratch, 'Tone 96k.wav');
    deep = join(scratch, 'Deep 32-bit.wav');
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=96000', '-t', '1', '-c:a', 'pcm_s16le', tone]);
    execFileSync('sox', ['-n', '-r', '48000', '-b', '32', '-e', 'signed-integer', deep, 'synth', '1', 'sine', '440']);
    program = await launchEditor();
    session = program.session;
    input = await realInput(session);
  });
  after(async () => {
    await program?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  const text = (selector) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
  const waitText = (selector, expected) => session.until(async () => (await text(selector)) === expected, `${selector} to read "${expected}"`);
  const answerDialog = async (path) => assert.deepEqual(await invoke(session, 'plugin:automation|queue_dialog', { path }), { ok: null });

  /** Clicks the menu `name` and then its item `label` with the real pointer. */
  async function menu(name, label) {
    await input.click((await pageBox(session, `button[data-application-menu="${name}"]`)).centre);
    const item = await session.until(
      () =>
        session.execute(
          `const item = [...document.querySelectorAll('#application-menu-' + arguments[0] + ' .menu-item')].find((button) => button.querySelector('.menu-label').textContent === arguments[1]);
           if (!item || item.disabled) return null;
           const r = item.getBoundingClientRect();
           return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
          [name, label],
        ),
      `${name} > ${label}`,
    );
    await input.click(item);
  }

  /** The page box of the properties sidebar's shown part, which scrolls the Library. */
  const sidebar = () => pageBox(session, '.properties-sidebar');

  /** Scrolls the sidebar with the real wheel until the Library's item list shows its top 60 pixels. */
  async function showLibrary() {
    const shown = `const list = document.querySelector('[aria-label="Library items"]').getBoundingClientRect();
      const column = document.querySelector('.properties-sidebar').getBoundingClientRect();
      return list.top >= column.top && list.top + 60 <= column.bottom;`;
    const { centre } = await sidebar();
    for (let turn = 0; turn < 80 && !(await session.execute(shown)); turn += 1) await input.click(centre, 5);
    await session.until(() => session.execute(shown), 'the Library in view');
  }

  /** Drags the file from another program (a small GTK drag source) onto the Library's item list through XDND. */
  async function dropOnLibrary(path) {
    await showLibrary();
    const rect = await session.call('GET', '/window/rect');
    const list = await pageBox(session, '[aria-label="Library items"]');
    // The list may run below the sidebar's shown part: the drop goes to the middle of what shows.
    const column = await sidebar();
    const shown = Math.min(list.y + list.height, column.y + column.height) - list.y;
    assert.equal(await dragFile(pathToFileURL(path).href, rect.x + list.centre.x, rect.y + list.y + shown / 2), 0, 'the Library took the drop');
  }

  /**
   * Chooses the file in the Import audio dialog's "Sound file" field: WebKit's
   * automation answers the web view's file chooser itself, so the file is
   * handed to the field the WebDriver way (Element Send Keys).
   */
  async function chooseSoundFile(path) {
    const selector = 'dialog.audio-import-dialog[open] .audio-import-file';
    await session.until(() => session.execute('return document.querySelector(arguments[0]) !== null', [selector]), 'the Import audio dialog');
    const field = await session.find(selector);
    await session.call('POST', `/element/${field}/value`, { text: path });
  }

  /** Clicks "Import audio asset" in the open Import audio dialog, which shows the chosen file. */
  async function importChosenSound(name) {
    await waitText('dialog.audio-import-dialog[open] .audio-import-selected', `Selected: ${name}`);
    await input.click((await pageBox(session, 'dialog.audio-import-dialog[open] .audio-import-button')).centre);
  }

  const closeImportDialog = async () => {
    await input.key('Escape');
    await session.until(() => session.execute('return document.querySelector("dialog.audio-import-dialog") === null'), 'the Import audio dialog to close');
  };

  const listed = () => session.execute(`return [...document.querySelectorAll('.library-row .library-name')].map((name) => name.textContent);`);

  /** Whether the sound strip's colour is at the bottom of the ruler in each frame's column (18-pixel cells, 25-pixel ruler). */
  const stripAt = (frames) =>
    session.execute(
      `const canvas = document.querySelector('canvas.timeline-grid');
       const context = canvas.getContext('2d');
       const ratio = canvas.width / canvas.clientWidth;
       return arguments[0].map((frame) => {
         const [r, g, b] = context.getImageData(Math.round((frame * 18 + 12) * ratio), Math.round(24 * ratio), 1, 1).data;
         return r === 0xf5 && g === 0x9e && b === 0x0b;
       });`,
      [frames],
    );
  // One second of sound at 24 fps plays for the first 24 frames of 48.
  const columns = [0, 12, 23, 24, 40];
  const placed = [true, true, true, false, false];

  const audioFiles = (folder) => readdirSync(join(folder, 'assets', 'audio'));

  it('imports a dropped 16-bit 96 kHz WAV, places it, saves and reopens it', async () => {
    await answerDialog(scratch);
    await menu('File', 'Save');
    await submitFileDialog(session, 'Tone trip');
    await waitText('.status-text', 'Saved Tone trip.tvn · all vectors editable');
    const folder = join(scratch, 'Tone trip.tvn');

    await dropOnLibrary(tone);
    await importChosenSound('Tone 96k.wav');
    await waitText('dialog.audio-import-dialog[open] [role="status"]', 'Audio asset imported. Use Control › Edit audio clips... to place it on the timeline.');
    await closeImportDialog();
    await session.until(async () => ((await listed()).includes('Tone 96k.wav') ? true : null), 'the sound in the Library');
    const [stored] = audioFiles(folder);
    assert.ok(readFileSync(join(folder, 'assets', 'audio', stored)).equals(readFileSync(tone)), 'the chosen WAV is stored byte for byte');
    assert.deepEqual(await stripAt(columns), [false, false, false, false, false]);

    // Placed from the Library row's menu at the playhead (frame 1).
    await showLibrary();
    const row = await session.execute(
      `const row = [...document.querySelectorAll('.library-row')].find((candidate) => candidate.querySelector('.library-name').textContent === arguments[0]);
       const r = row.getBoundingClientRect();
       return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      ['Tone 96k.wav'],
    );
    // A right-click opens the item's menu; a click too soon after the list changed may miss it, and a hand tries again.
    const menuItem = () =>
      session.execute(
        `const item = [...document.querySelectorAll('.context-menu [role="menuitem"]')].find((button) => button.textContent === 'Place audio on timeline');
         if (!item) return null;
         const r = item.getBoundingClientRect();
         return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      );
    // The menu closes by itself when work starts in the editor (a recovery write, a caching pass), so a
    // click on its item may find it gone; a hand opens it again while nothing was placed.
    const menuOpen = () => session.execute('return document.querySelector(".context-menu") !== null');
    const stripShown = async () => (JSON.stringify(await stripAt(columns)) === JSON.stringify(placed) ? true : null);
    let offered = false;
    let shown = null;
    for (let attempt = 0; attempt < 4 && !shown; attempt += 1) {
      await input.click(row, 3);
      const place = await session.until(menuItem, 'the Library item menu', 3_000).catch(() => null);
      if (!place) continue;
      offered = true;
      await input.click(place);
      shown = await session.until(stripShown, 'the sound strip on the timeline', 10_000).catch(() => null);
      if (!shown && (await menuOpen())) await input.key('Escape');
    }
    assert.ok(offered, 'the Library item menu offers "Place audio on timeline"');
    assert.ok(shown, 'the sound strip on the timeline');
    // The strip names its sound while the pointer moves over it; a hand that rests there and sees no
    // name moves by a pixel.
    const grid = await pageBox(session, 'canvas.timeline-grid');
    let nudge = 0;
    await session.until(async () => {
      if ((await session.execute('return document.querySelector("canvas.timeline-grid").title')) === 'Sound: Tone 96k.wav') return true;
      await input.move({ x: grid.x + 8 * 18 + 9 + nudge, y: grid.y + 23 });
      nudge = 1 - nudge;
      return null;
    }, 'the strip to name the sound');

    await menu('File', 'Save');
    await waitText('.saved-state', 'Saved to folder');
    // The saved document names the stored file, reads it as 16-bit 96 kHz, and plays it from frame 1.
    const { document } = JSON.parse(readFileSync(join(folder, 'project.json'), 'utf8'));
    assert.deepEqual(
      document.assets.map(({ path, audio }) => ({ path, audio })),
      [{ path: `assets/audio/${stored}`, audio: { name: 'Tone 96k.wav', format: 'pcm16-wav', sampleRate: 96_000, channels: 1, frames: 96_000 } }],
    );
    assert.deepEqual(
      document.audioClips.map(({ assetId, startFrame, offsetSamples, gain }) => ({ assetId, startFrame, offsetSamples, gain })),
      [{ assetId: document.assets[0].id, startFrame: 0, offsetSamples: 0, gain: 1 }],
    );

    // Closed and opened again, the sound and its clip are back.
    await input.click((await pageBox(session, '.document-close')).centre);
    await waitText('.document-tab', 'Untitled.tvn');
    await answerDialog(folder);
    await menu('File', 'Open .tvn folder…');
    await waitText('.status-text', 'Opened Tone trip');
    assert.deepEqual(await listed(), ['Tone 96k.wav']);
    await session.until(async () => (JSON.stringify(await stripAt(columns)) === JSON.stringify(placed) ? true : null), 'the reopened sound strip');
    assert.deepEqual(audioFiles(folder), [stored]);
  });

  it('refuses a 32-bit WAV made by sox and says what it takes', async () => {
    await showLibrary();
    await input.click((await pageBox(session, '.library-import-audio')).centre);
    await chooseSoundFile(deep);
    await importChosenSound('Deep 32-bit.wav');
    await waitText('dialog.audio-import-dialog[open] [role="alert"]', 'Only PCM16 WAV encoding is supported.');
    assert.equal(await text('dialog.audio-import-dialog[open] [role="status"]'), 'Import did not update the project.');
    await closeImportDialog();
    assert.deepEqual(await listed(), ['Tone 96k.wav']);
  });
});
