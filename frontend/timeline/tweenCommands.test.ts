import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { minimalProject, rectangle, symbolsProject } from '../document/fixtures/fixtures';
import type { Layer, Project } from '../document/records';
import { capturePreparedSource, undoEdit } from '../document/editPipeline';
import { convertSelectionToSymbol } from '../symbols/symbolModel';
import {
  applyTweenSettings,
  convertFramesToTween,
  convertToTweenCommand,
  tweenDialogValues,
  tweenRangeAt,
  type TweenDialogRequest,
} from './tweenCommands';

/** Layer "track" keyed at the given frames (x = 10 × frame, blank when false) on a 48-frame, 24 fps timeline. */
function documentWith(frames: [number, boolean][], name = 'Track', id = 'track'): Project {
  const document = minimalProject();
  document.layers[1] = {
    id,
    name,
    visible: true,
    locked: false,
    keys: frames.map(([frame, art]) => ({ frame, shapes: art ? [rectangle(`${id}-a`, { x: frame * 10 })] : [] })),
  };
  if (frames[0][0] !== 0) document.layers[1].keys.unshift({ frame: 0, shapes: [] });
  return document;
}

const track = (document: Project): Layer => document.layers.find((layer) => layer.id === 'track')!;
const ranges = (layer: Layer) => (layer.liveMotionSpans ?? []).map((span) => [span.start, span.end]);

describe('the range of a tween at a frame', () => {
  it.each([
    ['a selection of three frames', [[0, true], [30, true]], 5, { start: 2, end: 4 }, { start: 2, end: 4 }],
    ['a selection of two frames is ignored', [[0, true], [30, true]], 5, { start: 2, end: 3 }, { start: 0, end: 30 }],
    ['the next key with artwork', [[10, true], [20, true]], 12, undefined, { start: 10, end: 20 }],
    ['the frame before a blank next key', [[10, true], [20, false]], 12, undefined, { start: 10, end: 19 }],
    // Without a later key the range ends one second (at least two frames) after the key, inside the timeline.
    ['no later key, one second after the key', [[10, true]], 12, undefined, { start: 10, end: 34 }],
    ['no later key near the end', [[40, true]], 40, undefined, { start: 40, end: 47 }],
    ['no later key on the last frame', [[47, true]], 47, undefined, { start: 47, end: 47 }],
  ] as const)('%s', (_name, frames, frame, selection, expected) => {
    const document = documentWith(frames.map(([f, art]) => [f, art]));
    expect(tweenRangeAt(document, 'track', frame, selection)).toEqual(expected);
  });

  it('refuses a missing layer', () => {
    expect(() => tweenRangeAt(documentWith([[0, true]]), 'nowhere', 0)).toThrow('Choose an existing layer.');
  });
});

