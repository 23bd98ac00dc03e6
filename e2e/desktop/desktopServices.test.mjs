// The desktop services in the program: an update check against a feed the
// test serves over HTTPS on 127.0.0.1 (its own certificate and signing key),
// a theme installed in the themes folder and applied from Preferences, and
// the plug-ins of a chosen folder listed on the Plugins screen.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chooseMenu, hasCommand, launchEditor, saveScreenshot, skipReason } from './harness.mjs';

const skip = skipReason() ?? (hasCommand('openssl') ? null : 'openssl is not installed');
if (skip) console.log(`# ${skip}`);

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

// A minisign key pair: the public-key file and pre-hashed signature files, base64.
function signingKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const id = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyFile = `untrusted comment: minisign public key of a test\n${b64(Buffer.concat([Buffer.from('Ed'), id, raw]))}\n`;
  return {
    publicKey: b64(keyFile),
    sign(bytes, version) {
      const digest = createHash('blake2b512').update(bytes).digest();
      const signature = sign(null, digest, privateKey);
      const comment = `timestamp:1\tfile:package\tversion:${version}`;
      const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
      const line = b64(Buffer.concat([Buffer.from('ED'), id, signature]));
      return b64(`untrusted comment: test signature\n${line}\ntrusted comment: ${comment}\n${b64(global)}\n`);
    },
  };
}

const state = (session, script, label) => session.until(() => session.execute(script), label, 30_000);

// Closes every open dialog through its close button.
const closeDialogs = (session) =>
  state(session, `const close = document.querySelector('.dialog-close');
    if (!close) return true; close.click(); return null;`, 'the dialogs to close');

