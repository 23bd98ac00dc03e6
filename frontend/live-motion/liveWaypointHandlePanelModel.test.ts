import { describe, expect, it } from 'vitest';
import { freezeDocument } from '../document/documentValues';
import type { Project } from '../document/records';
import { capturingCanvas, curvedGroups, curvedRoots, handleView, mousePointer, overlayDrawing } from './fixtures/curvedWaypointRoutes';
import type { DocumentPoint, HandleCoupling, HandlePick, LiveHandleStageHooks } from './liveHandleTypes';
import { createLiveWaypointHandlePanelModel, type LiveWaypointHandlePanelModel } from './liveWaypointHandlePanelModel';
import { captureGroupWaypointTangents, captureWaypointTangents, type TangentMode } from './liveWaypoints';
import { prepareGroupWaypointTangentControls, prepareWaypointTangentControls } from './liveWaypointTangents';
import { queuedFrames } from './fixtures/queuedFrames';

const BUILDERS = {
  waypointTangent: { capture: captureWaypointTangents, prepare: prepareWaypointTangentControls, owner: 'shapeId' },
  groupWaypointTangent: { capture: captureGroupWaypointTangents, prepare: prepareGroupWaypointTangentControls, owner: 'groupId' },
} as const;

interface Published {
  pick: HandlePick;
  target: DocumentPoint;
  coupling: HandleCoupling | undefined;
  candidate: Project;
}

/**
 * The panel over the curved route fixture at frame 4. Its stage canvas box
 * starts at (100, 50) with the stage origin at (20, 100) and zoom 2, so the
 * outgoing handle (43, 4) of waypoint 1 shows at client (206, 158). Publish
 * does what the open controls do: capture afresh and prepare the candidate.
 */
function mounted(mode: TangentMode, project: Project, validate: () => void = () => undefined) {
  const snapshot = freezeDocument(project);
  const { dependencies, flush } = queuedFrames();
  const published: Published[] = [];
  let hooks: LiveHandleStageHooks | undefined;
  const canvas = capturingCanvas();
  const builder = BUILDERS[mode];
  const model = createLiveWaypointHandlePanelModel(
    mode,
    {
      snapshot,
      at: 4,
      validate: () => validate(),
      publish: (pick, target, check, coupling) => {
        const capture = builder.capture(() => ({ project: snapshot, revision: 0, frame: 4 }));
        try {
          const owner = capture.resolve(pick.layerId, pick.spanId, pick[builder.owner], pick.waypointIndex, pick.role);
          const options = coupling === 'aligned' ? { validate: check, coupling } : { validate: check };
          published.push({ pick, target, coupling, candidate: builder.prepare([{ owner, target }], options) });
        } finally {
          capture.dispose();
        }
      },
      canvas,
      view: handleView,
      close: () => undefined,
      connect: (connected) => void (hooks = connected),
      invalidate: () => undefined,
    },
    () => undefined,
    dependencies,
  );
  model.mount();
  return { model, published, flush, hooks: () => hooks!, pointer: mousePointer };
}

const controlsOf = (project: Project) => {
  const path = project.layers[0].liveMotionSpans![0].path!;
  return { waypointTangents: path.waypointTangents, waypointIncoming: path.waypointIncoming };
};

/** The fill of every handle circle the overlay draws, in drawing order. */
function circleFills(hooks: LiveHandleStageHooks): string[] {
  return overlayDrawing(hooks)
    .filter((step) => step.startsWith('filled '))
    .map((step) => step.slice('filled '.length));
}

describe('the live waypoint handle panel', () => {
  it('chooses a role, previews an aligned target with the turned opposite handle and commits it with its coupling', async () => {
    const { model, published, flush } = mounted('waypointTangent', curvedRoots());
    expect([model.state.choices.map((choice) => choice.shapeId), model.state.number, model.state.role, model.state.x, model.state.y]).toEqual([['a', 'b'], 1, 'outgoing', 43, 4]);
    model.chooseRole('incoming');
    expect([model.state.x, model.state.y, model.state.status]).toEqual([34, -8, 'Original waypoint selected. Preview is unapplied; Commit records one edit.']);
    model.setCoupling('aligned');
    expect(model.state.status).toBe('Coupling changed. Preview or Commit prepares it freshly.');
    model.setTarget('x', 30);
    model.setTarget('y', 0);
    model.preview();
    // The new incoming control (−10, 0) turns the outgoing one (3, 4) to (5, 0): its point is the anchor (40, 0) plus that.
    expect([model.state.draft?.target, model.state.draft?.opposite]).toEqual([{ x: 30, y: 0 }, { x: 45, y: 0 }]);
    await flush();
    expect(model.state.status).toBe('Unapplied live waypoint handle preview. Commit records one edit.');
    model.commit();
    expect(published.map(({ pick, target, coupling }) => ({ pick, target, coupling }))).toEqual([
      { pick: { layerId: 'track', spanId: 's', shapeId: 'a', waypointIndex: 0, role: 'incoming' }, target: { x: 30, y: 0 }, coupling: 'aligned' },
    ]);
    expect(controlsOf(published[0].candidate)).toEqual({ waypointTangents: [{ x: 5, y: 0 }, { x: 5, y: 0 }, { x: -5, y: 0 }], waypointIncoming: [{ x: -10, y: 0 }] });
  });

  type Act = (model: LiveWaypointHandlePanelModel) => void;
  it.each([
    ['waypointTangent', 'a coupling other than the two', ((model) => model.setCoupling('paired')) as Act, 'Choose independent or aligned waypoint controls.'],
    ['waypointTangent', 'a role other than the two', ((model) => model.chooseRole('sideways')) as Act, 'Choose original string identities and an existing stored waypoint index.'],
    ['waypointTangent', 'a commit of the handle’s own point', ((model) => model.commit()) as Act, 'Explicit waypoint tangent target is unchanged.'],
    ['groupWaypointTangent', 'a commit of the handle’s own point', ((model) => model.commit()) as Act, 'Explicit group waypoint tangent target is unchanged.'],
    ['groupWaypointTangent', 'an aligned preview onto the anchor', ((model) => (model.setCoupling('aligned'), model.setTarget('x', 40), model.setTarget('y', 0), model.preview())) as Act, 'Aligned waypoint direction is zero or the original radius overflows.'],
  ] as const)('%s: shows %s on the status line and records nothing', (mode, _name, act, status) => {
    const { model, published } = mounted(mode, mode === 'waypointTangent' ? curvedRoots() : curvedGroups());
    act(model);
    expect([model.state.status, model.state.draft, published]).toEqual([status, null, []]);
  });

  it('offers no group handles when the rigid-group span lies on a locked layer', () => {
    const project = curvedGroups();
    project.layers[0].locked = true;
    const { model } = mounted('groupWaypointTangent', project);
    expect([model.state.choices, model.state.status]).toEqual([[], 'No original explicit waypoint handles on visible unlocked rigid outer groups at this frame.']);
  });
});