describe('automatic tween conversion', () => {
  const none = () => undefined;

  it('"Convert to motion tween" on a key at 10 followed by a key with artwork at 20 tweens frames 10–20', () => {
    const result = convertFramesToTween(documentWith([[10, true], [20, true]]), 'track', 12, 'motion', undefined, none, undefined, convertSelectionToSymbol);
    expect(ranges(track(result))).toEqual([[10, 20]]);
  });

  it.each([
    ['the last key of the timeline keeps the duration', 40, 48, [40, 47]],
    ['a key on the last frame grows the timeline', 47, 71, [47, 70]],
  ] as const)('"Convert to shape tween": %s', (_name, frame, duration, range) => {
    const result = convertFramesToTween(documentWith([[frame, true]]), 'track', frame, 'shape', undefined, none, undefined, convertSelectionToSymbol);
    expect([result.duration, ranges(track(result))]).toEqual([duration, [range]]);
    expect(track(result).keys.map((key) => key.frame)).toContain(range[1]);
  });

  it('a motion tween with no later key holds the start key as an open motion tween', () => {
    const result = convertFramesToTween(documentWith([[10, true]]), 'track', 10, 'motion', undefined, none, undefined, convertSelectionToSymbol);
    expect(track(result).keys.find((key) => key.frame === 10)?.openMotionTween).toEqual({ affine: true, ease: 'linear' });
  });

  it('a motion tween over a selection ending on no key starts at the key in effect, as its open motion tween', () => {
    const result = convertFramesToTween(documentWith([[0, true], [20, true]]), 'track', 3, 'motion', { start: 2, end: 8 }, none, undefined, convertSelectionToSymbol);
    expect(track(result).keys.find((key) => key.frame === 0)?.openMotionTween).toEqual({ affine: true, ease: 'linear' });
    expect(track(result).liveMotionSpans).toBeUndefined();
  });

  it('changes nothing for a shape tween that already has the range and matches shapes', () => {
    const once = convertFramesToTween(documentWith([[10, true], [20, true]]), 'track', 12, 'shape', undefined, none, undefined, convertSelectionToSymbol);
    expect(convertFramesToTween(once, 'track', 12, 'shape', undefined, none, undefined, convertSelectionToSymbol)).toBe(once);
  });

  it('converts again a shape tween of the range whose node correspondence does not match shapes', () => {
    const document = documentWith([[10, true], [20, true]]);
    track(document).liveMotionSpans = [
      { id: 'kept', start: 10, end: 20, ease: 'linear', options: { paint: true, nodes: true, primitives: true }, correspondence: { nodes: true } },
    ];
    const result = convertFramesToTween(document, 'track', 12, 'shape', undefined, none, undefined, convertSelectionToSymbol);
    expect(track(result).liveMotionSpans).toMatchObject([{ id: 'kept', correspondence: { nodes: { curves: true, shapes: true } } }]);
  });

  it.each([
    ['a frame outside the timeline', (d: Project) => convertFramesToTween(d, 'track', 48, 'motion', undefined, none, undefined, convertSelectionToSymbol), 'Choose an original timeline frame and tween type.'],
    ['an unknown kind', (d: Project) => convertFramesToTween(d, 'track', 1, 'classic' as 'motion', undefined, none, undefined, convertSelectionToSymbol), 'Choose an original timeline frame and tween type.'],
    ['a selection past the end', (d: Project) => convertFramesToTween(d, 'track', 1, 'motion', { start: 40, end: 48 }, none, undefined, convertSelectionToSymbol), 'Choose a valid timeline selection.'],
    ['an asynchronous admission', (d: Project) => convertFramesToTween(d, 'track', 1, 'motion', undefined, () => Promise.resolve(), undefined, convertSelectionToSymbol), 'Tween admission must be synchronous.'],
    [
      'a locked layer',
      (d: Project) => {
        track(d).locked = true;
        return convertFramesToTween(d, 'track', 1, 'motion', undefined, none, undefined, convertSelectionToSymbol);
      },
      'Choose a visible, unlocked layer.',
    ],
    [
      'a source changed during admission',
      (d: Project) => convertFramesToTween(d, 'track', 1, 'motion', undefined, () => void (d.name = 'changed'), undefined, convertSelectionToSymbol),
      'Original tween snapshot changed.',
    ],
  ])('refuses %s', (_name, run, message) => {
    expect(() => run(documentWith([[0, true], [20, true]]))).toThrow(message);
  });

  it('cannot reenter', () => {
    const document = documentWith([[0, true], [20, true]]);
    let inner = '';
    convertFramesToTween(document, 'track', 1, 'motion', undefined, () => {
      try {
        convertFramesToTween(document, 'track', 1, 'motion', undefined, none);
      } catch (error) {
        inner = (error as Error).message;
      }
    }, undefined, convertSelectionToSymbol);
    expect(inner).toBe('Automatic tween conversion cannot reenter.');
  });
});

