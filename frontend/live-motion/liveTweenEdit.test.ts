import { describe, expect, it } from 'vitest';
import { undoEdit } from '../document/editPipeline';
import { setActiveLayer, setCurrentFrame } from '../document/editorView';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { editLiveTween, type LiveEditRecord } from './editLiveTween';
import { testLiveHost } from './fixtures/liveHost';
import {
  buildLiveEditRequests,
  editIndependentGroupRoute,
  liveEditRows,
  mergeGroupRotationHeader,
  rebuildIntervalEases,
  recipeNote,
  NO_INCLUSIONS,
  type LiveEditChoices,
} from './liveTweenEdit';

/**
 * "Walk" moves rectangle r from (0, 0) on frame 0 to (100, 20) on frame 10 in
 * span "s" with an x key of 40 at offset 5; "Pair" moves the group g of a and
 * b by (30, 0) over frames 0–6 in the complete-group span "g".
 */
function editProject(): Project {
  const project = minimalProject();
  project.layers[0].name = 'Walk';
  project.layers[0].keys = [
    { frame: 0, shapes: [rectangle('r')] },
    { frame: 10, shapes: [rectangle('r', { x: 100, y: 20 })] },
  ];
  project.layers[0].liveMotionSpans = [{ id: 's', start: 0, end: 10, ease: 'in', xKeys: [{ offset: 5, value: 40 }] }];
  project.layers[1].name = 'Pair';
  project.layers[1].keys = [
    { frame: 0, shapes: [rectangle('a', { groups: ['g'] }), rectangle('b', { x: 20, groups: ['g'] })] },
    { frame: 6, shapes: [rectangle('a', { x: 30, groups: ['g'] }), rectangle('b', { x: 50, groups: ['g'] })] },
  ];
  project.layers[1].liveMotionSpans = [{ id: 'g', start: 0, end: 6, ease: 'linear', rotation: { direction: 'shortest', turns: 0, rigidGroups: true } }];
  validateProject(project);
  return project;
}

function keep(extra: Partial<LiveEditChoices> = {}): LiveEditChoices {
  return {
    selected: [0],
    include: { ...NO_INCLUSIONS },
    easeOn: false,
    ease: 'linear',
    opacityMode: 'keep',
    opacityEase: 'linear',
    paintMode: 'keep',
    paintEase: 'linear',
    trajectory: 'keep',
    cubic: { startX: 0, startY: 0, endX: 0, endY: 0 },
    distance: false,
    tangent: false,
    guide: null,
    guideOffset: { x: '0', y: '0' },
    guideTangent: false,
    removeAll: false,
    options: {},
    groupDirection: 'keep',
    groupTurns: 'keep',
    wholeTurns: 0,
    scaling: {},
    route: null,
    keys: {},
    intervals: {},
    gradient: null,
    ...extra,
  };
}

const key = (action: 'set' | 'delete' | 'clear', frame: number, value = '') => ({ action, owner: 0, frame, value });

