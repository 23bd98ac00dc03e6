import { describe, expect, it } from 'vitest';
import { freezeDocument } from '../document/documentValues';
import { rectangle } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { liveMotionProject } from './fixtures/liveTrack';
import { captureLiveFrames, type LiveSourceReader } from './liveFrameCapture';
import { createLiveMotionSampler } from './liveMotionSampler';

/**
 * Layer 1: a rectangle moving from (0, 0) at frame 2 to (100, 20) at frame 12
 * in a live span, with a still key at frame 0. Layer 2: a still rectangle.
 */
function liveProject(): Project {
  return liveMotionProject({ still: true });
}

function source(project: Project, revision = 1): { reader: LiveSourceReader; state: { project: Project; revision: number } } {
  const state = { project, revision };
  return { reader: () => ({ project: state.project, revision: state.revision }), state };
}

describe('captureLiveFrames', () => {
  it('samples inside a live span and takes authored keys elsewhere', () => {
    const project = freezeDocument(liveProject());
    const capture = captureLiveFrames(source(project).reader);
    const expected = createLiveMotionSampler(project, 'layer-1', project.layers[0].liveMotionSpans![0]);
    const cases: [frame: number, sampled: boolean, x: number][] = [
      [0, false, Number.NaN],
      [2, false, 0],
      [7, true, 50],
      [11, true, 90],
      [12, false, 100],
      [19, false, 100],
    ];
    for (const [frame, sampled, x] of cases) {
      const [moving, still] = capture.sample(frame);
      expect(moving).toMatchObject({ layerId: 'layer-1', sampled, key: { frame: sampled ? frame : moving.key.frame } });
      expect(moving.spanId).toBe(sampled ? 'live' : undefined);
      expect(moving.key.shapes[0]?.x ?? Number.NaN).toBe(x);
      if (sampled) expect(moving.key.shapes).toEqual(expected.sample(frame));
      expect(still).toEqual({ layerId: 'layer-2', key: project.layers[1].keys[0], sampled: false });
    }
    expected.dispose();
    capture.dispose();
  });

  it('leaves hidden layers out', () => {
    const project = liveProject();
    project.layers[1].visible = false;
    const capture = captureLiveFrames(source(project).reader);
    expect(capture.sample(5).map((entry) => entry.layerId)).toEqual(['layer-1']);
  });

  it('answers frozen keys that later edits of the source cannot reach', () => {
    const project = liveProject();
    const capture = captureLiveFrames(source(project).reader);
    const [, still] = capture.sample(5);
    expect(Object.isFrozen(still.key.shapes[0])).toBe(true);
    expect(still.key).not.toBe(project.layers[1].keys[0]);
  });

  it('refuses frames outside the timeline', () => {
    for (const frame of [-1, 20, 2.5, Number.NaN]) {
      const capture = captureLiveFrames(source(liveProject()).reader);
      expect(() => capture.sample(frame)).toThrow('Choose an exact live motion frame.');
      expect(() => capture.sample(3)).toThrow('Live motion capture is stale or disposed.');
    }
  });

  it('fails once the source changes and stays disposed', () => {
    const edits: [name: string, edit: (state: { project: Project; revision: number }) => void][] = [
      ['a new revision', (state) => void (state.revision += 1)],
      ['another document', (state) => void (state.project = liveProject())],
      ['an edit in place', (state) => void (state.project.layers[1].keys[0].shapes[0].x = 6)],
    ];
    for (const [, edit] of edits) {
      const { reader, state } = source(liveProject());
      const capture = captureLiveFrames(reader);
      capture.sample(4);
      edit(state);
      expect(() => capture.sample(4)).toThrow('Live motion source changed. Capture it again.');
      expect(() => capture.sample(4)).toThrow('Live motion capture is stale or disposed.');
    }
  });

  it('checks the reader and its answer', () => {
    const project = liveProject();
    const cases: [reader: unknown, error: string][] = [
      [null, 'Choose a live motion source reader.'],
      [() => null, 'Invalid live motion source.'],
      [() => ({ project }), 'Live motion requires an original project and exact revision data fields.'],
      [() => Object.defineProperty({ project }, 'revision', { get: () => 1, enumerable: true }), 'Live motion requires an original project and exact revision data fields.'],
      [() => ({ project, revision: -1 }), 'Invalid live motion source.'],
      [() => ({ project, revision: 1.5 }), 'Invalid live motion source.'],
      [() => ({ project: 'doc', revision: 1 }), 'Invalid live motion source.'],
    ];
    for (const [reader, error] of cases) expect(() => captureLiveFrames(reader as LiveSourceReader)).toThrow(error);
  });

  it('refuses a document that fails validation, live spans included', () => {
    const broken = liveProject();
    broken.width = 0;
    expect(() => captureLiveFrames(source(broken).reader)).toThrow('Invalid project: stage dimensions');
    const unproven = liveProject();
    unproven.layers[0].liveMotionSpans = [{ id: 'live', start: 2, end: 12, ease: 'linear', xKeys: [{ offset: 5, value: 1 }] }];
    unproven.layers[0].keys[1].shapes.push(rectangle('second'));
    unproven.layers[0].keys[2].shapes.push(rectangle('second'));
    expect(() => captureLiveFrames(source(unproven).reader)).toThrow('Color keys require one matching ungrouped artwork item at both endpoints.');
  });

  it.each([
    ['a new key whose artwork is broken', (first: Project): Project => ({ ...first, layers: [{ ...first.layers[0], keys: [...first.layers[0].keys, { frame: 15, shapes: [rectangle('q', { kind: 'hexagon' as never })] }] }, first.layers[1]] }), 'Invalid project: shape kind'],
    ['a stage of no width', (first: Project): Project => ({ ...first, width: 0 }), 'Invalid project: stage dimensions'],
    ['a moved live span path', (first: Project): Project => ({ ...first, layers: [{ ...first.layers[0], liveMotionSpans: [{ ...first.layers[0].liveMotionSpans![0], path: { startX: 0, startY: -9, endX: 0, endY: -9 } }] }, first.layers[1]] }), null],
  ])('answers a frozen document that shares checked keys with an earlier capture as a plain copy: %s', (_name, edit, message) => {
    // Captures remember what they proved of frozen keys, and read frozen documents in place of copies.
    const first = freezeDocument(liveProject());
    captureLiveFrames(source(first).reader).dispose();
    const edited = freezeDocument(edit(first));
    const outcome = (project: Project) => {
      try {
        return JSON.stringify(captureLiveFrames(source(project).reader).sample(7));
      } catch (error) {
        return (error as Error).message;
      }
    };
    const plain = outcome(structuredClone(edited));
    expect(outcome(edited)).toBe(plain);
    if (message !== null) expect(plain).toBe(message);
    else expect(JSON.parse(plain)[0].sampled).toBe(true);
  });

  it('breaks on a sample requested while one runs', () => {
    const project = liveProject();
    let capture: ReturnType<typeof captureLiveFrames> | undefined;
    let inner: unknown;
    let reads = 0;
    capture = captureLiveFrames(() => {
      reads += 1;
      if (capture && reads === 4) {
        try {
          capture.sample(6);
        } catch (error) {
          inner = error;
        }
      }
      return { project, revision: 0 };
    });
    expect(() => capture!.sample(5)).toThrow('Live motion capture is stale or disposed.');
    expect(inner).toEqual(new Error('Live motion sampling cannot reenter.'));
  });

  it('refuses every request after dispose', () => {
    const capture = captureLiveFrames(source(liveProject()).reader);
    capture.dispose();
    expect(() => capture.sample(3)).toThrow('Live motion capture is stale or disposed.');
  });
});