describe('the convert command', () => {
  function twoLayers(): Project {
    const document = documentWith([[0, true], [20, true]]);
    const other = documentWith([[0, true], [20, true]], 'Locked', 'other').layers[1];
    other.locked = true;
    document.layers.push(other);
    return document;
  }

  it('records one step "Convert to motion tween" for one layer', () => {
    const store = createEditorStore(documentWith([[0, true], [20, true]]));
    expect(convertToTweenCommand(store, 'motion', { layerIds: ['track'], frame: 5, makeSymbol: convertSelectionToSymbol })).toBe(true);
    expect([store.state.undoLabel.value, ranges(track(store.state.document.value))]).toEqual(['Convert to motion tween', [[0, 20]]]);
  });

  it('names the layer that fails in a multi-layer conversion and changes nothing', () => {
    const store = createEditorStore(twoLayers());
    const before = store.state.document.value;
    expect(convertToTweenCommand(store, 'motion', { layerIds: ['track', 'other'], frame: 5, selection: { start: 0, end: 20 }, makeSymbol: convertSelectionToSymbol })).toBe(false);
    expect(store.state.notice.value).toBe('Error: Locked: Choose a visible, unlocked layer.');
    expect(store.state.document.value).toBe(before);
  });

  it('labels a conversion of several layers with their count, and an unchanged one "Already a shape tween"', () => {
    const document = twoLayers();
    document.layers[2].locked = false;
    const store = createEditorStore(document);
    const context = { layerIds: ['track', 'other'], frame: 5, selection: { start: 0, end: 20 }, makeSymbol: convertSelectionToSymbol };
    expect(convertToTweenCommand(store, 'shape', context)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Convert 2 layers to shape tweens');
    const after = store.state.document.value;
    expect(convertToTweenCommand(store, 'shape', context)).toBe(false);
    expect([store.state.status.value, store.state.document.value]).toEqual(['Already a shape tween', after]);
  });
});

describe('an unchanged motion tween of one symbol instance', () => {
  it('shows "Already a motion tween" and records nothing', () => {
    const document = symbolsProject();
    document.duration = 30;
    const root = document.layers[0];
    const instance = root.keys[0].shapes[0];
    root.keys.push({ frame: 12, shapes: [{ ...instance, x: 200, symbolPlayback: { mode: 'loop', firstFrame: 5 } }] });
    const store = createEditorStore(document);
    expect(convertToTweenCommand(store, 'motion', { layerIds: ['root'], frame: 4, makeSymbol: convertSelectionToSymbol })).toBe(true);
    expect(store.state.document.value.layers[0].liveMotionSpans).toMatchObject([{ start: 0, end: 12 }]);
    const converted = store.state.document.value;
    expect(convertToTweenCommand(store, 'motion', { layerIds: ['root'], frame: 4, makeSymbol: convertSelectionToSymbol })).toBe(false);
    expect([store.state.status.value, store.state.document.value]).toEqual(['Already a motion tween', converted]);
  });
});

describe('the tween settings dialog', () => {
  const motion = (frame: number): TweenDialogRequest => ({ kind: 'motion', easingOnly: false, layerId: 'track', frame });

  it('starts from the range at the frame, "linear", no scale and skew, and endpoint keys only for shape tweens', () => {
    const document = documentWith([[10, true], [20, true]]);
    expect(tweenDialogValues(document, motion(12))).toEqual({ start: 10, end: 20, ease: 'linear', affine: false, createEndpoints: false });
    expect(tweenDialogValues(document, { ...motion(12), kind: 'shape' }).createEndpoints).toBe(true);
  });

  it('creates the tween with the chosen easing as one "Convert to motion tween" step', () => {
    const store = createEditorStore(documentWith([[10, true], [20, true]]));
    const opened = capturePreparedSource(store);
    const values = { ...tweenDialogValues(store.state.document.value, motion(12)), start: 10, end: 16, ease: 'in' as const, createEndpoints: true };
    expect(applyTweenSettings(store, opened, motion(12), values, () => values)).toBe('');
    expect(store.state.status.value).toBe('Convert to motion tween');
    const after = track(store.state.document.value);
    const span = [...(after.liveMotionSpans ?? []), ...(after.motionSpans ?? [])][0];
    expect([span?.start, span?.end, span?.ease]).toEqual([10, 16, 'in']);
    undoEdit(store);
    expect(track(store.state.document.value)).toEqual(track(documentWith([[10, true], [20, true]])));
  });

  it('refuses settings edited during application and a timeline changed since the dialog opened', () => {
    const store = createEditorStore(documentWith([[10, true], [20, true]]));
    const opened = capturePreparedSource(store);
    const values = tweenDialogValues(store.state.document.value, motion(12));
    let reads = 0;
    const drifting = () => (reads++ === 0 ? values : { ...values, ease: 'out' as const });
    expect(applyTweenSettings(store, opened, motion(12), values, drifting)).toBe('Tween settings changed. Apply the current settings again.');
    expect(track(store.state.document.value).liveMotionSpans ?? []).toEqual([]);
    const request = motion(12);
    const retargeted = () => ((request.kind = 'shape'), values);
    expect(applyTweenSettings(store, opened, request, values, retargeted)).toBe('Tween conversion settings changed.');
    expect(track(store.state.document.value).liveMotionSpans ?? []).toEqual([]);
    convertToTweenCommand(store, 'shape', { layerIds: ['track'], frame: 12, makeSymbol: convertSelectionToSymbol });
    expect(applyTweenSettings(store, opened, motion(12), values, () => values)).toBe('The original layer or timeline changed. Reopen tween conversion.');
  });

  it('in easing-only mode changes just the open tween\'s easing, and records nothing when it is unchanged', () => {
    const document = documentWith([[10, true]]);
    track(document).keys[1].openMotionTween = { affine: true, ease: 'linear' };
    const store = createEditorStore(document);
    const request: TweenDialogRequest = { kind: 'motion', easingOnly: true, layerId: 'track', frame: 14 };
    const values = tweenDialogValues(document, request);
    expect(values).toEqual({ start: 10, end: 10, ease: 'linear', affine: true, createEndpoints: false });
    const history = store.state.history.value.revision;
    expect(applyTweenSettings(store, capturePreparedSource(store), request, values, () => values)).toBe('');
    expect(store.state.history.value.revision).toBe(history);
    const eased = { ...values, ease: 'in-out' as const };
    expect(applyTweenSettings(store, capturePreparedSource(store), request, eased, () => eased)).toBe('');
    expect(store.state.status.value).toBe('Change open motion tween easing');
    expect(track(store.state.document.value).keys[1].openMotionTween).toEqual({ affine: true, ease: 'in-out' });
    const moved = { ...eased, affine: false };
    expect(applyTweenSettings(store, capturePreparedSource(store), request, moved, () => moved)).toBe('The original open tween settings changed.');
  });
});
