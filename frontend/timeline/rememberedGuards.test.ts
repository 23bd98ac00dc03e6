import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import { freezeDocument } from '../document/documentValues';
import type { Project } from '../document/records';
import { createRememberedMotion } from '../motion/rememberedMotion';
import { copyFrameBlock, moveTimelineFrames } from './frameBlocks';
import { copyFrameRange } from './frameClips';
import { clearFrameRange, deleteFrames, retimeFrames } from './frameRanges';
import { timelineProject } from './fixtures';
import { removeKeyframes } from './keyframes';

/**
 * Layer "l": rectangle "a" moving from x 0 at frame 2 to x 40 at frame 6 as one remembered span, whose generated key
 * at 4 was then moved by hand and its baseline rewritten to match: the baseline holds, the recipe no longer makes it.
 */
function rewritten(): Project {
  const project = cloneJson(timelineProject([{ id: 'l', keys: { 0: [], 2: [rectangle('a', { x: 0 })], 6: [rectangle('a', { x: 40 })] } }], { duration: 48 }));
  createRememberedMotion(project, ['l'], 2, 6, 'linear');
  const layer = project.layers[0];
  layer.keys.find((key) => key.frame === 4)!.shapes[0].x += 1;
  const span = layer.motionSpans![0];
  span.baseline = JSON.stringify(layer.keys.filter((key) => key.frame > 2 && key.frame < 6));
  return freezeDocument(project);
}

describe('timeline operations on remembered spans whose recipe no longer makes their keys', () => {
  it.each<[string, (project: Project) => unknown, string]>([
    ['deleting the frames', (p) => deleteFrames(p, ['l'], 1, 8), 'Refresh remembered motion before removing its generated artwork.'],
    ['removing the keyframes', (p) => removeKeyframes(p, ['l'], 1, 8), 'Refresh remembered motion before removing its generated keys.'],
    ['retiming the frames', (p) => retimeFrames(p, ['l'], 0, 9, 20), 'Refresh remembered motion before retiming its generated artwork.'],
    ['clearing the frames', (p) => clearFrameRange(p, ['l'], 1, 8), 'Refresh remembered motion before clearing its generated artwork.'],
    ['copying the frames', (p) => copyFrameRange(p, ['l'], 1, 8), 'Refresh remembered motion before copying its generated artwork.'],
    ['moving the keyframes', (p) => moveTimelineFrames(p, [{ sourceId: 'l', targetId: 'l' }], 1, 8, 20), 'Refresh remembered motion before moving its keyframes.'],
    ['copying the keys as a block', (p) => copyFrameBlock(p, ['l'], 1, 8, false), 'Refresh remembered motion before copying or cutting its keys.'],
  ])('refuses %s', (_name, run, message) => {
    const project = rewritten();
    const text = JSON.stringify(project);
    expect(() => run(project)).toThrow(message);
    expect(JSON.stringify(project)).toBe(text);
  });
});
