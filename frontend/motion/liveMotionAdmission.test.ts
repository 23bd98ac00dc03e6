import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project } from '../document/records';
import { freezeSnapshot } from '../base/plainData';
import { checkProject } from '../document/validateProject';
import { addLiveMotionSpans, removeLiveMotionSpans, updateLiveMotionSpans, validateLiveCandidate } from './liveMotionAdmission';
import { createLiveMotionSampler } from './liveMotionSampler';

/** Layer 1 moves a rectangle from (0, 0) on frame 0 to (100, 20) on frame 10. */
function tweenProject(): Project {
  const project = minimalProject();
  project.layers[0].keys = [
    { frame: 0, shapes: [rectangle('r')] },
    { frame: 10, shapes: [rectangle('r', { x: 100, y: 20 })] },
  ];
  return project;
}

const span = (extra: Partial<LiveMotionSpan> = {}): LiveMotionSpan => ({ id: 's', start: 0, end: 10, ease: 'linear', ...extra });

function withSpan(extra: Partial<LiveMotionSpan> = {}): Project {
  return addLiveMotionSpans(tweenProject(), [{ layerId: 'layer-1', span: span(extra) }]);
}

describe('adding live spans', () => {
  it('answers a validated candidate whose span samples, leaving the document as it was', () => {
    const document = tweenProject();
    const before = JSON.stringify(document);
    const candidate = addLiveMotionSpans(document, [{ layerId: 'layer-1', span: span({ path: { startX: 0, startY: -40, endX: 0, endY: -40 } }) }]);
    expect(JSON.stringify(document)).toBe(before);
    expect(candidate.layers[0].liveMotionSpans).toHaveLength(1);
    const sampler = createLiveMotionSampler(candidate, 'layer-1', candidate.layers[0].liveMotionSpans![0]);
    // Controls (0,0), (0,-40), (100,-20), (100,20) weighted 1/8, 3/8, 3/8, 1/8 at the middle frame.
    expect(sampler.sample(5)[0].y).toBeCloseTo(-15 - 7.5 + 2.5, 12);
    sampler.dispose();
  });

  it('keeps a layer\'s spans in start order', () => {
    const document = tweenProject();
    document.layers[0].keys.push({ frame: 20, shapes: [rectangle('r', { x: 10 })] });
    const candidate = addLiveMotionSpans(document, [
      { layerId: 'layer-1', span: span({ id: 'late', start: 10, end: 20 }) },
      { layerId: 'layer-1', span: span({ id: 'early' }) },
    ]);
    expect(candidate.layers[0].liveMotionSpans!.map((entry) => entry.id)).toEqual(['early', 'late']);
  });

  const refusals: [string, () => Project, string][] = [
    ['no request', () => addLiveMotionSpans(tweenProject(), []), 'Choose one or more live motion requests.'],
    ['a request with another field', () => addLiveMotionSpans(tweenProject(), [{ layerId: 'layer-1', span: span(), note: 1 }]), 'Invalid live motion request.'],
    [
      'a locked layer',
      () => {
        const document = tweenProject();
        document.layers[0].locked = true;
        return addLiveMotionSpans(document, [{ layerId: 'layer-1', span: span() }]);
      },
      'Choose visible unlocked root live motion tracks.',
    ],
    ['a span past the timeline', () => addLiveMotionSpans(tweenProject(), [{ layerId: 'layer-1', span: span({ end: 48 }) }]), 'Invalid live motion span.'],
    ['a span without its end key', () => addLiveMotionSpans(tweenProject(), [{ layerId: 'layer-1', span: span({ end: 9 }) }]), 'Live motion requires two nonempty authored endpoints without interior keys.'],
    ['a non-finite value', () => addLiveMotionSpans(tweenProject(), [{ layerId: 'layer-1', span: span({ start: Number.NaN }) }]), 'Live motion requires finite original values.'],
    ['options with another field', () => addLiveMotionSpans(tweenProject(), [{ layerId: 'layer-1', span: span() }], { strict: true }), 'Invalid live motion admission.'],
    [
      'a validator that answers a promise',
      () => addLiveMotionSpans(tweenProject(), [{ layerId: 'layer-1', span: span() }], { validate: () => Promise.resolve() }),
      'Live motion admission must be synchronous.',
    ],
  ];
  it.each(refusals)('refuses %s', (_name, admit, message) => {
    expect(admit).toThrow(message);
  });

  it('stops when the caller changes the document while the admission runs', () => {
    const document = tweenProject();
    let calls = 0;
    const validate = () => {
      calls += 1;
      if (calls === 2) document.layers[0].name = 'Renamed';
    };
    expect(() => addLiveMotionSpans(document, [{ layerId: 'layer-1', span: span() }], { validate })).toThrow('Live motion source or request changed.');
  });

  it('refuses a second admission of the same document from inside the first, and the first with it', () => {
    const document = tweenProject();
    let inner = '';
    const validate = () => {
      if (inner) return;
      try {
        removeLiveMotionSpans(document, [{ layerId: 'layer-1', spanId: 's' }]);
      } catch (error) {
        inner = (error as Error).message;
      }
    };
    expect(() => addLiveMotionSpans(document, [{ layerId: 'layer-1', span: span() }], { validate })).toThrow('Live motion source or request changed.');
    expect(inner).toBe('Live motion preparation cannot reenter.');
  });
});

