import { describe, expect, it } from 'vitest';
import { hypot } from '../base/deterministicMath';
import type { Project } from '../document/records';
import { capturingCanvas, curvedGroups, curvedRoots, handleView, mousePointer } from './fixtures/curvedWaypointRoutes';
import { captureGroupWaypointTangents, captureWaypointTangents } from './liveWaypoints';
import type { HandleDraft } from './liveHandleTypes';
import { createGroupWaypointHandleController, createWaypointHandleController, oppositePoint, prepareGroupWaypointTangentControls, prepareWaypointTangentControls } from './liveWaypointTangents';

const roots = curvedRoots;
const groups = curvedGroups;
const sourceOf = (project: Project, frame = 4) => () => ({ project, revision: 0, frame });
const controlsOf = (project: Project) => {
  const path = project.layers[0].liveMotionSpans![0].path!;
  return { waypoints: path.waypoints, waypointTangents: path.waypointTangents, waypointIncoming: path.waypointIncoming };
};
const aligned = { validate: () => undefined, coupling: 'aligned' as const };

describe('live waypoint handles', () => {
  it.each([
    ['root', () => captureWaypointTangents(sourceOf(roots())), ['a', 'b'].map((shapeId) => ({ layerId: 'track', spanId: 's', shapeId, waypointCount: 1 }))],
    ['group', () => captureGroupWaypointTangents(sourceOf(groups())), [{ layerId: 'track', spanId: 's', shapeId: 'a', groupId: 'g', waypointCount: 1 }]],
    ['root on a rigid-group span', () => captureWaypointTangents(sourceOf(groups())), []],
    ['root on a straight waypoint route', () => captureWaypointTangents(sourceOf(roots({ curvedWaypoints: undefined, waypointTangents: undefined, waypointIncoming: undefined }))), []],
  ])('offers the %s handles', (_name, capture, choices) => {
    expect(capture().choices).toEqual(choices);
  });

  it('resolves both controls of a waypoint from the anchor', () => {
    const capture = captureWaypointTangents(sourceOf(roots()));
    expect([capture.resolve('track', 's', 'a', 0, 'outgoing').point, capture.resolve('track', 's', 'a', 0, 'incoming').point]).toEqual([
      { x: 43, y: 4 },
      { x: 34, y: -8 },
    ]);
  });

  it('moves only the outgoing control of waypoint 1 under independent coupling', () => {
    const owner = captureWaypointTangents(sourceOf(roots())).resolve('track', 's', 'a', 0, 'outgoing');
    // Target (50, 0) − anchor (40, 0) is the new control (10, 0); the incoming control keeps (−6, −8).
    expect(controlsOf(prepareWaypointTangentControls([{ owner, target: { x: 50, y: 0 } }], {}))).toEqual({
      waypoints: [{ x: 30, y: -20 }],
      waypointTangents: [{ x: 5, y: 0 }, { x: 10, y: 0 }, { x: -5, y: 0 }],
      waypointIncoming: [{ x: -6, y: -8 }],
    });
    // A target on the anchor stores a zero control.
    expect(controlsOf(prepareWaypointTangentControls([{ owner, target: { x: 40, y: 0 } }], {})).waypointTangents![1]).toEqual({ x: 0, y: 0 });
  });

  it('turns the opposite control under aligned coupling and keeps its length', () => {
    const capture = captureWaypointTangents(sourceOf(roots()));
    const owner = capture.resolve('track', 's', 'a', 0, 'outgoing');
    // New outgoing control (3, 0); the incoming control of length 10 now points along −x: (−10, 0).
    const candidate = prepareWaypointTangentControls([{ owner, target: { x: 43, y: 0 } }], aligned);
    expect(controlsOf(candidate)).toEqual({
      waypoints: [{ x: 30, y: -20 }],
      waypointTangents: [{ x: 5, y: 0 }, { x: 3, y: 0 }, { x: -5, y: 0 }],
      waypointIncoming: [{ x: -10, y: 0 }],
    });
    expect(oppositePoint(candidate, capture.resolve('track', 's', 'a', 0, 'incoming'))).toEqual({ x: 30, y: 0 });

    const slanted = controlsOf(prepareWaypointTangentControls([{ owner: capture.resolve('track', 's', 'a', 0, 'incoming'), target: { x: 47, y: 3 } }], aligned));
    const [outgoing, incoming] = [slanted.waypointTangents![1], slanted.waypointIncoming![0]];
    expect(incoming).toEqual({ x: 7, y: 3 });
    expect(Math.abs(hypot(outgoing.x, outgoing.y) - 5)).toBeLessThanOrEqual(8 * 2 ** -52 * 5);
    expect(outgoing.x * incoming.y - outgoing.y * incoming.x).toBeCloseTo(0, 12);
    expect(outgoing.x * incoming.x + outgoing.y * incoming.y).toBeLessThan(0);
  });

  it('leaves a zero-length opposite control as it was', () => {
    const owner = captureWaypointTangents(sourceOf(roots({ waypointIncoming: [{ x: 0, y: 0 }] }))).resolve('track', 's', 'a', 0, 'outgoing');
    expect(controlsOf(prepareWaypointTangentControls([{ owner, target: { x: 41, y: 9 } }], aligned)).waypointIncoming).toEqual([{ x: 0, y: 0 }]);
  });

  it('moves the shared route from the group’s first member', () => {
    const owner = captureGroupWaypointTangents(sourceOf(groups())).resolve('track', 's', 'g', 0, 'incoming');
    expect([owner.point, owner.groupShapeIds]).toEqual([{ x: 34, y: -8 }, ['a', 'b']]);
    expect(controlsOf(prepareGroupWaypointTangentControls([{ owner, target: { x: 30, y: 0 } }], {})).waypointIncoming).toEqual([{ x: -10, y: 0 }]);
  });

  const rootHandle = (role = 'outgoing') => captureWaypointTangents(sourceOf(roots())).resolve('track', 's', 'a', 0, role);
  const groupHandle = (role = 'outgoing') => captureGroupWaypointTangents(sourceOf(groups())).resolve('track', 's', 'g', 0, role);
  it.each([
    ['a waypoint past the route', () => captureWaypointTangents(sourceOf(roots())).resolve('track', 's', 'a', 1, 'outgoing'), 'Choose an existing original waypoint on a visible unlocked plain live root with explicit controls.'],
    ['a loose item as a group', () => captureGroupWaypointTangents(sourceOf(groups())).resolve('track', 's', 'loose', 0, 'outgoing'), 'Choose an existing original waypoint on a visible unlocked rigid outer group with explicit controls.'],
    ['an unchanged root target', () => prepareWaypointTangentControls([{ owner: rootHandle(), target: { x: 43, y: 4 } }], {}), 'Explicit waypoint tangent target is unchanged.'],
    ['an unchanged group target', () => prepareGroupWaypointTangentControls([{ owner: groupHandle(), target: { x: 43, y: 4 } }], {}), 'Explicit group waypoint tangent target is unchanged.'],
    ['aligned coupling onto the anchor', () => prepareWaypointTangentControls([{ owner: rootHandle(), target: { x: 40, y: 0 } }], aligned), 'Aligned waypoint direction is zero or the original radius overflows.'],
    ['root aligned options without "aligned"', () => prepareWaypointTangentControls([{ owner: rootHandle(), target: { x: 1, y: 1 } }], { coupling: 'paired' }), 'Choose explicit aligned waypoint control coupling data.'],
    ['group aligned options without "aligned"', () => prepareGroupWaypointTangentControls([{ owner: groupHandle(), target: { x: 1, y: 1 } }], { coupling: 'paired' }), 'Choose explicit aligned group waypoint coupling data.'],
    ['a root slot named twice', () => {
      const capture = captureWaypointTangents(sourceOf(roots()));
      prepareWaypointTangentControls([{ owner: capture.resolve('track', 's', 'a', 0, 'outgoing'), target: { x: 1, y: 1 } }, { owner: capture.resolve('track', 's', 'b', 0, 'outgoing'), target: { x: 2, y: 2 } }], {});
    }, 'Choose each original shared waypoint slot once.'],
    ['both slots of a waypoint under aligned coupling', () => {
      const capture = captureWaypointTangents(sourceOf(roots()));
      prepareWaypointTangentControls([{ owner: capture.resolve('track', 's', 'a', 0, 'outgoing'), target: { x: 1, y: 1 } }, { owner: capture.resolve('track', 's', 'a', 0, 'incoming'), target: { x: 2, y: 2 } }], aligned);
    }, 'Choose each original shared waypoint slot once.'],
    ['a group role slot named twice', () => {
      const capture = captureGroupWaypointTangents(sourceOf(groups()));
      const owner = capture.resolve('track', 's', 'g', 0, 'incoming');
      prepareGroupWaypointTangentControls([{ owner, target: { x: 1, y: 1 } }, { owner, target: { x: 2, y: 2 } }], {});
    }, 'Choose each original shared waypoint role slot once.'],
    ['group requests from two captures', () => prepareGroupWaypointTangentControls([{ owner: groupHandle(), target: { x: 1, y: 1 } }, { owner: groupHandle('incoming'), target: { x: 2, y: 2 } }], {}), 'Group waypoint controls require one original capture scope.'],
    ['aligned root requests from two captures', () => prepareWaypointTangentControls([{ owner: rootHandle(), target: { x: 1, y: 1 } }, { owner: rootHandle('incoming'), target: { x: 2, y: 2 } }], aligned), 'Paired waypoint controls require one original capture scope.'],
  ])('refuses %s', (_name, act, message) => {
    expect(act).toThrow(message);
  });
});

