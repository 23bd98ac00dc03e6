import { describe, expect, it } from 'vitest';
import { appDigest, appStem, appTitle, icoOf, splitPlayerPage } from './appKits';
import { androidKitFiles, androidString, iosKitFiles, windowsKitFiles, windowsProductName, type PreparedApp } from './appKitTemplates';

const app: PreparedApp = {
  title: 'Dawn <1> & "Dusk"', stem: 'Dawn-1-Dusk', digest: '0123456789abcdef0123456789abcdef', width: 400, height: 300,
  page: '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<style>body{}</style>\n</head>\n<body>\n<canvas></canvas>\n<script src="./player.js"></script>\n</body>\n</html>\n',
  script: 'globalThis.animation={};run();',
  hasSound: false,
};
const text = (files: Map<string, string | Uint8Array>, path: string) => files.get(path) as string;

describe('app titles, file stems and identifiers', () => {
  it.each([
    ['Sunrise', 'Sunrise', 'Sunrise'],
    ['\u0001\u0002\u007f\u0085', 'Tavrin animation', 'Tavrin-animation'],
    ['  A\tB: c/d  ', 'A B: c/d', 'A-B-c-d'],
    ['---', '---', 'tavrin-animation'],
    ['x'.repeat(120), 'x'.repeat(100), 'x'.repeat(64)],
  ])('%j has the title %j and the stem %j', (name, title, stem) => {
    expect(appTitle(name)).toBe(title);
    expect(appStem(appTitle(name))).toBe(stem);
  });

  it('derives a stable identifier from the document id, different for another id', async () => {
    const first = await appDigest('doc-1');
    expect(first).toMatch(/^[0-9a-f]{32}$/);
    expect(await appDigest('doc-1')).toBe(first);
    expect(await appDigest('doc-2')).not.toBe(first);
  });

  it.each([
    ['Dawn: <1> | "2"?', 'Dawn 1 2'],
    ['***', 'Tavrin animation'],
  ])('the Windows product name of %j is %j', (title, name) => {
    expect(windowsProductName(title)).toBe(name);
  });

  it.each([
    ['Tom & Jerry <3>', 'Tom &amp; Jerry &lt;3&gt;'],
    ["It's \"here\"", "It\\'s \\&quot;here\\&quot;"],
    ['@home', '\\@home'],
  ])('escapes %j for the Android strings file as %j', (title, escaped) => {
    expect(androidString(title)).toBe(escaped);
  });
});

describe('the player page of a kit', () => {
  it('moves the inline script out to player.js', () => {
    const split = splitPlayerPage('<body><canvas></canvas><script>var a = 1;</script></body>');
    expect(split).toEqual({ page: '<body><canvas></canvas><script src="./player.js"></script></body>', script: 'var a = 1;' });
  });

  it('refuses a page without an inline script', () => {
    expect(() => splitPlayerPage('<body></body>')).toThrow('The standalone player script could not be packaged.');
  });
});

describe('kit files', () => {
  const icon = Uint8Array.of(0x89, 0x50);

  it('names the Windows shell configuration after the title, with the page files, no bridge and no capabilities', () => {
    const kit = windowsKitFiles(app, { ico: icon, png: icon });
    expect(kit.filename).toBe('Dawn-1-Dusk-windows-app.zip');
    const config = JSON.parse(text(kit.files, 'tauri.conf.json'));
    expect(config).toMatchObject({
      productName: 'Dawn 1 & Dusk', version: '1.0.0', identifier: 'app.tavrin.player.project-0123456789abcdef0123456789abcdef',
      build: { frontendDist: ['index.html', 'player.js'] }, app: { withGlobalTauri: false, security: { capabilities: [] }, windows: [{ title: app.title, width: 960, height: 640 }] },
      bundle: { active: false, icon: ['icon.ico', 'icon.png'] },
    });
  });

  it('escapes the title in the Android strings and the iOS property list, and gives both the app identifier', () => {
    const android = androidKitFiles(app, icon).files;
    expect(text(android, 'src/main/res/values/strings.xml')).toContain('<string name="app_name">Dawn &lt;1&gt; &amp; \\&quot;Dusk\\&quot;</string>');
    expect(text(android, 'project-app.properties')).toBe('applicationId=app.tavrin.player.project.p0123456789abcdef0123456789abcdef\n');
    const ios = iosKitFiles(app, icon).files;
    expect(text(ios, 'Info.plist')).toContain('<key>CFBundleDisplayName</key>\n\t<string>Dawn &lt;1&gt; &amp; &quot;Dusk&quot;</string>');
    expect(text(ios, 'TavrinPlayer.xcodeproj/project.pbxproj')).toContain('PRODUCT_BUNDLE_IDENTIFIER = app.tavrin.player.project.p0123456789abcdef0123456789abcdef;');
  });

  it('gives the mobile pages the policy and the full-window style; iOS inlines the player again', () => {
    const android = text(androidKitFiles(app, icon).files, 'src/main/assets/index.html');
    expect(android).toContain(`<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'self'; style-src 'unsafe-inline';`);
    expect(android).toContain('canvas{width:min(100vw,calc(100vh * 400 / 300));height:auto');
    expect(android).toContain('<script src="./player.js"></script>');
    const ios = text(iosKitFiles(app, icon).files, 'index.html');
    expect(ios).toContain("script-src 'self' 'unsafe-inline';");
    expect(ios).toContain('<script>globalThis.animation={};run();</script>');
  });
});

describe('the read-me of a document with sound', () => {
  const icon = Uint8Array.of(0x89, 0x50);
  const kits = (hasSound: boolean) => [
    windowsKitFiles({ ...app, hasSound }, { ico: icon, png: icon }),
    androidKitFiles({ ...app, hasSound }, icon),
    iosKitFiles({ ...app, hasSound }, icon),
  ];
  const notice = "The document's sound is not included: the app plays the animation without sound.";

  it('says in every kit that the sound is not included', () => {
    for (const kit of kits(true)) expect(text(kit.files, 'BUILD.txt').split('\n')).toContain(notice);
  });

  it('says nothing of sound for a silent document', () => {
    for (const kit of kits(false)) expect(text(kit.files, 'BUILD.txt')).not.toMatch(/sound/);
  });
});

describe('the Windows icon file', () => {
  it('holds each PNG behind a directory entry (256 written as 0)', () => {
    const ico = icoOf([{ size: 16, png: Uint8Array.of(1, 2) }, { size: 256, png: Uint8Array.of(3) }]);
    expect([...ico.subarray(0, 6)]).toEqual([0, 0, 1, 0, 2, 0]);
    expect([...ico.subarray(6, 22)]).toEqual([16, 16, 0, 0, 1, 0, 32, 0, 2, 0, 0, 0, 38, 0, 0, 0]);
    expect([...ico.subarray(22, 38)]).toEqual([0, 0, 0, 0, 1, 0, 32, 0, 1, 0, 0, 0, 40, 0, 0, 0]);
    expect([...ico.subarray(38)]).toEqual([1, 2, 3]);
  });
});
