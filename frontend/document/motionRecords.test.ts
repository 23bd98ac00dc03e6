import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from './fixtures/fixtures';
import type { Layer, Project } from './records';
import { validateProject } from './validateProject';
import { validateGroupPaths, validateRestrictedArc } from './groupPaths';
import { validateMotionPath } from './motionPath';
import {
  parseNodeHints,
  validateChannelKeys,
  validateColorKeys,
  validateContourCorrespondence,
  validateGradientStopRecipe,
  validateLiveMotionSpan,
  validateNodeMatchingRecipe,
  validateTweenSettings,
} from './motionRecords';
import { isSolidFillArtwork } from './motionArtwork';
import { rotationDelta, validateMotionRotation, type MotionRotation } from './rotation';

const remembered = (extra: Record<string, unknown> = {}) => ({ id: 'm', start: 10, end: 12, baseline: '[]', ease: 'linear', ...extra });

function withSpans(spans: unknown[]): Project {
  const project = minimalProject();
  project.layers[1].motionSpans = spans as never;
  return project;
}

function outcome(project: Project, error: string | null) {
  const check = () => validateProject(project);
  if (error === null) expect(check).not.toThrow();
  else expect(check).toThrow(error);
}

describe('remembered motion spans', () => {
  const cases: [string, unknown[], string | null][] = [
    ['a span from 10 to 12', [remembered()], null],
    ['a span from 10 to 11', [remembered({ end: 11 })], 'Invalid project: basic motion span'],
    ['a second span starting at 12', [remembered(), remembered({ id: 'n', start: 12, end: 15 })], null],
    ['a second span starting at 11', [remembered(), remembered({ id: 'n', start: 11, end: 15 })], 'Invalid project: basic motion span'],
    ['a repeated id', [remembered(), remembered({ start: 12, end: 15 })], 'Invalid project: basic motion span'],
    ['an end of 100000', [remembered({ start: 99_990, end: 100_000 })], 'Invalid project: basic motion span'],
    ['a missing baseline', [remembered({ baseline: undefined })], 'Invalid project: basic motion span'],
    ['an extra key', [remembered({ note: 'kept' })], null],
    ['a guide', [remembered({ guide: {} })], 'Invalid project: linked guides belong to sparse live tweens'],
    ['group paths', [remembered({ groupPaths: [] })], 'Invalid project: independent group paths belong to sparse live spans'],
    ['an autoRefresh text', [remembered({ autoRefresh: 'yes' })], 'Invalid project: motion automatic refresh'],
    ['an unsupported ease', [remembered({ ease: 'ease' })], 'Choose a supported motion easing.'],
    ['x keys with one more easing', [remembered({ start: 0, end: 4, xKeys: [{ offset: 1, value: 0 }], xKeyEases: ['in', 'out'] })], null],
    ['x key easings as many as keys', [remembered({ start: 0, end: 4, xKeys: [{ offset: 1, value: 0 }], xKeyEases: ['in'] })], 'Choose one easing per keyed interval.'],
    ['x keys with a path', [remembered({ xKeys: [], path: { startX: 0, startY: 0, endX: 0, endY: 0 } })], 'Invalid project: position keys require path-free individual artwork'],
    ['scale keys without the affine option', [remembered({ scaleXKeys: [] })], 'Invalid project: scale keys require individual affine artwork'],
    ['rotation keys on a tangent path', [remembered({ rotationKeys: [], path: { startX: 0, startY: 0, endX: 0, endY: 0, tangent: true } })], 'Invalid project: rotation keys require individually owned angles'],
    ['fill keys without the paint option', [remembered({ fillColorKeys: [] })], 'Invalid project: remembered color keys require explicit interpolation'],
    ['gradient tracks with rigid groups', [remembered({ gradientColorTracks: [], options: { paint: true }, rotation: { direction: 'shortest', turns: 0, rigidGroups: true } })], 'Invalid project: gradient keys require individual paint interpolation'],
    ['paint easing without paint', [remembered({ paintEase: 'in' })], 'Invalid project: independent paint easing requires paint interpolation'],
    ['an unknown option', [remembered({ options: { sparkle: true } })], 'Invalid project: motion span options'],
    ['an option that is not boolean', [remembered({ options: { paint: 1 } })], 'Invalid project: motion span options'],
    ['a restricted arc on a path', [remembered({ path: { startX: 0, startY: 0, endX: 0, endY: 0, restrictedArc: {} } })], 'Restricted arc timing belongs only to an independent group binding.'],
    ['a rotation with shortest and one turn', [remembered({ rotation: { direction: 'shortest', turns: 1 } })], 'Choose a rotation direction and a nonnegative whole number of safely representable extra turns. Shortest rotation requires zero extra turns.'],
    ['motion spans that are not a list', {} as unknown[], 'Invalid project: motion spans'],
  ];
  it.each(cases)('%s', (_name, spans, error) => outcome(withSpans(spans), error));

  it('an open motion tween with a third field on a key fails', () => {
    const project = minimalProject();
    project.layers[0].keys[0].openMotionTween = { affine: true, ease: 'linear', extra: 1 } as never;
    outcome(project, 'Invalid project: open motion tween settings');
  });
});

