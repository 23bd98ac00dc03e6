import { describe, expect, it } from 'vitest';
import { rectangle, trackProject } from '../document/fixtures/fixtures';
import type { LayerKey, Project, Shape } from '../document/records';
import { applyEdit, undoEdit } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { validateProject } from '../document/validateProject';
import {
  checkRememberedBaseline,
  checkRememberedReconstruction,
  createRememberedMotion,
  createRememberedSampler,
  detachRememberedMotion,
  refreshChangedRememberedMotion,
  refreshRememberedMotion,
  setRememberedAutoRefresh,
} from './rememberedMotion';

const key = (frame: number, shapes: Shape[]): LayerKey => ({ frame, shapes });

/** Layer "track" with a rectangle moving right by 10 per frame between the given key frames. */
function documentWith(frames: number[]): Project {
  const document = trackProject(frames.map((frame) => key(frame, [rectangle('a', { x: frame * 10 })])));
  if (frames[0] !== 0) document.layers[1].keys.unshift(key(0, []));
  return document;
}

const track = (document: Project) => document.layers[1];
const xs = (document: Project) => track(document).keys.map((entry) => [entry.frame, entry.shapes[0]?.x]);

describe('creating remembered motion', () => {
  it('stores the generated keys, the recipe and the text of what was generated', () => {
    const document = documentWith([0, 4]);
    createRememberedMotion(document, ['track'], 0, 4, 'linear');
    expect(xs(document)).toEqual([
      [0, 0],
      [1, 10],
      [2, 20],
      [3, 30],
      [4, 40],
    ]);
    const [span] = track(document).motionSpans!;
    expect(span).toMatchObject({ start: 0, end: 4, ease: 'linear' });
    expect(span.autoRefresh).toBeUndefined();
    expect(span.baseline).toBe(JSON.stringify(track(document).keys.slice(1, 4)));
    expect(() => validateProject(document)).not.toThrow();
  });

  it('lets spans share an endpoint and refuses an overlap', () => {
    const document = documentWith([0, 10, 20]);
    createRememberedMotion(document, ['track'], 0, 10, 'linear');
    createRememberedMotion(document, ['track'], 10, 20, 'linear');
    expect(track(document).motionSpans!.map((span) => [span.start, span.end])).toEqual([
      [0, 10],
      [10, 20],
    ]);
    expect(() => createRememberedMotion(document, ['track'], 5, 15, 'linear')).toThrow('Remembered motion spans cannot overlap.');
  });

  it('refuses a missing track and writes nothing when one track fails', () => {
    const document = documentWith([0, 4]);
    expect(() => createRememberedMotion(document, ['nowhere'], 0, 4, 'linear')).toThrow('Motion track is missing.');
    document.layers[0].keys = [key(0, [rectangle('b')])];
    const before = JSON.stringify(document.layers);
    expect(() => createRememberedMotion(document, ['track', 'layer-1'], 0, 4, 'linear')).toThrow('Motion requires nonblank keys at both range endpoints.');
    expect(JSON.stringify(document.layers)).toBe(before);
  });
});

describe('refreshing remembered motion', () => {
  function withSpan(): Project {
    const document = documentWith([0, 4]);
    createRememberedMotion(document, ['track'], 0, 4, 'linear');
    return document;
  }

  it('regenerates from moved endpoints, with a replacement ease', () => {
    const document = withSpan();
    track(document).keys[4].shapes[0].x = 80;
    refreshRememberedMotion(document, ['track'], 0, 4, { ease: 'in' });
    // e = r²: 80 × 1/16, 80 × 1/4, 80 × 9/16
    expect(xs(document).map(([, x]) => x)).toEqual([0, 5, 20, 45, 80]);
    expect(track(document).motionSpans![0].ease).toBe('in');
    expect(() => checkRememberedBaseline(track(document), track(document).motionSpans![0])).not.toThrow();
  });

  it('refuses a span whose generated key was edited by hand', () => {
    const document = withSpan();
    track(document).keys[2].shapes[0].y = 7;
    expect(() => refreshRememberedMotion(document, ['track'], 0, 4)).toThrow('Generated keys changed; detach the span to preserve those edits.');
  });

  it('refuses a range without a span, and hidden tracks', () => {
    const document = withSpan();
    expect(() => refreshRememberedMotion(document, ['track'], 0, 3)).toThrow('No remembered motion span matches this range.');
    track(document).visible = false;
    expect(() => refreshRememberedMotion(document, ['track'], 0, 4)).toThrow('Choose visible, unlocked motion tracks.');
  });

  it('follows endpoint edits automatically only for marked spans unless every span is asked for', () => {
    const before = withSpan();
    const after = structuredClone(before);
    track(after).keys[4].shapes[0].x = 400;
    const untouched = JSON.stringify(track(after).keys);
    refreshChangedRememberedMotion(before, after, true);
    expect(JSON.stringify(track(after).keys)).toBe(untouched);
    refreshChangedRememberedMotion(before, after, false);
    expect(xs(after).map(([, x]) => x)).toEqual([0, 100, 200, 300, 400]);

    const marked = withSpan();
    setRememberedAutoRefresh(marked, ['track'], 0, 4, true);
    const edited = structuredClone(marked);
    track(edited).keys[0].shapes[0].x = -40;
    refreshChangedRememberedMotion(marked, edited, true);
    expect(xs(edited).map(([, x]) => x)).toEqual([-40, -20, 0, 20, 40]);
  });

  it('works on the layer copies the given copier makes, one per refreshed layer', () => {
    const before = withSpan();
    const after = structuredClone(before);
    track(after).keys[4].shapes[0].x = 400;
    const copied: string[] = [];
    refreshChangedRememberedMotion(before, after, false, (layer) => {
      copied.push(layer.id);
      return structuredClone(layer);
    });
    expect(copied).toEqual(['track']);
    expect(xs(after).map(([, x]) => x)).toEqual([0, 100, 200, 300, 400]);
  });

  it('leaves a span alone when its record changed with the edit', () => {
    const before = withSpan();
    const after = structuredClone(before);
    track(after).keys[4].shapes[0].x = 400;
    track(after).motionSpans![0].ease = 'out';
    const untouched = JSON.stringify(track(after).keys);
    refreshChangedRememberedMotion(before, after, false);
    expect(JSON.stringify(track(after).keys)).toBe(untouched);
  });

  it('fails as a whole when a changed span was edited by hand', () => {
    const before = withSpan();
    const after = structuredClone(before);
    track(after).keys[2].shapes[0].y = 3;
    track(after).keys[4].shapes[0].x = 400;
    const untouched = JSON.stringify(after);
    expect(() => refreshChangedRememberedMotion(before, after, false)).toThrow('Generated keys changed; detach the span to preserve those edits.');
    expect(JSON.stringify(after)).toBe(untouched);
  });
});