describe('dragging a live waypoint handle', () => {
  // The canvas box starts at (100, 50), the stage origin is at (20, 100) and
  // zoom 2: the outgoing handle (43, 4) of waypoint 1 shows at client (206, 158).
  const rootPick = Object.freeze({ layerId: 'track', spanId: 's', shapeId: 'a', waypointIndex: 0, role: 'outgoing' });
  const couplingFields = (coupling: 'independent' | 'aligned') => ({ coupling, couplingRevision: 0, alignedAuthoring: false, alignedAuthoringPolicy: 0 });

  function dragWith(create: typeof createWaypointHandleController, project: Project, pick: object, fields: object) {
    const context = { readSource: () => ({ project, revision: 0, frame: 4 }), validate: () => undefined };
    const state = {
      context,
      pick,
      target: { x: 43, y: 4 },
      revision: 0,
      enabled: true,
      policy: 0,
      authoring: false,
      authoringPolicy: 0,
      preview: null as HandleDraft | null,
      ...fields,
    };
    const frames: (() => void)[] = [];
    const errors: string[] = [];
    const controller = create({
      canvas: capturingCanvas(),
      state: () => state,
      view: handleView,
      foreground: () => true,
      preview: (draft) => void (state.preview = draft),
      active: () => undefined,
      error: (error) => errors.push((error as Error).message),
      requestFrame: (callback) => frames.push(callback),
      cancelFrame: () => undefined,
    });
    controller.down(mousePointer(206, 158));
    // 8 CSS pixels up at zoom 2: the target (43, 0), a new control (3, 0).
    controller.move(mousePointer(206, 150));
    frames.splice(0).forEach((frame) => frame());
    controller.up(mousePointer(206, 150));
    return { draft: state.preview, errors };
  }
  const drag = (coupling: 'independent' | 'aligned') => dragWith(createWaypointHandleController, roots(), rootPick, couplingFields(coupling));

  it.each([
    ['independent', undefined, [{ x: -6, y: -8 }]],
    ['aligned', { x: 30, y: 0 }, [{ x: -10, y: 0 }]],
  ] as const)('drafts the %s edit, showing the turned opposite handle', (coupling, opposite, incoming) => {
    const { draft, errors } = drag(coupling);
    expect(errors).toEqual([]);
    expect([draft!.target, draft!.opposite]).toEqual([{ x: 43, y: 0 }, opposite]);
    expect(controlsOf(draft!.project).waypointIncoming).toEqual(incoming);
  });

  // The group panel gives the coupling fields only under aligned coupling; absent, they read as independent, 0, off, 0.
  const groupPick = Object.freeze({ layerId: 'track', spanId: 's', groupId: 'g', waypointIndex: 0, role: 'outgoing' });
  it.each([
    ['no coupling fields as independent coupling', {}, { opposite: undefined, incoming: [{ x: -6, y: -8 }] }],
    ['the aligned coupling fields', { coupling: 'aligned', couplingRevision: 3, alignedAuthoring: false, alignedAuthoringPolicy: 2 }, { opposite: { x: 30, y: 0 }, incoming: [{ x: -10, y: 0 }] }],
    ['a coupling without its revision', { coupling: 'aligned' }, 'Choose an explicit group waypoint handle coupling/revision pair.'],
    ['an aligned release opt-in without its counter', { coupling: 'aligned', couplingRevision: 1, alignedAuthoring: true }, 'Choose an explicit aligned waypoint authoring policy pair.'],
  ] as const)('reads a group drag with %s', (_name, fields, expected) => {
    const { draft, errors } = dragWith(createGroupWaypointHandleController, groups(), groupPick, fields);
    if (typeof expected === 'string') {
      expect([draft, errors[0]]).toEqual([null, expected]);
      return;
    }
    expect(errors).toEqual([]);
    expect([draft!.target, draft!.opposite, controlsOf(draft!.project).waypointIncoming]).toEqual([{ x: 43, y: 0 }, expected.opposite, expected.incoming]);
  });
});
