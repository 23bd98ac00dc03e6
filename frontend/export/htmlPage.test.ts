// The exported page: what the compiled record keeps and refuses, and the page
// text around it, with the real player script in one case.
import { describe, expect, it } from 'vitest';
import type { Project, Shape } from '../document/records';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import { box, document, layer } from '../presentation/fixtures/presentationFixtures';
import { buildHtmlPlayer } from './htmlPlayer';
import { compileAnimation, playerPageText } from './htmlPage';

const caption = (content: string): Shape => ({ ...box('caption', '#000000'), kind: 'text', text: { content, font: 'serif', size: 12, bold: false, italic: false, align: 'left' } });

function plainProject(): Project {
  const project = document([layer('art', [{ frame: 0, shapes: [box('s', '#ff0000'), caption('</script><!-- a < b')] }]), { ...layer('guide', [{ frame: 0, shapes: [box('g', '#00ff00')] }]), guideLayer: true }], [], 12);
  project.schemaVersion = 61;
  project.scenes = { activeId: 'one', entries: [{ id: 'one', name: 'Scene 1' }, { id: 'two', name: 'Scene 2', data: { duration: 3, layers: [layer('other', [{ frame: 0, shapes: [] }])] } }] };
  return project;
}

/** The record a page carries, read back from its inline script. */
function recordOf(page: string): unknown {
  const start = page.indexOf('globalThis.animation=') + 'globalThis.animation='.length;
  return JSON.parse(page.slice(start, page.indexOf(';\n', start)));
}

describe('the exported page', () => {
  it('compiles the open scene with guides hidden, leaving the document as it was', () => {
    const project = plainProject();
    const before = JSON.stringify(project);
    const animation = compileAnimation(project, { capture: 'sequence' });
    expect(JSON.stringify(project)).toBe(before);
    expect('scenes' in animation).toBe(false);
    expect(animation.layers.map((entry) => [entry.id, entry.visible])).toEqual([['art', true], ['guide', false]]);
    expect([animation.raster, animation.capture, animation.transparent]).toEqual([{ width: 100, height: 100 }, 'sequence', false]);
  });

  it('writes live motion out as keys for a playing page', () => {
    const animation = compileAnimation(liveMotionProject());
    expect('liveMotionSpans' in animation.layers[0]).toBe(false);
    expect(animation.layers[0].keys.map((key) => key.frame)).toEqual([0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  });

  it.each([
    ['a capture of live motion', () => compileAnimation(liveMotionProject(), { capture: 'sequence' }), 'Live motion capture requires an evaluated single-frame PNG capture. Live ranges require separate raster export preparation.'],
    ['a capture frame past the timeline', () => compileAnimation(plainProject(), { capture: 12 }), 'Choose a frame within the existing timeline.'],
    ['a negative capture frame', () => compileAnimation(plainProject(), { capture: -1 }), 'Choose a frame within the existing timeline.'],
    ['a capture scale of zero', () => compileAnimation(plainProject(), { capture: 'sequence', scale: 0 }), 'PNG scale must be positive and finite.'],
    ['a broken document', () => compileAnimation({ ...plainProject(), fps: 0 }), 'Invalid project: '],
  ])('refuses %s', (_name, compile, message) => {
    expect(compile).toThrow(message);
  });

  it('lays out one page whose script cannot be cut short by the document’s text', () => {
    const animation = compileAnimation(plainProject(), { capture: 3, scale: 2, transparent: true });
    const page = playerPageText(animation, 'window.played = "</script>";');
    expect(page.split('\n').slice(0, 10)).toEqual([
      '<!DOCTYPE html>',
      '<html lang="en">',
      '<head>',
      '<meta charset="utf-8">',
      '<meta name="viewport" content="width=device-width,initial-scale=1">',
      '<title>Tavrin animation</title>',
      expect.stringMatching(/^<style>body\{margin:0;background:#20232a;/),
      '</head>',
      '<body>',
      '<canvas width="200" height="200" aria-label="Animation" data-capture="3"></canvas>',
    ]);
    expect(page.match(/<\/script/gi)).toHaveLength(1);
    expect(page.match(/<!--/g)).toBeNull();
    expect(page).toContain('window.played = "<\\/script>";</script>');
    expect(recordOf(page)).toEqual(animation);
  });

  it('carries the player script built from the front end', { timeout: 60_000 }, () => {
    const page = buildHtmlPlayer(plainProject());
    expect(page).toContain('<canvas width="100" height="100" aria-label="Animation"></canvas>');
    expect(page.match(/<\/script/gi)).toHaveLength(1);
    expect(page.length).toBeGreaterThan(50_000);
  });
});
