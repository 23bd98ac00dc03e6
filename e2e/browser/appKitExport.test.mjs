// File > Export in Chromium as the Windows, Android and iOS app build kits:
// each ZIP checked by Python's zipfile, its files and names as the kind has
// them, the sound they leave out named in the dialog and the read-me, and the
// Android page played under the kit's policy.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { eventually, startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { exportFixture, vectorFixture } from './exportDialogFixture.mjs';
import { dialog, download, folder, openExport, run, zipNames } from './videoExportSteps.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

describe('exports that leave the sound out', () => {
  it('say so beside their buttons when the document has sound, and not otherwise', async () => {
    const silentKinds = ['Interactive script HTML', 'Windows desktop app', 'Android app', 'iPhone and iPad app', 'MP4 video'];
    const noted = async (page) => {
      await openExport(page, 'all');
      const fieldsets = await dialog(page).locator('fieldset:has(.export-sound-note)').evaluateAll((sets) => sets.map((set) => set.querySelector('legend').textContent));
      await page.keyboard.press('Escape');
      await dialog(page).waitFor({ state: 'detached' });
      return fieldsets;
    };
    assert.deepEqual(await noted(await openRecoveredEditor(browser, exportFixture())), silentKinds);
    assert.deepEqual(await noted(await openRecoveredEditor(browser, vectorFixture())), []);
  });
});

describe('app build kits from the Export dialog', () => {
  it('exports the Windows, Android and iOS kits as ZIPs that Python reads, each with the files of its kind', async () => {
    const page = await openRecoveredEditor(browser, exportFixture('Export: <fixture> & co'));
    const kits = {
      'windows-app': ['Windows', 'Export-fixture-co-windows-app.zip', [
        'BUILD.txt', 'Cargo.toml', 'Cargo.lock', 'build.rs', 'main.rs', 'tauri.conf.json', 'index.html', 'player.js', 'icon.ico', 'icon.png',
      ]],
      'android-app': ['Android', 'Export-fixture-co-android-app.zip', [
        'BUILD.txt', 'settings.gradle', 'build.gradle', 'project-app.properties', 'src/main/AndroidManifest.xml', 'src/main/java/app/tavrin/player/PlayerActivity.java',
        'src/main/res/values/strings.xml', 'src/main/assets/index.html', 'src/main/assets/player.js', 'src/main/res/drawable-nodpi/app_icon.png',
      ]],
      'ios-app': ['iOS', 'Export-fixture-co-ios-app.zip', [
        'BUILD.txt', 'TavrinPlayer.xcodeproj/project.pbxproj', 'Info.plist', 'TavrinPlayer.swift', 'index.html', 'Assets.xcassets/Contents.json',
        'Assets.xcassets/AppIcon.appiconset/Contents.json', 'Assets.xcassets/AppIcon.appiconset/AppIcon.png',
      ]],
    };
    const paths = {};
    for (const [kind, [name, fileName, files]] of Object.entries(kits)) {
      await openExport(page, kind);
      // The fixture has a sound clip, which no kit plays.
      assert.equal(await dialog(page).locator('.export-sound-note').textContent(), "The document's sound is not included in this export.");
      const kit = await download(page, `Export ${name} app build kit…`);
      assert.equal(kit.name, fileName);
      const names = zipNames(kit.path);
      // File-tree ZIPs list their folders too.
      assert.deepEqual(names.filter((entry) => !entry.endsWith('/')), files);
      paths[kind] = kit.path;
      await dialog(page).waitFor({ state: 'detached' });
    }
    const read = (zip, entry) => run('unzip', ['-p', zip, entry]);
    for (const kit of Object.values(paths)) assert.match(read(kit, 'BUILD.txt'), /^The document's sound is not included: the app plays the animation without sound\.$/m);
    assert.match(read(paths['android-app'], 'src/main/res/values/strings.xml'), /<string name="app_name">Export: &lt;fixture&gt; &amp; co<\/string>/);
    assert.match(read(paths['ios-app'], 'Info.plist'), /<string>Export: &lt;fixture&gt; &amp; co<\/string>/);
    const config = JSON.parse(read(paths['windows-app'], 'tauri.conf.json'));
    assert.equal(config.productName, 'Export fixture & co');
    assert.match(config.identifier, /^app\.tavrin\.player\.project-[0-9a-f]{32}$/);
    const icon = join(folder, 'AppIcon.png');
    writeFileSync(icon, execFileSync('unzip', ['-p', paths['ios-app'], 'Assets.xcassets/AppIcon.appiconset/AppIcon.png']));
    assert.match(run('identify', [icon]), /PNG 1024x1024/);
    // The Android page loads its player script from the app, under the kit's policy.
    const android = read(paths['android-app'], 'src/main/assets/index.html');
    assert.match(android, /<script src="\.\/player\.js"><\/script>/);
    assert.match(android, /Content-Security-Policy" content="default-src 'none'; script-src 'self';/);
    // Served as the app serves it, the page plays under that policy: the bitmap's red quadrant is drawn.
    const app = await browser.newPage();
    await app.route('http://kit.test/**', (route) => {
      const entry = new URL(route.request().url()).pathname.slice(1);
      route.fulfill({ body: execFileSync('unzip', ['-p', paths['android-app'], `src/main/assets/${entry}`], { maxBuffer: 1 << 26 }), contentType: entry.endsWith('.js') ? 'text/javascript' : 'text/html' });
    });
    await app.goto('http://kit.test/index.html');
    await eventually(() => app.evaluate(() => [...document.querySelector('canvas').getContext('2d').getImageData(12, 12, 1, 1).data]), [255, 0, 0, 255]);
    assert.deepEqual(app.messages, []);
  });
});