describe('removing live spans', () => {
  it('removes the span and its emptied list; the keys stay', () => {
    const candidate = removeLiveMotionSpans(withSpan(), [{ layerId: 'layer-1', spanId: 's' }]);
    expect('liveMotionSpans' in candidate.layers[0]).toBe(false);
    expect(candidate.layers[0].keys).toHaveLength(2);
  });

  it.each([
    ['an unknown span', [{ layerId: 'layer-1', spanId: 'x' }], 'Choose a distinct existing live motion span on a visible unlocked root track.'],
    ['the same span twice', [{ layerId: 'layer-1', spanId: 's' }, { layerId: 'layer-1', spanId: 's' }], 'Choose a distinct existing live motion span on a visible unlocked root track.'],
    ['a removal with another field', [{ layerId: 'layer-1', spanId: 's', span: {} }], 'Invalid live motion removal.'],
  ])('refuses %s', (_name, requests, message) => {
    expect(() => removeLiveMotionSpans(withSpan(), requests)).toThrow(message);
  });
});

describe('changing live spans', () => {
  it('replaces and removes fields in one step', () => {
    const document = withSpan({ opacityEase: 'in' });
    const candidate = updateLiveMotionSpans(document, [
      { layerId: 'layer-1', spanId: 's', changes: { ease: 'out', opacityEase: undefined, path: { startX: 1, startY: 2, endX: 3, endY: 4 } } },
    ]);
    expect(candidate.layers[0].liveMotionSpans![0]).toEqual(span({ ease: 'out', path: { startX: 1, startY: 2, endX: 3, endY: 4 } }));
    expect(document.layers[0].liveMotionSpans![0].opacityEase).toBe('in');
  });

  const change = (changes: Record<string, unknown>) => [{ layerId: 'layer-1', spanId: 's', changes }];
  it.each([
    ['an unknown change', change({ symbolContinuity: 'graphics' }), 'Choose explicit live motion easing or options changes.'],
    ['no change', change({}), 'Choose explicit live motion easing or options changes.'],
    ['an unknown span', [{ layerId: 'layer-1', spanId: 'x', changes: { ease: 'in' } }], 'Choose distinct existing live motion spans on visible unlocked root tracks.'],
    ['a rotation without turns', change({ rotation: { direction: 'clockwise' } }), 'Choose a complete original live rotation header with supported own data fields.'],
    ['a custom rigid pivot', change({ rotation: { direction: 'shortest', turns: 0, rigidGroups: true, rigidPivot: { x: 1, y: 1 } } }), 'Live group pivot or inner-depth continuity requires separate admission.'],
    ['a path without its controls', change({ path: { startX: 1, startY: 2 } }), 'Choose original live trajectory data and supported path fields.'],
    ['waypoints with extra fields', change({ path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 1, y: 1, z: 1 }] } }), 'Choose finite original trajectory point data.'],
    ['an easing with another control', change({ opacityEase: { kind: 'cubic', x1: 0, y1: 0, x2: 1, y2: 1, bend: 2 } }), 'Unknown live motion channel easing control.'],
    ['changes that are not own data', [Object.create({ layerId: 'layer-1', spanId: 's', changes: { ease: 'in' } })], 'Live motion updates require original own changes data.'],
  ])('refuses %s', (_name, requests, message) => {
    expect(() => updateLiveMotionSpans(withSpan(), requests)).toThrow(message);
  });
});