describe('the change requests of the edit dialog', () => {
  const cases: [string, Partial<LiveEditChoices>, Record<string, unknown>][] = [
    ['a new easing', { easeOn: true, ease: 'out' }, { ease: 'out' }],
    ['an x key set at frame 4 (offset 3)', { keys: { x: key('set', 4, '12') } }, { xKeys: [{ offset: 3, value: 12 }, { offset: 5, value: 40 }], xKeyEases: undefined }],
    ['an opacity key of 50 %', { keys: { opacity: key('set', 3, '50') } }, { opacityKeys: [{ offset: 2, value: 0.5 }], opacityKeyEases: undefined }],
    ['the only x key removed', { keys: { x: key('delete', 6) } }, { xKeys: undefined, xKeyEases: undefined }],
    ['the x track cleared', { keys: { x: key('clear', 1) } }, { xKeys: undefined, xKeyEases: undefined }],
    ['an eased interval of the x track', { intervals: { x: { offset: 10, owner: 0, ease: 'in-out' } } }, { xKeyEases: ['linear', 'in-out'] }],
    ['opacity timing set', { opacityMode: 'set', opacityEase: 'in' }, { opacityEase: 'in' }],
    ['opacity timing inherited', { opacityMode: 'inherit' }, { opacityEase: undefined }],
    [
      'a cubic path with distance timing',
      { trajectory: 'replace', cubic: { startX: 0, startY: -40, endX: 0, endY: 40 }, distance: true },
      { path: { startX: 0, startY: -40, endX: 0, endY: 40, distance: true } },
    ],
    ['the path removed', { trajectory: 'remove' }, { path: undefined }],
    ['options enabled and disabled', { options: { paint: 'enable', affine: 'disable', nodes: 'keep' } }, { options: { paint: true, affine: false } }],
    ['all options removed', { removeAll: true }, { options: undefined }],
  ];
  it.each(cases)('%s', (_name, extra, changes) => {
    const project = editProject();
    expect(buildLiveEditRequests(project, liveEditRows(project), keep(extra))).toEqual([{ layerId: 'layer-1', spanId: 's', changes }]);
  });

  it('removes the guide of a recipe whose path is replaced', () => {
    const project = editProject();
    project.layers[0].liveMotionSpans![0].guide = { layerId: 'layer-2', shapeId: 'a', frame: 0 };
    expect(buildLiveEditRequests(project, liveEditRows(project), keep({ trajectory: 'replace' }))[0].changes).toEqual({
      guide: undefined,
      path: { startX: 0, startY: 0, endX: 0, endY: 0 },
    });
  });

  it('changes the rotation header of an included complete-group recipe', () => {
    const project = editProject();
    const choices = keep({ selected: [1], include: { ...NO_INCLUSIONS, groups: true }, groupDirection: 'clockwise', groupTurns: 'set', wholeTurns: 2, scaling: { uniformGroupScale: 'enable' } });
    expect(buildLiveEditRequests(project, liveEditRows(project), choices)).toEqual([
      { layerId: 'layer-2', spanId: 'g', changes: { rotation: { direction: 'clockwise', turns: 2, rigidGroups: true, uniformGroupScale: true } } },
    ]);
  });

  const refusals: [string, Partial<LiveEditChoices>, string][] = [
    ['a grouped recipe without its inclusion', { selected: [1], easeOn: true }, 'Choose original visible unlocked records and explicitly include their motion mode.'],
    ['a key at the span\'s end frame', { keys: { x: key('set', 11, '3') } }, 'Choose an interior position key frame.'],
    ['a key at the span\'s start frame', { keys: { x: key('set', 1, '3') } }, 'Choose an interior position key frame.'],
    ['removing a key where there is none', { keys: { x: key('delete', 3) } }, 'No x key at this frame.'],
    [
      'an interval on a track that is removed',
      { keys: { x: key('delete', 6) }, intervals: { x: { offset: 10, owner: 0, ease: 'in' } } },
      'Keep the property track to edit its timing.',
    ],
    ['an interval chosen for another recipe', { intervals: { x: { offset: 5, owner: 1, ease: 'in' } } }, 'Choose the timing interval again for the selected tween.'],
    ['a key action of another recipe', { keys: { x: { ...key('set', 4, '1'), owner: 1 } } }, 'Choose the position key action again for the selected tween.'],
    ['a guide on the recipe\'s own layer', { trajectory: 'guide', guide: { layerId: 'layer-1', frame: 0, shapeId: 'r' } }, 'Choose a guide on another layer.'],
    ['a guide without its offsets', { trajectory: 'guide', guide: { layerId: 'layer-2', frame: 0, shapeId: 'a' }, guideOffset: { x: '', y: '0' } }, 'Enter both guide offsets in document units.'],
    ['an unknown trajectory mode', { trajectory: 'bend' as never }, 'Choose an explicit live trajectory mode.'],
  ];
  it.each(refusals)('refuses %s', (_name, extra, message) => {
    const project = editProject();
    expect(() => buildLiveEditRequests(project, liveEditRows(project), keep(extra))).toThrow(message);
  });

  it('refuses an interval whose end no longer exists after the key edit', () => {
    expect(() => rebuildIntervalEases([5], ['in', 'out'], [3], 10, 5, 'in-out')).toThrow('The selected timing interval no longer exists.');
  });

  it.each([
    ['keeps old ends and fills new ones with linear', [5], ['in', 'out'], [3, 5], undefined, undefined, ['linear', 'in', 'out']],
    ['sets the chosen end', [5], undefined, [5], 10, 'in', ['linear', 'in']],
    ['drops an all-linear list', [5], ['in', 'linear'], [3], undefined, undefined, undefined],
  ] as const)('rebuilds interval easings: %s', (_name, before, eases, after, end, ease, expected) => {
    expect(rebuildIntervalEases(before, eases as never, after, 10, end, ease)).toEqual(expected);
  });
});

