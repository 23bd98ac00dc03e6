// Project folders through the real host: create a folder under a scratch
// directory, save, change, save again, close the tab, reopen the folder;
// then a manifest changed behind the editor's back. File dialogs are
// answered through the automation build's dialog queue.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenu, filesOf, invoke, launchProgram, openEditorWindow, skipReason, submitFileDialog } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

const readJson = (folder, path) => JSON.parse(readFileSync(join(folder, path), 'utf8'));

describe('project folders on the desktop', { skip }, () => {
  let program;
  let session;
  let scratch;
  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-desktop-projects-'));
    program = await launchProgram();
    session = program.session;
    await openEditorWindow(session);
  });
  after(async () => {
    await program?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  const text = (selector) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
  const waitText = (selector, expected) => session.until(async () => (await text(selector)) === expected, `${selector} to read ${expected}`);
  const answerDialog = async (path) => assert.deepEqual(await invoke(session, 'plugin:automation|queue_dialog', { path }), { ok: null });
  const menu = (name, label) => chooseMenu(session, name, label);
  const saveAs = async (name) => {
    await submitFileDialog(session, name);
    await session.until(() => session.execute('return document.querySelector(".file-dialog") === null'), 'the Save dialog to close');
  };

  it('saves into a new folder, saves a change as a new revision, and reopens the same document', async () => {
    await menu('Insert', 'Layer');
    await answerDialog(scratch);
    await menu('File', 'Save');
    await saveAs('Desk trip');
    await waitText('.status-text', 'Saved Desk trip.tvn · all vectors editable');
    const folder = join(scratch, 'Desk trip.tvn');
    const first = readFileSync(join(folder, 'project.json'), 'utf8');

    await menu('Insert', 'Layer');
    await waitText('.saved-state', 'Unsaved changes');
    await menu('File', 'Save');
    await waitText('.saved-state', 'Saved to folder');
    const manifestText = readFileSync(join(folder, 'project.json'), 'utf8');
    const manifest = JSON.parse(manifestText);
    assert.deepEqual(Object.keys(manifest), ['format', 'schemaVersion', 'revision', 'savedAt', 'document', 'scene', 'timeline', 'vectors']);
    assert.equal(manifestText, `${JSON.stringify(manifest, null, 2)}\n`);
    const files = filesOf(folder);
    for (const path of [manifest.scene, manifest.timeline, manifest.vectors]) {
      const part = readFileSync(join(folder, path), 'utf8');
      assert.equal(part, `${JSON.stringify(JSON.parse(part), null, 2)}\n`, path);
    }
    assert.equal(files.filter((path) => path.startsWith('vectors/')).length, 2);
    const previous = files.filter((path) => /^\.tavrin\/autosaves\/previous-[0-9a-f-]{36}\.json$/.test(path));
    assert.deepEqual(previous.map((path) => readFileSync(join(folder, path), 'utf8')), [first]);
    assert.ok(!files.some((path) => path.endsWith('.lock') || path.endsWith('.tmp')), files.join(', '));
    assert.deepEqual(readJson(folder, manifest.timeline).map((layer) => layer.name), ['Layer 1', 'Layer 2', 'Layer 3']);

    await session.execute(`document.querySelector('.document-close').click();`);
    await waitText('.document-tab', 'Untitled.tvn');
    await answerDialog(folder);
    await menu('File', 'Open .tvn folder…');
    await waitText('.status-text', 'Opened Desk trip');
    assert.equal(await text('.saved-state'), 'Saved to folder');

    // Written again through Save As, the reopened document is the saved one under another name.
    const copies = mkdtempSync(join(scratch, 'copies-'));
    await answerDialog(copies);
    await menu('File', 'Save As / duplicate…');
    await saveAs('Desk copy');
    await waitText('.status-text', 'Saved Desk copy.tvn · all vectors editable');
    const copyFolder = join(copies, 'Desk copy.tvn');
    const again = readJson(copyFolder, 'project.json');
    assert.deepEqual({ ...again.document, name: 'Desk trip' }, manifest.document);
    assert.deepEqual(readJson(copyFolder, again.vectors), readJson(folder, manifest.vectors));
    assert.deepEqual(readJson(copyFolder, again.timeline), readJson(folder, manifest.timeline));
    assert.equal(readFileSync(join(folder, 'project.json'), 'utf8'), manifestText);
  });

  it('refuses the save when project.json changed on disk and keeps the document unsaved', async () => {
    const folder = readdirSync(scratch).filter((name) => name.startsWith('copies-')).map((name) => join(scratch, name, 'Desk copy.tvn'))[0];
    const path = join(folder, 'project.json');
    const changed = readFileSync(path, 'utf8').replace('"Desk copy"', '"Changed elsewhere"');
    writeFileSync(path, changed);
    await menu('Insert', 'Layer');
    await menu('File', 'Save');
    await waitText('.notice.error span', 'Error: Project changed on disk; reopen or Save As to avoid overwriting changes');
    assert.equal(await text('.saved-state'), 'Unsaved changes');
    assert.equal(readFileSync(path, 'utf8'), changed);
    assert.ok(!filesOf(folder).some((name) => name.endsWith('.lock') || name.endsWith('.tmp')));
  });
});