describe('changing the live spans of a frozen snapshot document', () => {
  // A drag changes the spans of a frozen snapshot on every move; its checks compare content keys and read frozen keys in place.
  const change = (changes: Record<string, unknown>) => [{ layerId: 'layer-1', spanId: 's', changes }];
  const outcome = (admit: () => Project) => {
    try {
      return JSON.stringify(admit());
    } catch (error) {
      return (error as Error).message;
    }
  };

  it.each([
    ['a moved path', change({ path: { startX: 0, startY: -40, endX: 5, endY: -40 } }), null],
    ['eases and a path together', change({ ease: 'out', path: { startX: 1, startY: 2, endX: 3, endY: 4 } }), null],
    ['a path without its controls', change({ path: { startX: 1, startY: 2 } }), 'Choose original live trajectory data and supported path fields.'],
    ['a path with a non-finite control', change({ path: { startX: 0, startY: Number.NaN, endX: 0, endY: 0 } }), 'Live motion requires finite original values.'],
    ['an unknown span', [{ layerId: 'layer-1', spanId: 'x', changes: { ease: 'in' } }], 'Choose distinct existing live motion spans on visible unlocked root tracks.'],
    ['tangent checks without node interpolation', change({ options: { curveTangents: true } }), 'Curve tangent validation requires node interpolation.'],
  ])('answers %s as for a plain copy', (_name, requests, message) => {
    const plain = withSpan();
    const frozen = freezeSnapshot(structuredClone(plain));
    const answer = outcome(() => updateLiveMotionSpans(plain, structuredClone(requests)));
    expect(outcome(() => updateLiveMotionSpans(frozen, structuredClone(requests)))).toBe(answer);
    if (message !== null) expect(answer).toBe(message);
    else expect(JSON.parse(answer).layers[0].liveMotionSpans[0].path).toEqual(requests[0].changes.path);
  });

  it('stops when the caller changes the request while the admission runs', () => {
    const requests = change({ path: { startX: 0, startY: -40, endX: 0, endY: -40 } });
    let calls = 0;
    const validate = () => {
      calls += 1;
      if (calls === 3) (requests[0].changes.path as { startX: number }).startX = 7;
    };
    expect(() => updateLiveMotionSpans(freezeSnapshot(withSpan()), requests, { validate })).toThrow('Live motion source or request changed.');
  });
});

describe('validating admitted documents', () => {
  const outcome = (check: () => void) => {
    try {
      check();
      return null;
    } catch (error) {
      return (error as Error).message;
    }
  };

  it('answers as a full check does for documents that share checked frozen keys with earlier ones, and against the document they came from', () => {
    const first = freezeSnapshot(withSpan());
    const [layer, ...rest] = first.layers;
    // Each edit keeps the frozen keys the first check passed and changes one thing around them.
    const edits: [string, Project][] = [
      ['the same document', first],
      ['a moved span path', { ...first, layers: [{ ...layer, liveMotionSpans: [span({ path: { startX: 0, startY: -9, endX: 0, endY: -9 } })] }, ...rest] }],
      ['a key moved past the duration', { ...first, duration: 10 }],
      ['a new key whose artwork is broken', { ...first, layers: [{ ...layer, keys: [...layer.keys, { frame: 12, shapes: [rectangle('q', { kind: 'hexagon' as never })] }] }, ...rest] }],
      ['the shared keys beside a symbol that a layer needs', { ...first, layers: [layer, { ...rest[0], keys: [{ frame: 0, shapes: [rectangle('g', { kind: 'symbol', symbolId: 'missing' })] }] }] }],
    ];
    for (const [name, document] of edits) {
      const frozen = freezeSnapshot(document);
      const full = outcome(() => checkProject(structuredClone(frozen)));
      expect({ name, message: outcome(() => validateLiveCandidate(freezeSnapshot({ ...document }), first)) }).toEqual({ name, message: full });
      expect({ name, message: outcome(() => validateLiveCandidate(frozen)) }).toEqual({ name, message: full });
    }
    expect(outcome(() => checkProject(structuredClone(edits[3][1])))).not.toBeNull();
  });
});