describe('gradient stop color keys', () => {
  const gradient = { kind: 'linear' as const, from: { x: 0, y: 0 }, to: { x: 10, y: 0 }, stops: [{ offset: 0, color: '#000000' }, { offset: 1, color: '#ffffff' }] };
  /** The walk of r, filled with a two-stop gradient, with a saved key on stop 0 at offset 2. */
  function gradientProject(): Project {
    const project = editProject();
    for (const key of project.layers[0].keys) key.shapes = [{ ...key.shapes[0], gradient }];
    project.layers[0].liveMotionSpans = [{ id: 's', start: 0, end: 10, ease: 'linear', gradientColorTracks: [{ stop: 0, keys: [{ offset: 2, color: '#ff0000' }] }] }];
    return project;
  }
  const editor = (extra: Partial<NonNullable<LiveEditChoices['gradient']>>) => ({
    action: 'keep' as const,
    owner: 0,
    frame: 0,
    value: '#00ff00',
    stop: 1,
    interval: { offset: -1, owner: 0, ease: 'linear' as const },
    ...extra,
  });

  it.each([
    [
      'a key on a stop without a track',
      editor({ action: 'set', frame: 5 }),
      [{ stop: 0, keys: [{ offset: 2, color: '#ff0000' }] }, { stop: 1, keys: [{ offset: 4, color: '#00ff00' }] }],
    ],
    ['the saved key removed', editor({ stop: 0, action: 'delete', frame: 3 }), undefined],
    [
      'an eased interval of the saved track',
      editor({ stop: 0, interval: { offset: 2, owner: 0, ease: 'in' } }),
      [{ stop: 0, keys: [{ offset: 2, color: '#ff0000' }], eases: ['in', 'linear'] }],
    ],
  ])('%s', (_name, gradientChoice, tracks) => {
    const project = gradientProject();
    expect(buildLiveEditRequests(project, liveEditRows(project), keep({ gradient: gradientChoice }))).toEqual([
      { layerId: 'layer-1', spanId: 's', changes: { gradientColorTracks: tracks } },
    ]);
  });

  it.each([
    ['a stop the gradients do not have', editor({ stop: 2, action: 'set', frame: 4 }), 'Select the gradient stop again for this tween.'],
    ['a key at the end frame', editor({ action: 'set', frame: 11 }), 'Choose an interior gradient key frame.'],
    ['removing a key where there is none', editor({ action: 'delete', frame: 4 }), 'No color key at this frame for the selected stop.'],
    ['an interval on a cleared track', editor({ stop: 0, action: 'clear', interval: { offset: 2, owner: 0, ease: 'in' } }), 'Keep the gradient stop track to edit its timing.'],
  ])('refuses %s', (_name, gradientChoice, message) => {
    const project = gradientProject();
    expect(() => buildLiveEditRequests(project, liveEditRows(project), keep({ gradient: gradientChoice }))).toThrow(message);
  });
});

describe('the recipe note', () => {
  it('names the easing, channels, path, options, rotation and what the recipe needs', () => {
    const project = editProject();
    const [walk, pair] = liveEditRows(project);
    expect(recipeNote(project, walk, NO_INCLUSIONS)).toBe(
      'Original easing: Ease in. Opacity: Inherit geometry. Paint: Inherit geometry. Path: Straight interpolation (no path). Options: none. Rotation: Shortest',
    );
    expect(recipeNote(project, pair, NO_INCLUSIONS)).toMatch(/Rotation: Shortest, rigid groups — explicitly include complete-group recipes to edit\.$/);
  });

  it.each([
    ['ticked options', { options: { affine: true, gradientStops: 'ordered' as const } }, 'Options: Scale and skew, Resample gradient stops. Rotation: Shortest'],
    ['a custom paint easing and extra turns', { paintEase: [0.2, 0, 0.8, 1] as never, rotation: { direction: 'clockwise' as const, turns: 2 } }, 'Paint: Custom cubic. Path: Straight interpolation (no path). Options: none. Rotation: Clockwise, 2 extra turns'],
  ])('names %s in words', (_name, recipe, text) => {
    const project = editProject();
    Object.assign(project.layers[0].liveMotionSpans![0], recipe);
    expect(recipeNote(project, liveEditRows(project)[0], NO_INCLUSIONS)).toContain(text);
  });
});