describe('input changes that overtake the live group waypoint handle panel', () => {
  // The open controls' check runs inside each step; here it makes one more change the first time it is armed.
  type Step = (model: LiveWaypointHandlePanelModel) => void;
  it.each([
    ['a choice overtaken by a typed target', ((model) => model.chooseRole('incoming')) as Step, ((model) => model.setTarget('x', 1)) as Step, 'Original group handle selection changed during preparation.'],
    ['a coupling change overtaken by a typed target', ((model) => model.setCoupling('aligned')) as Step, ((model) => model.setTarget('x', 1)) as Step, 'Original group handle coupling changed.'],
    ['a Preview overtaken by a discard', ((model) => (model.setTarget('x', 50), model.preview())) as Step, ((model) => model.discard()) as Step, 'Group waypoint preview preparation was superseded.'],
  ] as const)('shows %s', (_name, act, meanwhile, status) => {
    let armed = false;
    const panel: { model?: LiveWaypointHandlePanelModel } = {};
    const { model } = mounted('groupWaypointTangent', curvedGroups(), () => {
      if (!armed) return;
      armed = false;
      meanwhile(panel.model!);
    });
    panel.model = model;
    armed = true;
    act(model);
    expect([model.state.status, model.state.draft]).toEqual([status, null]);
  });
});

describe('dragging in the live group waypoint handle panel', () => {
  // Each coupling has its own drag and release opt-ins; the other coupling's are not in force.
  it.each([
    ['independent', 'drag', 'authoring', undefined],
    ['aligned', 'alignedDrag', 'alignedAuthoring', 'aligned'],
    ['independent', 'alignedDrag', 'alignedAuthoring', 'declined'],
    ['aligned', 'drag', 'authoring', 'declined'],
  ] as const)('under %s coupling with %s and %s on authors a release as %s', async (coupling, drag, authoring, expected) => {
    const { model, published, flush, hooks, pointer } = mounted('groupWaypointTangent', curvedGroups());
    await flush();
    model.setCoupling(coupling);
    if (drag === 'drag') model.setDrag(true);
    else model.setAlignedDrag(true);
    if (authoring === 'authoring') model.setAuthoring(true);
    else model.setAlignedAuthoring(true);
    const taken = hooks().down(pointer(206, 158));
    expect(taken).toBe(expected !== 'declined');
    if (!taken) return;
    hooks().move(pointer(206, 150));
    await flush();
    hooks().up(pointer(206, 150));
    expect(published.map((entry) => [entry.pick.groupId, entry.target, entry.coupling])).toEqual([['g', { x: 43, y: 0 }, expected]]);
  });

  it('ends a drag when the coupling changes', async () => {
    const { model, flush, hooks, pointer } = mounted('groupWaypointTangent', curvedGroups());
    await flush();
    model.setDrag(true);
    expect(hooks().down(pointer(206, 158))).toBe(true);
    hooks().move(pointer(206, 150));
    await flush();
    expect([model.state.dragging, model.state.draft?.target]).toEqual([true, { x: 43, y: 0 }]);
    model.setCoupling('aligned');
    expect([model.state.dragging, model.state.draft]).toEqual([false, null]);
  });
});

describe('the waypoint handle overlay', () => {
  it.each([
    ['the root panel, independent coupling', 'waypointTangent', 'independent', ['#ffffff', '#007eaa']],
    ['the root panel, aligned coupling', 'waypointTangent', 'aligned', ['#ffffff', '#ffffff', '#007eaa', '#007eaa', '#ffffff', '#ffffff']],
    ['the group panel, independent coupling', 'groupWaypointTangent', 'independent', ['#ffffff', '#007eaa', '#ffffff']],
  ] as const)('over a ready preview in %s draws the handle circles in their order and fills', async (_name, mode, coupling, fills) => {
    const { model, flush, hooks } = mounted(mode, mode === 'waypointTangent' ? curvedRoots() : curvedGroups());
    await flush();
    model.setCoupling(coupling);
    model.setTarget('x', 50);
    model.preview();
    await flush();
    expect(model.state.status).toMatch(/^Unapplied live (group )?waypoint handle preview/);
    expect(circleFills(hooks())).toEqual(fills);
  });
});
