import { describe, expect, it } from 'vitest';
import { freezeDocument } from '../document/documentValues';
import type { Project } from '../document/records';
import { ownRoutes } from './fixtures/independentRoutes';
import { captureIndependentGroupCubic, prepareIndependentGroupCubicControls } from './liveGroupCubic';
import { createGroupCurveController, createGroupCurvePanelModel } from './liveGroupCurvePanelModel';
import type { LiveHandlePanelProps } from './liveHandlePanelModel';
import type { DocumentPoint, HandlePick, LiveHandleStageHooks } from './liveHandleTypes';

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

/** The panel in independent form over the groups' own routes. */
function mounted() {
  const snapshot = freezeDocument(ownRoutes());
  const frames: (() => void)[] = [];
  const published: { pick: HandlePick; candidate: Project }[] = [];
  let hooks: LiveHandleStageHooks | undefined;
  const props: LiveHandlePanelProps = {
    snapshot,
    at: 4,
    validate: () => undefined,
    publish: (pick: HandlePick, target: DocumentPoint, check: () => void) => {
      const capture = captureIndependentGroupCubic(() => ({ project: snapshot, revision: 0, frame: 4 }));
      try {
        const owner = capture.resolve(pick.layerId, pick.spanId, pick.groupId, pick.role);
        published.push({ pick, candidate: prepareIndependentGroupCubicControls([{ owner, target }], { validate: check }) });
      } finally {
        capture.dispose();
      }
    },
    canvas: null,
    view: () => ({ origin: { x: 0, y: 0 }, zoom: 1, width: 400, height: 300 }),
    close: () => undefined,
    connect: (connected) => void (hooks = connected),
    invalidate: () => undefined,
  };
  const model = createGroupCurvePanelModel(props, () => undefined, { requestFrame: (callback) => frames.push(callback), cancelFrame: () => undefined }, true);
  model.mount();
  const flush = async () => {
    frames.splice(0).forEach((frame) => frame());
    for (let i = 0; i < 5; i += 1) await tick();
  };
  return { model, published, flush, hooks: () => hooks! };
}

describe('the independent group curve panel', () => {
  it("lists each group's own controls, previews a typed target unapplied and commits it for that group alone", async () => {
    const { model, published, flush } = mounted();
    expect(model.state.choices.map((choice) => `${choice.groupId} ${choice.role}`)).toEqual(['g start', 'g end', 'h start', 'h end']);
    expect(model.state.status).toBe('Original independent control selected. Preview leaves the document unchanged.');
    model.choose('3');
    model.setTarget('x', 110);
    model.setTarget('y', -50);
    model.preview();
    await flush();
    expect(model.state.status).toBe('Unapplied independent group curve preview. Commit keeps the current frame.');
    model.commit();
    expect(published.map(({ pick }) => pick)).toEqual([{ layerId: 'track', spanId: 's', groupId: 'h', role: 'end' }]);
    expect(published[0].candidate.layers[0].liveMotionSpans![0].groupPaths![1].path).toEqual({ startX: 0, startY: -30, endX: 10, endY: -50, distance: true });
  });

  it('Escape without a drag discards the shown draft and keeps the numeric inputs', async () => {
    const { model, flush, hooks } = mounted();
    model.choose('3');
    model.setTarget('x', 110);
    model.setTarget('y', -50);
    model.preview();
    await flush();
    expect(model.state.draft?.target).toEqual({ x: 110, y: -50 });
    hooks().cancel?.();
    expect([model.state.draft, model.state.status]).toEqual([null, 'Independent curve preview discarded. Numeric inputs remain.']);
    expect([model.state.x, model.state.y]).toEqual([110, -50]);
  });
});

describe('the independent group curve controller', () => {
  it('refuses a pick that reads its fields through accessors', () => {
    const project = ownRoutes();
    const pick = Object.defineProperty({ layerId: 'track', spanId: 's', role: 'start' }, 'groupId', { get: () => 'g', enumerable: true });
    const errors: string[] = [];
    const canvas = {
      getBoundingClientRect: () => ({ left: 0, top: 0, width: 400, height: 300 }),
      focus: () => undefined,
      setPointerCapture: () => undefined,
      releasePointerCapture: () => undefined,
      hasPointerCapture: () => false,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    };
    const controller = createGroupCurveController(
      {
        canvas,
        state: () => ({
          context: { readSource: () => ({ project, revision: 0, frame: 4 }), validate: () => undefined },
          pick,
          target: { x: 0, y: -30 },
          revision: 0,
          enabled: true,
          policy: 0,
          independentAuthoring: false,
          independentAuthoringPolicy: 0,
          preview: null,
        }),
        view: () => ({ origin: { x: 0, y: 0 }, zoom: 1, width: 400, height: 300 }),
        foreground: () => true,
        preview: () => undefined,
        active: () => undefined,
        error: (error) => errors.push((error as Error).message),
        requestFrame: () => 0,
        cancelFrame: () => undefined,
      },
      true,
    );
    const press = () => controller.down({ pointerId: 1, pointerType: 'mouse', button: 0, isPrimary: true, clientX: 0, clientY: -30 } as never);
    expect(() => press()).not.toThrow();
    expect(errors).toEqual(['Live motion requires original data fields, not accessors.']);
    expect(controller.cancel()).toBe(false);
  });
});