describe('merging group rotation changes', () => {
  const header = { direction: 'shortest', turns: 0, rigidGroups: true, axisGroupScale: true };
  it.each([
    [{ direction: 'counterclockwise' }, { direction: 'counterclockwise', turns: 0, rigidGroups: true, axisGroupScale: true }],
    [{ turns: 3, axisGroupScale: 'remove' }, { direction: 'shortest', turns: 3, rigidGroups: true }],
    [{ axisGroupShear: 'enable', axisGroupScale: 'disable' }, { direction: 'shortest', turns: 0, rigidGroups: true, axisGroupScale: false, axisGroupShear: true }],
  ])('applies %j', (changes, merged) => {
    expect(mergeGroupRotationHeader(header, changes)).toEqual(merged);
  });

  it.each([
    [null, {}, 'Choose original group header data.'],
    [{ direction: 'shortest', turns: 0 }, { turns: 1 }, 'Choose an original complete-group live header.'],
    [{ ...header, rigidPivot: { x: 0, y: 0 } }, { turns: 1 }, 'Choose supported original group header data fields.'],
    [header, {}, 'Choose explicit supported group header changes.'],
    [header, { groupDepth: 1 }, 'Choose explicit supported group header changes.'],
    [header, { direction: 'left' }, 'Choose a supported group rotation direction.'],
    [header, { turns: 1.5 }, 'Choose finite safe whole group turns.'],
    [header, { turns: Number.MAX_SAFE_INTEGER }, 'Choose finite safe whole group turns.'],
    [header, { uniformGroupScale: true }, 'Choose an explicit group scaling mode.'],
  ])('refuses %j with %j', (original, changes, message) => {
    expect(() => mergeGroupRotationHeader(original, changes)).toThrow(message);
  });
});

describe('an independent group route', () => {
  it('sets a cubic from absolute controls as offsets from the leaders, then removes it', () => {
    const project = editProject();
    // Leader a: (0, 0) at the start, (30, 0) at the end.
    const bank = editIndependentGroupRoute(project, 'layer-2', 'g', 'g', 'set', { startX: 10, startY: -20, endX: 20, endY: -20 }, 'in');
    expect(bank).toEqual([{ ease: 'in', groupId: 'g', composition: 'additive', path: { startX: 10, startY: -20, endX: -10, endY: -20 } }]);
    project.layers[1].liveMotionSpans![0].groupPaths = bank;
    expect(editIndependentGroupRoute(project, 'layer-2', 'g', 'g', 'remove')).toBeUndefined();
  });

  it.each([
    ['an unknown action', 'spin', undefined, 'Choose an original group bank and explicit action.'],
    ['three controls', 'set', { startX: 0, startY: 0, endX: 0 }, 'Choose four finite original document control coordinates.'],
    ['removing a route that is not there', 'remove', undefined, 'Choose an existing independent group route to remove.'],
  ])('refuses %s', (_name, action, controls, message) => {
    expect(() => editIndependentGroupRoute(editProject(), 'layer-2', 'g', 'g', action, controls as never)).toThrow(message);
  });

  it('refuses a plain recipe', () => {
    expect(() => editIndependentGroupRoute(editProject(), 'layer-1', 's', 'g', 'remove')).toThrow('Choose an original visible unlocked outer-group recipe.');
  });
});

describe('publishing a live tween edit', () => {
  function open() {
    const host = testLiveHost(editProject());
    setActiveLayer(host.store(), 'layer-1');
    setCurrentFrame(host.store(), 4);
    const record = editLiveTween(host) as LiveEditRecord;
    return { host, record, store: host.store() };
  }

  it('applies the changes as one undo step "Edit live tween" and selects the start artwork', () => {
    const { host, record, store } = open();
    record.apply([{ layerId: 'layer-1', spanId: 's', changes: { ease: 'out', xKeys: undefined } }], () => undefined, false);
    expect(store.state.document.value.layers[0].liveMotionSpans).toEqual([{ id: 's', start: 0, end: 10, ease: 'out' }]);
    expect([store.state.undoLabel.value, store.state.frame.value, store.state.selection.value, host.mode()]).toEqual(['Edit live tween', 0, ['r'], null]);
    undoEdit(store);
    expect(store.state.document.value.layers[0].liveMotionSpans![0].ease).toBe('in');
  });

  it.each([
    ['no requests', [], false, 'Choose existing complete live tween records.'],
    ['an unchanged result', [{ layerId: 'layer-1', spanId: 's', changes: { ease: 'in' } }], false, 'Live tween settings are unchanged.'],
    ['a nested scope that is not a boolean', [{ layerId: 'layer-1', spanId: 's', changes: { ease: 'out' } }], 'yes', 'Choose explicit nested movie edit scope.'],
  ])('refuses %s and changes nothing', (_name, requests, nested, message) => {
    const { record, store } = open();
    const document = store.state.document.value;
    expect(() => record.apply(requests, () => undefined, nested)).toThrow(message);
    expect(store.state.document.value).toBe(document);
  });

  it('does not open without live spans', () => {
    const project = minimalProject();
    expect(editLiveTween(testLiveHost(project))).toBeNull();
  });
});