describe('other remembered motion commands', () => {
  it('detaches a span and keeps every key', () => {
    const document = documentWith([0, 4]);
    createRememberedMotion(document, ['track'], 0, 4, 'linear');
    const keys = JSON.stringify(track(document).keys);
    detachRememberedMotion(document, ['track'], 0, 4);
    expect(track(document).motionSpans).toBeUndefined();
    expect(JSON.stringify(track(document).keys)).toBe(keys);
  });

  it('refuses an endpoint refresh setting that is not a boolean', () => {
    const document = documentWith([0, 4]);
    createRememberedMotion(document, ['track'], 0, 4, 'linear');
    expect(() => setRememberedAutoRefresh(document, ['track'], 0, 4, 'yes')).toThrow('Choose a boolean endpoint refresh setting.');
    setRememberedAutoRefresh(document, ['track'], 0, 4, true);
    expect(track(document).motionSpans![0].autoRefresh).toBe(true);
    setRememberedAutoRefresh(document, ['track'], 0, 4, false);
    expect('autoRefresh' in track(document).motionSpans![0]).toBe(false);
  });

  it('proves stored keys by live reconstruction and names the operation when they differ', () => {
    const document = documentWith([0, 4]);
    createRememberedMotion(document, ['track'], 0, 4, 'linear');
    const layer = track(document);
    const span = layer.motionSpans![0];
    const keys = checkRememberedBaseline(layer, span);
    expect(() => checkRememberedReconstruction(document, layer, span, keys, 'Refresh remembered motion before moving its keyframes.')).not.toThrow();
    const moved = structuredClone(keys);
    moved[1].shapes[0].x += 0.5;
    expect(() => checkRememberedReconstruction(document, layer, span, moved, 'Refresh remembered motion before moving its keyframes.')).toThrow(
      'Refresh remembered motion before moving its keyframes.',
    );
  });

  it('samples a span for preview until disposed', () => {
    const document = documentWith([0, 4]);
    createRememberedMotion(document, ['track'], 0, 4, 'linear');
    const sampler = createRememberedSampler(document, ['track'], 0, 4);
    expect(sampler.sample(3)[0][0].x).toBe(30);
    expect(() => sampler.sample(5)).toThrow('Choose an integer sample inside a valid motion range.');
    sampler.dispose();
    expect(() => sampler.sample(3)).toThrow('Remembered motion sampler is disposed.');
    expect(() => createRememberedSampler(document, ['track'], 0, 3)).toThrow('Choose one unambiguous remembered motion span for this range.');
  });
});

describe('refresh inside the edit pipeline', () => {
  function storeWithSpan() {
    const document = documentWith([0, 4]);
    createRememberedMotion(document, ['track'], 0, 4, 'linear');
    setRememberedAutoRefresh(document, ['track'], 0, 4, true);
    return createEditorStore(document, { refreshChangedRememberedMotion });
  }

  it('regenerates a marked span in the same undo step as its end-key edit', () => {
    const store = storeWithSpan();
    applyEdit(store, 'Move end key', (document) => void (track(document).keys[4].shapes[0].x = 80));
    expect(xs(store.state.document.value).map(([, x]) => x)).toEqual([0, 20, 40, 60, 80]);
    undoEdit(store);
    expect(xs(store.state.document.value).map(([, x]) => x)).toEqual([0, 10, 20, 30, 40]);
  });

  it('keeps the end-key edit and tells why when a generated key was edited by hand', () => {
    const store = storeWithSpan();
    applyEdit(store, 'Edit generated key', (document) => void (track(document).keys[2].shapes[0].y = 5));
    applyEdit(store, 'Move end key', (document) => void (track(document).keys[4].shapes[0].x = 80));
    expect(store.state.notice.value).toBe(
      'Endpoint edit kept; automatic motion refresh failed: Error: Generated keys changed; detach the span to preserve those edits.',
    );
    expect(xs(store.state.document.value).map(([, x]) => x)).toEqual([0, 10, 20, 30, 80]);
    expect(store.state.undoLabel.value).toBe('Move end key');
  });
});