describe('channel and colour keys', () => {
  it.each([
    [[{ offset: 1, value: 0 }, { offset: 2, value: 0 }, { offset: 3, value: 0 }], null],
    [[{ offset: 0, value: 0 }], 'Position keys need increasing interior frames and finite coordinates.'],
    [[{ offset: 4, value: 0 }], 'Position keys need increasing interior frames and finite coordinates.'],
    [[{ offset: 1, value: 0 }, { offset: 2, value: 0 }, { offset: 3, value: 0 }, { offset: 3, value: 0 }], 'Invalid position key array.'],
    [[{ offset: 1, value: 0, extra: 1 }], 'Position keys need increasing interior frames and finite coordinates.'],
  ])('a span of length 4 with keys %j', (keys, error) => {
    const check = () => validateChannelKeys(keys, 4, 'xKeys');
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  it.each([
    ['scaleXKeys', -1, 'Scale keys require finite, nonsingular affine scales within document limits.'],
    ['scaleYKeys', -1, null],
    ['scaleXKeys', 0, 'Scale keys require finite, nonsingular affine scales within document limits.'],
    ['scaleYKeys', 0, 'Scale keys require finite, nonsingular affine scales within document limits.'],
    ['shearKeys', 100_001, 'Shear key exceeds the document transform limit.'],
    ['rotationKeys', 1e308, 'Rotation key exceeds numeric angle limits.'],
    ['opacityKeys', 1.01, 'Opacity keys must be between 0 and 100 percent.'],
  ])('%s value %d', (list, value, error) => {
    const check = () => validateChannelKeys([{ offset: 1, value }], 4, list);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  it('colour keys take six hexadecimal digits in any case', () => {
    expect(() => validateColorKeys([{ offset: 1, color: '#aBcDeF' }], 4)).not.toThrow();
    expect(() => validateColorKeys([{ offset: 1, color: '#abc' }], 4)).toThrow('Color keys need increasing interior frames and six-digit hex colors.');
  });
});

describe('live motion spans', () => {
  const live = (extra: Record<string, unknown> = {}) => ({ id: 'live', start: 10, end: 11, ease: 'linear', ...extra });

  it.each([
    ['a span from 10 to 11', live(), null],
    ['a span ending at the duration', live({ end: 48 }), 'Invalid live motion span.'],
    ['a span with an extra key', live({ note: 'x' }), 'Invalid live motion span.'],
    ['a span with an infinite value', live({ xKeys: [{ offset: 1, value: Infinity }] }), 'Live motion requires finite original values.'],
    ['an unknown continuity', live({ symbolContinuity: 'all' }), 'Choose original explicit graphic continuity data.'],
    ['movie continuity with rigid groups', live({ symbolContinuity: 'movies', rotation: { direction: 'shortest', turns: 0, rigidGroups: true } }), 'Live graphic group continuity requires separate admission.'],
    ['nested movies without a graphic group', live({ nestedGraphicMovies: true }), 'Independent movie descendants require a graphic group with a saved pivot.'],
    ['affine keys without the option', live({ start: 0, end: 4, shearKeys: [{ offset: 1, value: 0 }] }), 'Enable scale and skew interpolation before setting affine keys.'],
    ['position keys with a path', live({ start: 0, end: 4, xKeys: [], path: { startX: 0, startY: 0, endX: 0, endY: 0 } }), 'Position keys require ordinary artwork without a motion path.'],
    ['stroke keys without their option', live({ strokeColorKeys: [] }), 'Stroke keys require explicit single-artwork color interpolation.'],
    ['paint easing without paint', live({ paintEase: 'in' }), 'Live paint easing requires explicit paint interpolation.'],
    ['a custom rigid pivot', live({ rotation: { direction: 'shortest', turns: 0, rigidGroups: true, rigidPivot: { x: 0, y: 0 } } }), 'Live group pivot or inner-depth continuity requires separate admission.'],
  ])('%s', (_name, span, error) => {
    const check = () => validateLiveMotionSpan(span, 48);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  const layerWith = (keys: number[], spans: unknown[], extra: Partial<Layer> = {}): Project => {
    const project = minimalProject();
    project.layers[1] = {
      ...project.layers[1],
      keys: keys.map((frame) => ({ frame, shapes: [rectangle('a')] })),
      liveMotionSpans: spans as never,
      ...extra,
    };
    return project;
  };

  it.each([
    ['two spans sharing an end key', layerWith([0, 10, 20], [live({ id: 'a', start: 0, end: 10 }), live({ id: 'b', start: 10, end: 20 })]), null],
    ['two overlapping spans', layerWith([0, 10, 20], [live({ id: 'a', start: 0, end: 10 }), live({ id: 'b', start: 0, end: 20 })]), 'Live and baked motion ownership overlaps.'],
    ['a live span beside an overlapping remembered span', layerWith([0, 10, 20], [live({ start: 10, end: 20 })], { motionSpans: [remembered({ start: 5, end: 15 })] as never }), 'Live and baked motion ownership overlaps.'],
    ['a key inside the span', layerWith([0, 5, 10], [live({ start: 0, end: 10 })]), 'Live motion requires two nonempty authored endpoints without interior keys.'],
    ['a missing end key', layerWith([0], [live({ start: 0, end: 10 })]), 'Live motion requires two nonempty authored endpoints without interior keys.'],
    ['x keys on endpoints with two shapes', (() => {
      const project = layerWith([0, 10], [live({ start: 0, end: 10, xKeys: [{ offset: 5, value: 3 }] })]);
      project.layers[1].keys[0].shapes.push(rectangle('b'));
      return project;
    })(), 'Color keys require one matching ungrouped artwork item at both endpoints.'],
    ['x keys on one matching item', layerWith([0, 10], [live({ start: 0, end: 10, xKeys: [{ offset: 5, value: 3 }] })]), null],
    ['vertical scale keys that flip the reflection', layerWith([0, 10], [live({ start: 0, end: 10, options: { affine: true }, scaleYKeys: [{ offset: 5, value: -1 }] })]), 'Scale keys must preserve the original reflection and affine limits.'],
    ['a guide on its own layer', layerWith([0, 10], [live({ start: 0, end: 10, guide: { layerId: 'layer-2', shapeId: 'a', frame: 0 } })]), 'The linked guide needs its original open path on another layer.'],
    ['a guide on a closed path', (() => {
      const project = layerWith([0, 10], [live({ start: 0, end: 10, guide: { layerId: 'layer-1', shapeId: 'rect-1', frame: 0 } })]);
      Object.assign(project.layers[0].keys[0].shapes[0], { kind: 'path', closed: true, points: [{ x: 0, y: 0 }, { x: 5, y: 5 }] });
      return project;
    })(), 'The linked guide needs its original open path on another layer.'],
    ['a guide on an open path of another layer', (() => {
      const project = layerWith([0, 10], [live({ start: 0, end: 10, guide: { layerId: 'layer-1', shapeId: 'rect-1', frame: 0 } })]);
      Object.assign(project.layers[0].keys[0].shapes[0], { kind: 'path', points: [{ x: 0, y: 0 }, { x: 5, y: 5 }] });
      return project;
    })(), null],
    ['live motion inside a symbol layer', (() => {
      const project = minimalProject();
      project.symbols = [{ id: 's', name: 'S', width: 1, height: 1, shapes: [rectangle('r')], timeline: { duration: 2, keys: [], layers: [{ id: 'x', name: 'X', visible: true, locked: false, keys: [{ frame: 0, shapes: [] }], liveMotionSpans: [] }] } }];
      return project;
    })(), 'Invalid project: live motion is root-only'],
  ] as [string, Project, string | null][])('%s', (_name, project, error) => outcome(project, error));
});

describe('recipes, paths and rotations', () => {
  it.each([
    [[[0, 0], [1, 0], [1, 1], [2, 2]], null],
    [[[0, 0], [2, 1]], 'Gradient group pairs must cover both ordered group lists from zero without skips, reversals or duplicate pairs (maximum 32).'],
    [[[0, 0], [0, 0]], 'Gradient group pairs must cover both ordered group lists from zero without skips, reversals or duplicate pairs (maximum 32).'],
  ])('gradient stop pairs %j', (pairs, error) => {
    const check = () => validateGradientStopRecipe({ pairs });
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  it('parses node hints', () => {
    expect(parseNodeHints('1:2, 3:4; ;2:5', false, true)).toEqual({ hints: [[[1, 2], [3, 4]], [], [[2, 5]]], curves: true });
    expect(() => parseNodeHints('1-2', false, true)).toThrow('Node hints use source:target interior anchor indices, separated by commas; separate contours with semicolons.');
    expect(parseNodeHints('  ', true)).toBe(true);
    expect(parseNodeHints('', false, true, true)).toEqual({ curves: true, distance: true });
    expect(() => parseNodeHints('', false, false, true)).toThrow('Curve distance matching requires curved node matching.');
    expect(() => parseNodeHints('1:1', false)).toThrow('Enable node matching to use node hints.');
    expect(() => parseNodeHints('99999999999999999:1', true)).toThrow('Node hint indices must be safe integers.');
  });

  it.each([
    [{ hints: [[[1, 2], [3, 4]]] }, null],
    [{ hints: [[[2, 2], [1, 4]]] }, 'Node hints must be strictly increasing interior indices.'],
    [{ hints: [] }, 'Invalid node hint contours.'],
    [{ curves: false, distance: true }, 'Invalid node matching mode.'],
    [{ shape: true }, 'Invalid node matching recipe.'],
    [{ curves: true, artworkHints: [{ sourceId: 'a', targetId: 'b', hints: null }] }, 'Artwork hints require a shape tween and matched endpoint IDs.'],
    [{ curves: true, shapes: true, artworkHints: [{ sourceId: 'a', targetId: 'b', hints: null }] }, null],
    [{ curves: true, shapes: true, artworkHints: [{ sourceId: 'a', targetId: 'b', hints: null }, { sourceId: 'a', targetId: 'c', hints: null }] }, 'Artwork hints require distinct source and target identities.'],
  ])('node matching recipe %j', (recipe, error) => {
    const check = () => validateNodeMatchingRecipe(recipe);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  it.each([
    [{ start: [0, 2], reverse: false, order: [1, 0] }, null],
    [{ order: [0, 0] }, 'Contour order must be a complete permutation.'],
    [{ start: -1 }, 'Contour start offsets must be nonnegative safe integers.'],
    [{ reverse: [] }, 'Invalid contour directions.'],
    [{ twist: 1 }, 'Invalid contour correspondence recipe.'],
    [{ source: { nodes: true } }, 'Invalid source contour alignment.'],
  ])('contour correspondence %j', (value, error) => {
    const check = () => validateContourCorrespondence(value);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  const path = (extra: Record<string, unknown> = {}) => ({ startX: 0, startY: 0, endX: 0, endY: 0, ...extra });
  it.each([
    [path(), null],
    [path({ startX: NaN }), 'Motion path control offsets must be finite numbers.'],
    [path({ headingOffset: 5 }), 'Tangent heading correction requires a finite bounded angle on a tangent path.'],
    [path({ tangent: true, headingOffset: 360_001 }), 'Tangent heading correction requires a finite bounded angle on a tangent path.'],
    [path({ tangent: true, headingOffsetEnd: 5 }), 'End heading correction requires a valid start correction and finite bounded angle.'],
    [path({ curvedWaypoints: true }), 'Curved waypoint mode requires waypoints.'],
    [path({ waypoints: [] }), 'Waypoint paths require finite intermediate offsets.'],
    [path({ waypoints: [{ x: 1, y: 1 }], curvedWaypoints: true, waypointTangents: [{ x: 0, y: 0 }] }), 'Custom curve handles require one finite offset per vertex on a curved waypoint path.'],
    [path({ waypoints: [{ x: 1, y: 1 }], curvedWaypoints: true, waypointTangents: [{ x: 0, y: 0 }, { x: 0, y: 0 }, { x: 0, y: 0 }], waypointIncoming: [{ x: 0, y: 0 }] }), null],
    [path({ distance: 1 }), 'Choose a supported motion path distance mode.'],
  ])('motion path %j', (value, error) => {
    const check = () => validateMotionPath(value);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  const rotation = (direction: string, turns: number, extra: Record<string, unknown> = {}) => ({ direction, turns, ...extra }) as MotionRotation;
  it.each([
    [350, 10, rotation('shortest', 0), 20],
    [10, 350, rotation('shortest', 0), -20],
    [0, 180, rotation('shortest', 0), -180],
    [0, 0, rotation('clockwise', 1), 360],
    [0, 90, rotation('counterclockwise', 0), -270],
    [0, 0, rotation('counterclockwise', 0), 0],
  ])('rotationDelta(%d, %d, %j) = %d', (a, b, value, expected) => {
    expect(rotationDelta(a, b, value)).toBe(expected);
  });

  it.each([
    [rotation('shortest', 1), 'Shortest rotation requires zero extra turns.'],
    [rotation('clockwise', 2 ** 50), 'safely representable extra turns'],
    [rotation('clockwise', 0, { axisGroupShear: true }), 'Group shear requires independent group axis scaling.'],
    [rotation('clockwise', 0, { uniformGroupScale: true }), 'Uniform group scaling requires group motion.'],
    [rotation('clockwise', 0, { rigidGroups: true, savedGroupPivots: true, rigidPivot: { x: 0, y: 0 } }), 'Saved group pivots require group motion without a custom pivot offset.'],
    [rotation('clockwise', 0, { groupDepth: 1 }), 'Group nesting level requires group motion and a nonnegative safe integer.'],
  ])('rotation %j is refused', (value, message) => {
    expect(() => validateMotionRotation(value)).toThrow(message);
  });

  it('group paths refuse repeated groups and other compositions', () => {
    const binding = (groupId: string, composition = 'additive') => ({ groupId, composition, path: path() });
    expect(() => validateGroupPaths([binding('g'), binding('h')])).not.toThrow();
    expect(() => validateGroupPaths([binding('g'), binding('g')])).toThrow('Choose one explicit additive path per original group.');
    expect(() => validateGroupPaths([binding('g', 'replace')])).toThrow('Choose one explicit additive path per original group.');
    expect(() => validateGroupPaths([{ ...binding('g'), extra: 1 }])).toThrow('Independent group paths require original supported own fields.');
  });

  it('a restricted arc window must increase', () => {
    const arc = (from: number, to: number) => ({
      descriptor: { version: 1, cubic: [{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 2, y: 0 }, { x: 3, y: 0 }], from, to },
      origin: { x: 0, y: 0 },
    });
    expect(() => validateRestrictedArc(arc(0.25, 0.75))).not.toThrow();
    expect(() => validateRestrictedArc(arc(0.5, 0.5))).toThrow('Restricted arc timing requires a supported increasing original window.');
  });

  it('tells solid fill artwork', () => {
    expect(isSolidFillArtwork(rectangle('a'))).toBe(true);
    expect(isSolidFillArtwork(rectangle('a', { kind: 'path' }))).toBe(false);
    expect(isSolidFillArtwork(rectangle('a', { kind: 'bezier', closed: true }))).toBe(true);
    expect(isSolidFillArtwork(rectangle('a', { fillEnabled: false }))).toBe(false);
  });
});

describe('live spans with symbols and groups', () => {
  const instance = (id: string, extra: Record<string, unknown> = {}) => ({
    ...rectangle(id),
    kind: 'symbol' as const,
    symbolId: 'sym',
    ...extra,
  });
  const project = (start: unknown[], end: unknown[], span: Record<string, unknown>): Project => {
    const p = minimalProject();
    p.symbols = [{ id: 'sym', name: 'Sym', width: 10, height: 10, shapes: [rectangle('r')] }];
    p.layers[1] = {
      ...p.layers[1],
      keys: [
        { frame: 0, shapes: start as never },
        { frame: 10, shapes: end as never },
      ],
      liveMotionSpans: [{ id: 'live', start: 0, end: 10, ease: 'linear', ...span }] as never,
    };
    return p;
  };
  const rigid = { direction: 'shortest', turns: 0, rigidGroups: true };

  it.each([
    ['a symbol without continuity', project([instance('a')], [instance('a')], {}), 'Live symbol continuity requires separate admission.'],
    ['a symbol with graphic continuity', project([instance('a')], [instance('a', { x: 5 })], { symbolContinuity: 'graphics' }), null],
    ['graphic continuity with changed identities', project([instance('a')], [instance('b')], { symbolContinuity: 'graphics' }), 'Live graphics require matching endpoint identities and the selected group mode.'],
    ['movie continuity with a graphic', project([instance('a')], [instance('a')], { symbolContinuity: 'movies' }), 'Live movies require identical authored movie offsets at both endpoints.'],
    ['movie continuity with equal offsets', project(
      [instance('a', { symbolPlayback: { mode: 'movie', firstFrame: 2 } })],
      [instance('a', { symbolPlayback: { mode: 'movie', firstFrame: 2 } })],
      { symbolContinuity: 'movies' },
    ), null],
    ['playback with an unknown field', project([instance('a', { symbolPlayback: { mode: 'loop', firstFrame: 0, speed: 2 } })], [instance('a')], { symbolContinuity: 'graphics' }), 'Live graphics require fixed graphic playback data.'],
    ['grouped endpoints without rigid groups', project([rectangle('a', { groups: ['g'] }), rectangle('b', { groups: ['g'] })], [rectangle('a', { groups: ['g'] }), rectangle('b', { groups: ['g'] })], {}), 'Live grouped endpoints require explicit complete outer-group motion.'],
    ['a complete group with rigid groups', project([rectangle('a', { groups: ['g'] }), rectangle('b', { groups: ['g'] })], [rectangle('a', { groups: ['g'] }), rectangle('b', { groups: ['g'] })], { rotation: rigid }), null],
    ['a group of one member', project([rectangle('a', { groups: ['g'] }), rectangle('b')], [rectangle('a', { groups: ['g'] }), rectangle('b')], { rotation: rigid }), 'Live complete-group motion requires at least two members in every outer group.'],
    ['a group whose membership changes', project([rectangle('a', { groups: ['g'] }), rectangle('b', { groups: ['g'] })], [rectangle('a', { groups: ['g'] }), rectangle('b', { groups: ['h'] })], { rotation: rigid }), 'Live group endpoints require identical ordered membership and hierarchy.'],
    ['a graphic group whose members move apart', project(
      [instance('a', { groups: ['g'] }), rectangle('b', { groups: ['g'] })],
      [instance('a', { groups: ['g'], x: 5 }), rectangle('b', { groups: ['g'], x: 6 })],
      { symbolContinuity: 'graphics', rotation: rigid },
    ), 'Grouped graphic translation requires fixed bases and equal member displacement.'],
  ] as [string, Project, string | null][])('%s', (_name, value, error) => outcome(value, error));
});

describe('tween settings', () => {
  it.each([
    [{ start: 0, end: 2, kind: 'motion' }, null],
    [{ start: 3, end: 3, kind: 'motion', ease: 'in' }, null],
    [{ start: 0, end: 1, kind: 'motion' }, 'Choose start/end frames at least two frames apart within the timeline.'],
    [{ start: 0, end: 48, kind: 'shape' }, 'Choose start/end frames at least two frames apart within the timeline.'],
    [{ start: 0, end: 4, kind: 'shape', symbolize: true }, 'Choose start/end frames at least two frames apart within the timeline.'],
    [{ start: 0, end: 4, kind: 'motion', loop: true }, 'Choose supported tween settings.'],
  ])('%j', (settings, error) => {
    const check = () => validateTweenSettings(settings, 48);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });
});
