// The web folder on the desktop: the export's files go through the host, which
// creates "<name>-web" where the folder dialog answers, holding exactly the
// files sent; the written record and media, drawn by the exported player in
// the desktop web view, give the stage painter's pixels. A cancelled folder
// choice writes nothing.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { exportFixture, soundtrackWav } from '../browser/exportFixture.mjs';
import { loadFrontendModules } from '../browser/frontendModules.mjs';
import { bundleScript } from '../browser/stageBundle.mjs';
import { filesOf, invoke, launchProgram, pageSettled, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);


describe('the web folder on the desktop', { skip }, () => {
  let program;
  let session;
  let scratch;
  let files;
  let build;
  let fixtures;
  before(async () => {
    const [{ buildWebFolderFiles }, recordFixtures] = await loadFrontendModules('export/htmlPlayer.ts', 'export/testing/recordFixtures.ts');
    build = buildWebFolderFiles;
    fixtures = recordFixtures;
    files = buildWebFolderFiles(exportFixture(), { format: 'wav', bytes: new Uint8Array(soundtrackWav()) }, 'fit');
    const script = await bundleScript(new URL('./webFolderPage.ts', import.meta.url), '__tavrinWebFolder');
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-web-folder-'));
    program = await launchProgram();
    session = program.session;
    await session.until(() => session.execute('return document.readyState === "complete" && !!window.__TAVRIN_IPC__'), 'the page to load');
    await pageSettled(session);
    await session.execute(`${script}\nwindow.__tavrinWebFolder = __tavrinWebFolder; return true;`);
  });
  after(async () => {
    await program?.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  const answerDialog = async (path) => assert.deepEqual(await invoke(session, 'plugin:automation|queue_dialog', { path }), { ok: null });
  const entries = (written = files) => [...written].map(([path, content]) => [path, typeof content === 'string' ? content : { base64: Buffer.from(content).toString('base64') }]);
  const publish = (name, written = files) =>
    session.executeAsync(
      'const done = arguments[arguments.length - 1]; window.__tavrinWebFolder.publish(arguments[0], arguments[1]).then(done, (error) => done({ error: String(error) }));',
      [name, entries(written)],
      120_000,
    );

  it('writes exactly the exported files, and the written record draws the stage’s pixels in the web view', async () => {
    await answerDialog(scratch);
    assert.equal(await publish('Desk  film'), true);
    const folder = join(scratch, 'Desk-film-web');
    assert.deepEqual(filesOf(folder), [...files.keys()].sort());
    for (const [path, content] of files) {
      assert.ok(readFileSync(join(folder, path)).equals(Buffer.from(content)), path);
    }
    const read = (path) => readFileSync(join(folder, path), 'utf8');
    const played = await session.executeAsync(
      'const done = arguments[arguments.length - 1]; window.__tavrinWebFolder.playWritten(...arguments[0]).then(done, (error) => done({ error: String(error) }));',
      [[read('data/animation.js'), read('data/local-media.js'), exportFixture()]],
      60_000,
    );
    assert.deepEqual(played, { differing: 0, state: 'ready' });
  });

  it('draws a compiled record of movie clips, shared and bound artwork and masks as the stage does, five frames in', async () => {
    const source = fixtures.boundFixture();
    const written = build(source, null, 'fit');
    await answerDialog(scratch);
    assert.equal(await publish('Bound', written), true);
    const folder = join(scratch, 'Bound-web');
    assert.deepEqual(filesOf(folder), ['data/animation.js', 'index.html', 'scripts/player.js']);
    const played = await session.executeAsync(
      'const done = arguments[arguments.length - 1]; window.__tavrinWebFolder.playWritten(...arguments[0]).then(done, (error) => done({ error: String(error) }));',
      [[readFileSync(join(folder, 'data/animation.js'), 'utf8'), null, source, 5]],
      60_000,
    );
    assert.deepEqual(played, { differing: 0, state: 'ready' });
  });

  it('writes nothing when the folder choice is cancelled', async () => {
    await answerDialog(null);
    assert.equal(await publish('Never'), false);
    assert.equal(existsSync(join(scratch, 'Never-web')), false);
  });
});