describe('desktop services', { skip }, () => {
  let program;
  let server;
  const scratch = mkdtempSync(join(tmpdir(), 'tavrin-services-'));
  const data = join(scratch, 'data');

  before(async () => {
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '1',
      '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', join(scratch, 'key.pem'), '-out', join(scratch, 'cert.pem')],
      { stdio: 'ignore' });
    const key = signingKey();
    const packageBytes = Buffer.from(`#!/bin/sh\n${'#'.repeat(600_000)}\n`);
    let origin = '';
    server = createServer({ key: readFileSync(join(scratch, 'key.pem')), cert: readFileSync(join(scratch, 'cert.pem')) }, (request, response) => {
      if (request.url === '/tavrin/animator/releases/latest/download/latest.json') {
        const platform = { url: `${origin}/package`, signature: key.sign(packageBytes, '9.1.0'), size: packageBytes.length };
        response.end(JSON.stringify({ version: '9.1.0', platforms: { 'linux-x86_64': platform } }));
      } else if (request.url === '/package') {
        response.end(packageBytes);
      } else {
        response.statusCode = 404;
        response.end();
      }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const port = server.address().port;
    origin = `https://127.0.0.1:${port}`;
    mkdirSync(join(scratch, 'home'));
    writeFileSync(join(scratch, 'home', 'Tavrin-Animator.AppImage'), 'the installed program');
    writeFileSync(join(scratch, 'feed.json'), JSON.stringify({
      endpoint: `${origin}/tavrin/animator/releases/latest/download/latest.json`,
      publicKey: key.publicKey,
      webHost: `127.0.0.1:${port}`,
      packageKind: 'appimage',
      trustedCertificates: join(scratch, 'cert.pem'),
      installTarget: join(scratch, 'home', 'Tavrin-Animator.AppImage'),
      homeFolder: join(scratch, 'home'),
      stagingFolder: join(scratch, 'staging'),
    }));
    // A theme of the user's, beside the built-in Light one.
    const ocean = join(data, 'app.tavrin.animator', 'themes', 'Ocean');
    mkdirSync(join(ocean, 'fonts'), { recursive: true });
    writeFileSync(join(ocean, 'theme.css'), ':root { --panel-bg: #ffd6e7; --surface-1: #fff0f6; --surface-dark: #f8c8dc; --menubar-background: #c2185b; color-scheme: light; color: #3a0b20; --surface-text: #3a0b20; --accent-text: #7a1240; --accent-muted: #6b2340; --script-secondary-text: #6b2340; }\n');
    // A plug-in folder with one good and one faulty plug-in.
    mkdirSync(join(scratch, 'plugins', 'stars'), { recursive: true });
    writeFileSync(join(scratch, 'plugins', 'stars', 'plugin.json'), JSON.stringify({ id: 'example.stars', name: 'Star Maker', version: '1.2.0', apiVersion: 1, description: 'Scatters stars.' }));
    mkdirSync(join(scratch, 'plugins', 'broken'));
    writeFileSync(join(scratch, 'plugins', 'broken', 'plugin.json'), '{"id": "Broken"}');
    mkdirSync(join(scratch, 'plugins', 'garbled'));
    writeFileSync(join(scratch, 'plugins', 'garbled', 'plugin.json'), '{x');
    program = await launchEditor({ environment: { XDG_DATA_HOME: data, TAVRIN_TEST_UPDATE_FEED: join(scratch, 'feed.json') } });
  });

  after(async () => {
    await program?.close();
    server?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('checks for updates against the test feed and offers the newer release', async () => {
    const { session } = program;
    await chooseMenu(session, 'Help', 'Update…');
    const text = await state(session, `const status = document.querySelector('.update-status');
      return status && /An update is available/.test(status.textContent) ? document.querySelector('.update-versions').textContent : null;`,
      'the update screen to offer the release');
    assert.match(text, /0\.2\.3/);
    assert.match(text, /9\.1\.0/);
    await session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    await saveScreenshot(session, 'desktop-update-available.png');
    await closeDialogs(session);
  });

  it('applies a theme from the themes folder', async () => {
    const { session } = program;
    await chooseMenu(session, 'File', 'Preferences…');
    await state(session, `const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === 'Themes');
      tab?.click(); return tab ? true : null;`, 'the Themes tab');
    const options = await state(session, `const select = document.querySelector('.theme-select');
      const names = select ? [...select.options].map((o) => o.textContent) : [];
      return names.includes('Ocean') ? names : null;`, 'the theme catalog');
    assert.ok(options.includes('Light'));
    await session.execute(`const select = document.querySelector('.theme-select');
      select.value = 'Ocean'; select.dispatchEvent(new Event('change', { bubbles: true }));`);
    const applied = await state(session, `const value = getComputedStyle(document.documentElement).getPropertyValue('--panel-bg').trim();
      return value === '#ffd6e7' ? [value, [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.href).find((h) => h.startsWith('tavrin-theme:'))] : null;`,
      'the Ocean theme to apply');
    assert.match(applied[1], /^tavrin-theme:\/\/localhost\/[0-9a-f-]{36}\/theme\.css$/);
    await session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    await saveScreenshot(session, 'desktop-theme-applied.png');
    await closeDialogs(session);
  });

  it('lists the plug-ins of the chosen folder with their issues', async () => {
    const { session } = program;
    // The folder the Plugins page of Preferences would have stored.
    await session.execute(`localStorage.setItem('tavrin-plugin-folder-v1', arguments[0]);`, [join(scratch, 'plugins')]);
    await chooseMenu(session, 'Window', 'Plugins…');
    const shown = await state(session, `const list = document.querySelector('.plugin-list');
      if (!list) return null;
      const screen = list.closest('[aria-labelledby]');
      screen.querySelector('details')?.setAttribute('open', '');
      return screen.textContent;`, 'the plug-in list');
    assert.match(shown, /Star Maker/);
    assert.match(shown, /example\.stars/);
    assert.match(shown, /Found 1 package\. Plugin execution is unavailable in this build\./);
    assert.match(shown, /broken: Invalid plugin\.json: the key "name" is missing\./);
    // A file that is not JSON is placed by line and column, never quoted.
    assert.match(shown, /garbled: Invalid plugin\.json: the text is not valid JSON \(line 1, column 2\)\./);
    assert.doesNotMatch(shown, /json\.exception|last read/);
    await session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    await saveScreenshot(session, 'desktop-plugins-listed.png');
  });
});
