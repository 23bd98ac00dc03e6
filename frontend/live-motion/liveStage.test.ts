import { describe, expect, it } from 'vitest';
import { freezeDocument } from '../document/documentValues';
import { rectangle } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import { createLiveStage, tweenRootId } from './liveStage';

/**
 * Layer 1 (bottom) moves the 10 × 10 rectangle "m" from (0, 0) at frame 2 to
 * (100, 20) at frame 12 in a live span: at frame 7 it covers (50, 10)–(60, 20).
 * Layer 2 (top) holds the still rectangle "still" covering (5, 0)–(15, 10).
 */
function stageDocument(change?: (project: Project) => void): Project {
  const project = liveMotionProject({ still: true });
  change?.(project);
  return freezeDocument(project);
}

const idle = () => undefined;

async function readyStage(project: Project, frame = 7) {
  const stage = createLiveStage(project, idle);
  await stage.prepare(frame, idle);
  return stage;
}

describe('createLiveStage', () => {
  it('answers the foreground of a prepared frame, top layer first', async () => {
    const stage = await readyStage(stageDocument());
    const cases: [point: { x: number; y: number }, sampled: boolean, identity: object | null, root: string | null][] = [
      [{ x: 55, y: 15 }, true, { layerId: 'layer-1', shapeId: 'm' }, 'm'],
      [{ x: 8, y: 5 }, false, { layerId: 'layer-2', shapeId: 'still' }, null],
      [{ x: 300, y: 300 }, false, null, null],
    ];
    for (const [point, sampled, identity, root] of cases) {
      expect(stage.foregroundSampled(7, point, 0)).toBe(sampled);
      expect(stage.foregroundIdentity(7, point, 0)).toEqual(identity);
      expect(stage.foregroundTweenRoot(7, point, 0)?.shapeId ?? null).toBe(root);
    }
    expect(stage.foregroundTweenRoot(7, { x: 55, y: 15 }, 0)?.roots.map((shape) => shape.x)).toEqual([50]);
    // Within the tolerance the moving rectangle is hit from just outside it.
    expect(stage.foregroundSampled(7, { x: 62, y: 15 }, 3)).toBe(true);
  });

  it('shows the stored key at the span endpoints and on frames without live spans', async () => {
    for (const frame of [2, 12, 15]) {
      const stage = await readyStage(stageDocument(), frame);
      const x = frame === 2 ? 2 : 102;
      expect(stage.foregroundIdentity(frame, { x, y: frame === 2 ? 2 : 22 }, 0)).toEqual({ layerId: 'layer-1', shapeId: 'm' });
      expect(stage.foregroundSampled(frame, { x, y: frame === 2 ? 2 : 22 }, 0)).toBe(false);
    }
  });

  it('skips fully transparent items', async () => {
    const stage = await readyStage(stageDocument((project) => (project.layers[1].keys[0].shapes = [rectangle('still', { x: 50, y: 10, opacity: 0 })])));
    expect(stage.foregroundIdentity(7, { x: 55, y: 15 }, 0)).toEqual({ layerId: 'layer-1', shapeId: 'm' });
  });

  it('checks readiness, authored tracks and the frame', async () => {
    const stage = createLiveStage(stageDocument(), idle);
    expect(() => stage.check(7)).toThrow('Live stage resources are not ready.');
    await stage.prepare(7, idle);
    stage.check(7);
    expect(() => stage.check(8)).toThrow('Live stage resources are not ready.');
    stage.authored(7, ['layer-2']);
    expect(() => stage.authored(7, ['layer-1'])).toThrow('Insert an authored live tween key before editing this sampled track.');
    stage.cancel();
    expect(() => stage.foregroundSampled(7, { x: 55, y: 15 }, 0)).toThrow('Live stage resources are not ready.');
  });

  it('lets the latest preparation win and fails the superseded one', async () => {
    const stage = createLiveStage(stageDocument(), idle);
    const first = stage.prepare(7, idle);
    const second = stage.prepare(8, idle);
    await expect(first).rejects.toThrow('Live stage frame changed.');
    await second;
    stage.check(8);
    expect(() => stage.check(7)).toThrow('Live stage resources are not ready.');
  });

  it('fails a preparation whose checks fail, and prepares cleanly afterwards', async () => {
    let moved = true;
    const stage = createLiveStage(stageDocument(), idle);
    const active = () => {
      if (moved) throw new Error('Live stage frame changed.');
    };
    await expect(stage.prepare(7, active)).rejects.toThrow('Live stage frame changed.');
    moved = false;
    await stage.prepare(7, active);
    expect(stage.foregroundSampled(7, { x: 55, y: 15 }, 0)).toBe(true);
    moved = true;
    expect(() => stage.check(7)).toThrow('Live stage frame changed.');
  });

  it('refuses a changed source and queries after dispose', async () => {
    let valid = true;
    const stage = createLiveStage(stageDocument(), () => {
      if (!valid) throw new Error('Live stage source changed.');
    });
    await stage.prepare(7, idle);
    valid = false;
    expect(() => stage.check(7)).toThrow('Live stage source changed.');
    valid = true;
    stage.dispose();
    expect(() => stage.check(7)).toThrow('Live stage resources are not ready.');
    await expect(stage.prepare(7, idle)).rejects.toThrow('Live stage frame changed.');
    expect(() => createLiveStage(stageDocument(), async () => undefined)).toThrow('Live stage admission must be synchronous.');
  });

  it('masks nothing with an outline mask layer, and refuses a hit under a hidden mask', async () => {
    const masked = (outline: boolean, visible = true) =>
      stageDocument((project) => {
        project.layers[1].outline = outline;
        project.layers[1].visible = visible;
        project.layerMasks = [{ maskLayerId: 'layer-2', layerIds: ['layer-1'] }];
      });
    // The outline mask layer masks nothing, so the hit on its target counts without a pixel test.
    const outlined = await readyStage(masked(true));
    expect(outlined.foregroundTweenRoot(7, { x: 55, y: 15 }, 0)?.shapeId).toBe('m');
    // A hidden mask layer in the chain refuses the pixel confirmation.
    const hidden = await readyStage(masked(false, false));
    expect(hidden.foregroundIdentity(7, { x: 55, y: 15 }, 0)).toEqual({ layerId: 'layer-1', shapeId: 'm' });
    expect(hidden.foregroundTweenRoot(7, { x: 55, y: 15 }, 0)).toBeNull();
  });
});

describe('tweenRootId', () => {
  const instance = (id: string) => rectangle(id, { kind: 'symbol', symbolId: 's' } as never);
  it('resolves direct items and expanded symbol items', () => {
    const cases: [shapes: ReturnType<typeof rectangle>[], item: string, root: string | null][] = [
      [[rectangle('a')], 'a', 'a'],
      [[instance('i')], 'i/blade', 'i'],
      [[instance('i')], 'i/inner/blade', 'i'],
      [[instance('i'), instance('i/inner')], 'i/inner/blade', null],
      [[instance('i'), rectangle('i/blade')], 'i/blade', null],
      [[rectangle('i')], 'i/blade', null],
      [[rectangle('a')], 'b', null],
    ];
    for (const [shapes, item, root] of cases) expect(tweenRootId(shapes, item)).toBe(root);
  });
});
