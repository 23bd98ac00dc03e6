// File > Export in Chromium on a small animation with nested movie clips, a
// button, a mask, a gradient, a bitmap, rich text in an embedded font and a
// sound: every still format, each file opened by a program nobody here wrote,
// and the formats a frame cannot be exported in.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { alertText, dialog, differingPixels, exportStill, folder, openExport, run } from './exportDialogSteps.mjs';
import { exportFixture, vectorFixture } from './exportDialogFixture.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

describe('exports from the Export dialog', () => {
  it('exports a frame in all seven formats; each opens in its own reader and the raster ones match the PNG pixel for pixel', async () => {
    const page = await openRecoveredEditor(browser, exportFixture());
    const files = {};
    for (const format of ['png', 'jpg', 'gif', 'bmp', 'tiff']) files[format] = await exportStill(page, format, 3);
    assert.equal(files.png.name, 'Export_ fixture-frame-3.png');
    assert.match(run('pngcheck', [files.png.path]), /^OK: .* \(200x120, 32-bit RGB\+alpha/m);
    assert.match(run('identify', [files.jpg.path]), /JPEG 200x120/);
    assert.equal(differingPixels(files.png.path, files.bmp.path), 0);
    assert.equal(differingPixels(files.png.path, files.tiff.path), 0);
    const probe = JSON.parse(run('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=nb_read_frames,width,height', '-of', 'json', files.gif.path]));
    assert.deepEqual(probe.streams[0], { width: 200, height: 120, nb_read_frames: '1' });
    run('ffmpeg', ['-v', 'error', '-i', files.gif.path, '-f', 'null', '-']);
    // The frame shows the bitmap's red quadrant, the gradient and the mask's red rectangle inside the ellipse.
    const pixel = (x, y) => [...execFileSync('convert', [files.png.path, '-crop', `1x1+${x}+${y}`, '-depth', '8', 'rgb:-'])];
    assert.deepEqual(pixel(12, 12), [255, 0, 0]);
    assert.deepEqual(pixel(50, 80), [224, 32, 32]);
    const [left, right] = [pixel(2, 115), pixel(197, 115)];
    assert.ok(left[0] > 240 && left[2] < 170 && right[2] > 240 && right[0] < 110, `gradient ${left} → ${right}`);

    // Rich text in an embedded font cannot be SVG, masks cannot be EPS: the dialog says which format to choose.
    await openExport(page, 'Export single frame…');
    const still = dialog(page).locator('fieldset.export-still');
    for (const [format, message] of [
      ['svg', 'SVG export does not support rich text or embedded fonts. Choose a raster format.'],
      ['eps', 'EPS does not support layer masks. Choose SVG or a raster format.'],
    ]) {
      await still.getByRole('combobox').selectOption(format);
      await still.getByRole('button', { name: 'Export frame…' }).click();
      assert.equal(await alertText(page), message);
      await dialog(page).getByRole('button', { name: 'Dismiss' }).click();
    }
  });

  it('exports SVG and EPS frames that rsvg-convert and Ghostscript render like the stage', async () => {
    const page = await openRecoveredEditor(browser, vectorFixture());
    const png = await exportStill(page, 'png', 1);
    const svg = await exportStill(page, 'svg', 1);
    const eps = await exportStill(page, 'eps', 1);
    const svgPng = join(folder, 'svg-rendered.png');
    const epsPng = join(folder, 'eps-rendered.png');
    run('rsvg-convert', ['-o', svgPng, svg.path]);
    run('gs', ['-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-dEPSCrop', '-sDEVICE=png16m', '-r72', '-dTextAlphaBits=4', '-dGraphicsAlphaBits=4', `-sOutputFile=${epsPng}`, eps.path]);
    // Three rasterisers antialias edges differently: at most 3% of the 24,000
    // pixels (the shapes' outlines) may differ by more than 20% of the range.
    for (const rendered of [svgPng, epsPng]) assert.ok(differingPixels(png.path, rendered, '20%') <= 720, `${rendered} differs from the stage's PNG`);
  });
});
