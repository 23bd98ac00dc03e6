// Project folders in Chromium against the test back end: save, change, save
// again, close, reopen; superseded revisions removed; the recovery offer after
// a reload with unsaved changes; a conflicting manifest; folders and caches
// that must not open.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { chooseMenuItem } from './harness.mjs';
import { addLayer, filesOf, notice, openFolder, projectsBrowser, readJson, savedState, saveNew, saveToFolder, status } from './projectFolders.mjs';

const home = projectsBrowser();
const { openEditor } = home;

describe('project folders in a browser', () => {
  it('saves, changes, saves again, closes and reopens the same document', async () => {
    const page = await openEditor();
    await addLayer(page);
    await saveNew(page, 'Round trip');
    assert.equal(await status(page), 'Saved Round trip.tvn · all vectors editable');
    assert.equal(await savedState(page), 'Saved to folder');
    const folder = join(home.root, 'Round trip.tvn');
    const first = readFileSync(join(folder, 'project.json'), 'utf8');

    await addLayer(page);
    assert.equal(await savedState(page), 'Unsaved changes');
    await saveToFolder(page);
    const text = readFileSync(join(folder, 'project.json'), 'utf8');
    const manifest = JSON.parse(text);
    assert.deepEqual(Object.keys(manifest), ['format', 'schemaVersion', 'revision', 'savedAt', 'document', 'scene', 'timeline', 'vectors']);
    assert.equal(text, `${JSON.stringify(manifest, null, 2)}\n`);
    const { revision } = manifest;
    const files = filesOf(folder);
    for (const path of [`scenes/main-${revision}.json`, `timelines/main-${revision}.json`, `vectors/${revision}.json`]) {
      assert.ok(files.includes(path), path);
      const part = readFileSync(join(folder, path), 'utf8');
      assert.equal(part, `${JSON.stringify(JSON.parse(part), null, 2)}\n`);
    }
    assert.equal(files.filter((path) => path.startsWith('vectors/')).length, 2);
    const previous = files.filter((path) => /^\.tavrin\/autosaves\/previous-[0-9a-f-]{36}\.json$/.test(path));
    assert.equal(previous.length, 1);
    assert.equal(readFileSync(join(folder, previous[0]), 'utf8'), first);
    assert.ok(!files.some((path) => path.endsWith('.lock') || path.endsWith('.tmp')));
    const timeline = readJson(folder, manifest.timeline);
    assert.deepEqual(timeline.map((layer) => layer.name), ['Layer 1', 'Layer 2', 'Layer 3']);

    await page.locator('.document-close').click();
    assert.equal(await page.locator('.document-tab').textContent(), 'Untitled.tvn');
    await openFolder(page, 'Round trip.tvn');
    assert.equal(await status(page), 'Opened Round trip');
    assert.equal(await savedState(page), 'Saved to folder');
    assert.equal(await page.locator('.document-tab').count(), 1);

    // The reopened document, written again through Save As, is the saved one under another name.
    await chooseMenuItem(page, 'File', 'Save As / duplicate…');
    assert.equal(await page.locator('.file-dialog h3').textContent(), 'Save a new copy');
    assert.equal(await page.locator('.file-dialog .name-input').inputValue(), 'Round trip copy');
    await page.locator('.file-dialog button[type="submit"]').click();
    await page.locator('.file-dialog').waitFor({ state: 'detached' });
    const copyFolder = join(home.root, 'Round trip copy.tvn');
    const again = readJson(copyFolder, 'project.json');
    assert.deepEqual({ ...again.document, name: 'Round trip' }, manifest.document);
    assert.deepEqual(readJson(copyFolder, again.vectors), readJson(folder, manifest.vectors));
    assert.deepEqual(readJson(copyFolder, again.timeline), timeline);
    assert.equal(readFileSync(join(folder, 'project.json'), 'utf8'), text);
  });

  it('removes superseded revisions after each save but not on opening, and reports a failed removal until a later save', async () => {
    const page = await openEditor();
    await addLayer(page);
    await saveNew(page, 'Pruned');
    const folder = join(home.root, 'Pruned.tvn');
    const saveAgain = async () => {
      await addLayer(page);
      await saveToFolder(page);
    };
    for (let i = 0; i < 12; i += 1) await saveAgain();
    const vectors = () => filesOf(folder, 'vectors');
    const snapshots = () => filesOf(folder, '.tavrin/autosaves').filter((path) => path.includes('previous-'));
    // The manifest's revision and those of the ten newest previous manifests, and
    // the autosave's when one ran meanwhile (every 15 s: a loaded machine gets there).
    assert.equal(snapshots().length, 10);
    const saved = () => {
      const autosave = existsSync(join(folder, '.tavrin/autosaves/latest.json')) ? `vectors/${readJson(folder, '.tavrin/autosaves/latest.json').revision}.json` : null;
      return vectors().filter((path) => path !== autosave);
    };
    assert.equal(saved().length, 11);
    assert.ok(vectors().includes(`vectors/${readJson(folder, 'project.json').revision}.json`));

    await page.locator('.document-close').click();
    const stale = join(folder, 'vectors', `${randomUUID()}.json`);
    writeFileSync(stale, '{}\n');
    utimesSync(stale, new Date(Date.now() - 3_600_000), new Date(Date.now() - 3_600_000));
    await openFolder(page, 'Pruned.tvn');
    assert.equal(await status(page), 'Opened Pruned');
    assert.ok(existsSync(stale), 'opening removes nothing');

    const refusal = 'Cannot remove vectors/x.json. You do not have permission to change this file or folder. Choose a folder you can write to or change its permissions.';
    await page.route('**/api/projects', async (route) => {
      if (JSON.parse(route.request().postData() ?? '{}').op !== 'prune') return route.continue();
      return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ error: refusal }) });
    });
    await saveAgain();
    assert.equal(await status(page), `Old revisions not removed (retried after the next save): ${refusal}`);
    assert.equal(await page.locator('.notice.error').count(), 0);
    assert.ok(existsSync(stale));
    await page.unroute('**/api/projects');
    await saveAgain();
    assert.equal(await status(page), 'Saved Pruned.tvn · all vectors editable');
    assert.ok(!existsSync(stale));
    assert.equal(saved().length, 11);
  });

  it('offers the unsaved changes again after a reload and recovers them as unsaved', async () => {
    const page = await openEditor();
    await addLayer(page);
    await saveNew(page, 'Recovered');
    await addLayer(page);
    // The cache is written once the editor is idle, within a second of the edit.
    await page.waitForFunction(() => localStorage.getItem('tavrin-recovery-v1') !== null, undefined, { timeout: 1000 });
    const stored = await page.evaluate(() => localStorage.getItem('tavrin-recovery-v1'));
    assert.equal(JSON.parse(stored).folder, 'Recovered.tvn');
    page.on('dialog', (dialog) => dialog.accept());
    await openEditor(page);
    assert.match(await page.locator('.recovery-notice span').textContent(), /^Recovery available: Recovered · from Recovered.tvn · 3 layers, 48 frames · \d+(\.\d)? (bytes|KB)$/);
    await page.locator('.recovery-notice .recover-changes').click();
    await page.locator('.recovery-notice').waitFor({ state: 'detached' });
    assert.equal(await status(page), 'Recovered changes · save to commit them');
    assert.equal(await savedState(page), 'Unsaved changes');
    await saveToFolder(page);
    const manifest = readJson(join(home.root, 'Recovered.tvn'), 'project.json');
    assert.equal(readJson(join(home.root, 'Recovered.tvn'), manifest.timeline).length, 3);
    assert.equal(await page.evaluate(() => localStorage.getItem('tavrin-recovery-v1')), null);
  });

  it('refuses a save after project.json changed on disk and keeps the document unsaved', async () => {
    const page = await openEditor();
    await saveNew(page, 'Conflict');
    const path = join(home.root, 'Conflict.tvn', 'project.json');
    const changed = readFileSync(path, 'utf8').replace('"Conflict"', '"Changed elsewhere"');
    writeFileSync(path, changed);
    await addLayer(page);
    await chooseMenuItem(page, 'File', 'Save');
    await page.locator('.notice.error').waitFor();
    assert.equal(await notice(page), 'Error: Project changed on disk; reopen or Save As to avoid overwriting changes');
    assert.equal(await savedState(page), 'Unsaved changes');
    assert.equal(readFileSync(path, 'utf8'), changed);
  });

  it('opens nothing from folders that are not projects, of a newer schema, or with a missing or corrupt part', async () => {
    const source = join(home.root, 'Round trip.tvn');
    const manifest = readJson(source, 'project.json');
    const broken = (name, change) => {
      const folder = join(home.root, name);
      rmSync(folder, { recursive: true, force: true });
      mkdirSync(folder);
      for (const path of filesOf(source)) {
        mkdirSync(join(folder, path, '..'), { recursive: true });
        writeFileSync(join(folder, path), readFileSync(join(source, path)));
      }
      change(folder);
      return folder;
    };
    const cases = [
      ['Not a project.tvn', (folder) => rmSync(join(folder, 'project.json')), 'Error: project.json could not be read: the file or folder no longer exists. It may have been moved, renamed or deleted.'],
      ['Empty.tvn', (folder) => readdirSync(folder).forEach((name) => rmSync(join(folder, name), { recursive: true })), 'Error: project.json could not be read: the file or folder no longer exists. It may have been moved, renamed or deleted.'],
      ['Newer.tvn', (folder) => writeFileSync(join(folder, 'project.json'), JSON.stringify({ ...manifest, schemaVersion: 62 })), 'Error: Unsupported .tvn manifest'],
      ['Missing part.tvn', (folder) => rmSync(join(folder, manifest.vectors)), `Error: ${manifest.vectors} could not be read: the file or folder no longer exists. It may have been moved, renamed or deleted.`],
      ['Corrupt part.tvn', (folder) => writeFileSync(join(folder, manifest.timeline), '[{"id":'), `Error: ${manifest.timeline} could not be parsed: the file is not valid JSON.`],
      ['Blank manifest.tvn', (folder) => writeFileSync(join(folder, 'project.json'), '  \n'), 'Error: project.json could not be parsed: the file is empty.'],
    ];
    const page = await openEditor();
    for (const [name, change, message] of cases) {
      const folder = broken(name, change);
      const before = filesOf(folder).map((path) => [path, readFileSync(join(folder, path), 'utf8')]);
      await chooseMenuItem(page, 'File', 'Open .tvn folder…');
      await page.locator('.file-dialog .project-folder-choice', { hasText: name }).click();
      const alert = page.locator('.file-dialog .feedback.error');
      await alert.waitFor();
      assert.equal(await alert.textContent(), message);
      await page.keyboard.press('Escape');
      await page.locator('.file-dialog').waitFor({ state: 'detached' });
      await page.locator('.notice.error button').click();
      assert.equal(await page.locator('.document-tab').count(), 1);
      assert.equal(await savedState(page), 'New document');
      assert.deepEqual(filesOf(folder).map((path) => [path, readFileSync(join(folder, path), 'utf8')]), before);
    }
  });

  it('reports a corrupt recovery cache and leaves the saved folders alone', async () => {
    const before = existsSync(join(home.root, 'Round trip.tvn')) ? filesOf(join(home.root, 'Round trip.tvn')) : [];
    const page = await home.browser.openEditor({ seed: () => localStorage.setItem('tavrin-recovery-v1', '{"project":{},"folder":null,"manifest":null,"documents":{}}') });
    assert.equal(await notice(page), 'Recovery cache could not be read. Saved project folders are unaffected.');
    assert.equal(await page.locator('.recovery-notice').count(), 0);
    assert.deepEqual(filesOf(join(home.root, 'Round trip.tvn')), before);
  });
});
