import { describe, expect, it } from 'vitest';
import { DOCUMENTS, probeDocument, REMEMBERED_PROBE, runCaptureProbe } from './captureProbe';
import { createRememberedMotion } from './rememberedMotion';

describe('the capture probe', () => {
  it('captures every frame of its documents, moving strictly inside the spans', () => {
    const result = runCaptureProbe();
    expect(result.map(([name]) => name)).toEqual(['eased path with turns and fading', 'affine paint with channel keys', 'remembered eased path with turns and fading']);
    const [live, , remembered] = result.map(([, text]) => JSON.parse(text) as { key: unknown }[][]);
    // The remembered recipe generates now what the live sampler shows.
    expect(remembered.map((frame) => frame[0].key)).toEqual(live.map((frame) => frame[0].key));
    for (const [, text] of result) {
      const frames = JSON.parse(text) as { sampled: boolean; key: { shapes: { x: number }[] } }[][];
      expect(frames.filter((frame) => frame[0].sampled).length).toBeGreaterThan(8);
      expect(new Set(frames.map((frame) => frame[0].key.shapes[0]?.x)).size).toBeGreaterThan(8);
    }
  });

  it('remembers the span of its first document as its recipe generates it now', () => {
    const project = probeDocument(DOCUMENTS[0]);
    const { id: _id, start, end, ease, ...recipe } = project.layers[0].liveMotionSpans![0];
    delete project.layers[0].liveMotionSpans;
    createRememberedMotion(project, ['track'], start, end, ease, recipe);
    project.layers[0].motionSpans![0].id = 'remembered';
    expect(JSON.parse(JSON.stringify(project))).toEqual(REMEMBERED_PROBE);
  });
});
