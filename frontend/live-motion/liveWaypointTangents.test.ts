import { describe, expect, it } from 'vitest';
import { hypot } from '../base/deterministicMath';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { MotionPath } from '../document/motionPath';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { captureGroupWaypointTangents, captureWaypointTangents } from './liveWaypoints';
import type { HandleDraft, HandlePointerEvent } from './liveHandleTypes';
import { createWaypointHandleController, oppositePoint, prepareGroupWaypointTangentControls, prepareWaypointTangentControls } from './liveWaypointTangents';

/**
 * Layer "track", span "s" over frames 0–10 with one waypoint at offset
 * (30, −20), curved with explicit controls: outgoing (5, 0), (3, 4), (−5, 0)
 * for start, waypoint and end, and incoming (−6, −8) (length 10). The first
 * start-key item sits at (10, 20), so the waypoint's anchor is (40, 0), its
 * outgoing handle (43, 4) and its incoming handle (34, −8).
 */
function curvedDocument(shapes: Shape[], extra: Partial<LiveMotionSpan> = {}, path: Partial<MotionPath> = {}): Project {
  const document = minimalProject();
  document.layers = [
    {
      id: 'track',
      name: 'Track',
      visible: true,
      locked: false,
      keys: [
        { frame: 0, shapes },
        { frame: 10, shapes: shapes.map((shape) => ({ ...shape, x: shape.x + 100 })) },
      ],
      liveMotionSpans: [
        {
          id: 's',
          start: 0,
          end: 10,
          ease: 'linear',
          path: {
            startX: 0,
            startY: 0,
            endX: 0,
            endY: 0,
            waypoints: [{ x: 30, y: -20 }],
            curvedWaypoints: true,
            waypointTangents: [{ x: 5, y: 0 }, { x: 3, y: 4 }, { x: -5, y: 0 }],
            waypointIncoming: [{ x: -6, y: -8 }],
            ...path,
          },
          ...extra,
        },
      ],
    },
  ];
  validateProject(document);
  return document;
}

const rigid = { rotation: { direction: 'shortest' as const, turns: 0, rigidGroups: true } };
const roots = (path: Partial<MotionPath> = {}) => curvedDocument([rectangle('a', { x: 10, y: 20 }), rectangle('b', { x: 50, y: 20 })], {}, path);
const groups = () => curvedDocument([rectangle('a', { x: 10, y: 20, groups: ['g'] }), rectangle('b', { x: 30, y: 20, groups: ['g'] }), rectangle('loose', { x: 90 })], rigid);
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
  function drag(coupling: 'independent' | 'aligned') {
    const project = roots();
    const context = { readSource: () => ({ project, revision: 0, frame: 4 }), validate: () => undefined };
    const state = {
      context,
      pick: Object.freeze({ layerId: 'track', spanId: 's', shapeId: 'a', waypointIndex: 0, role: 'outgoing' }),
      target: { x: 43, y: 4 },
      revision: 0,
      enabled: true,
      policy: 0,
      authoring: false,
      authoringPolicy: 0,
      preview: null as HandleDraft | null,
      coupling,
      couplingRevision: 0,
      alignedAuthoring: false,
      alignedAuthoringPolicy: 0,
    };
    const frames: (() => void)[] = [];
    const errors: string[] = [];
    let captured: number | undefined;
    const controller = createWaypointHandleController({
      canvas: {
        getBoundingClientRect: () => ({ left: 100, top: 50, width: 400, height: 300 }),
        focus: () => undefined,
        setPointerCapture: (id: number) => void (captured = id),
        releasePointerCapture: () => void (captured = undefined),
        hasPointerCapture: (id: number) => captured === id,
        addEventListener: () => undefined,
        removeEventListener: () => undefined,
      },
      state: () => state,
      view: () => ({ origin: { x: 20, y: 100 }, zoom: 2, width: 400, height: 300 }),
      foreground: () => true,
      preview: (draft) => void (state.preview = draft),
      active: () => undefined,
      error: (error) => errors.push((error as Error).message),
      requestFrame: (callback) => frames.push(callback),
      cancelFrame: () => undefined,
    });
    const event = (x: number, y: number): HandlePointerEvent => ({ pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, clientX: x, clientY: y, shiftKey: false, preventDefault: () => undefined });
    controller.down(event(206, 158));
    // 8 CSS pixels up at zoom 2: the target (43, 0), a new control (3, 0).
    controller.move(event(206, 150));
    frames.splice(0).forEach((frame) => frame());
    controller.up(event(206, 150));
    return { draft: state.preview, errors };
  }

  it.each([
    ['independent', undefined, [{ x: -6, y: -8 }]],
    ['aligned', { x: 30, y: 0 }, [{ x: -10, y: 0 }]],
  ] as const)('drafts the %s edit, showing the turned opposite handle', (coupling, opposite, incoming) => {
    const { draft, errors } = drag(coupling);
    expect(errors).toEqual([]);
    expect([draft!.target, draft!.opposite]).toEqual([{ x: 43, y: 0 }, opposite]);
    expect(controlsOf(draft!.project).waypointIncoming).toEqual(incoming);
  });
});
