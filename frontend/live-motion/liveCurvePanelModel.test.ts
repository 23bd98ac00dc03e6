import { describe, expect, it } from 'vitest';
import { freezeDocument } from '../document/documentValues';
import type { Project } from '../document/records';
import { captureLiveCubic, prepareLiveCubicControls } from './liveCubic';
import { PAGE_PANEL_DEPENDENCIES } from './handlePanelDependencies';
import { createLiveCurvePanelModel, type LiveCurvePanelDependencies, type LiveHandlePanelProps } from './liveCurvePanelModel';
import type { CurvePick, DocumentPoint, LiveHandleStageHooks } from './liveHandleTypes';
import { choiceIdentity } from './handlePanelChoice';
import type { HandlePanelResume } from './handlePanelTypes';
import route from './fixtures/cubicRoute.json';

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

function mounted(change?: (project: Project) => void, present?: LiveCurvePanelDependencies['present'], extra: Partial<LiveHandlePanelProps> = {}) {
  const project = structuredClone(route) as unknown as Project;
  change?.(project);
  const snapshot = freezeDocument(project);
  const frames: (() => void)[] = [];
  const published: { pick: CurvePick; target: DocumentPoint; candidate: Project }[] = [];
  let hooks: LiveHandleStageHooks | undefined;
  let closed = 0;
  const props: LiveHandlePanelProps = {
    snapshot,
    at: 4,
    validate: () => undefined,
    // The open controls capture afresh from the snapshot and prepare the candidate under the panel's check.
    publish: (pick, target, check) => {
      const capture = captureLiveCubic(() => ({ project: snapshot, revision: 0, frame: 4 }));
      try {
        const owner = capture.resolve(pick.layerId, pick.spanId, pick.shapeId, pick.role);
        published.push({ pick, target, candidate: prepareLiveCubicControls([{ owner, target }], { validate: check }) });
      } finally {
        capture.dispose();
      }
    },
    canvas: null,
    view: () => ({ origin: { x: 0, y: 0 }, zoom: 1, width: 400, height: 300 }),
    close: () => void (closed += 1),
    connect: (connected) => void (hooks = connected),
    invalidate: () => undefined,
    ...extra,
  };
  const model = createLiveCurvePanelModel(props, () => undefined, {
    requestFrame: (callback) => frames.push(callback),
    cancelFrame: () => undefined,
    present,
  });
  model.mount();
  const flush = async () => {
    frames.splice(0).forEach((frame) => frame());
    for (let i = 0; i < 5; i += 1) await tick();
  };
  return { model, published, flush, hooks: () => hooks, closed: () => closed };
}

describe('the live curve panel', () => {
  it('lists the controls, chooses the first and fills its point into X and Y', () => {
    const { model, hooks } = mounted();
    expect(model.state.choices.map((choice) => `${choice.shapeId} ${choice.role}`)).toEqual(['a start', 'a end', 'b start', 'b end']);
    expect([model.state.index, model.state.x, model.state.y]).toEqual([0, 0, -40]);
    expect(model.state.status).toBe('Original control selected. Dragging and authoring on release are separate opt-ins.');
    expect(hooks()).toBeDefined();
    model.unmount();
    expect(hooks()).toBeUndefined();
  });

  it('opens with a notice when no span offers a single-cubic control at the frame', () => {
    const { model } = mounted((project) => {
      project.layers[0].locked = true;
    });
    expect(model.state.status).toBe('No original single-cubic controls on visible unlocked tracks at this frame.');
  });

  it('previews a typed target as an unapplied draft and commits it through the open controls', async () => {
    const { model, published, flush } = mounted();
    model.choose('2');
    model.setTarget('x', 80);
    model.setTarget('y', -10);
    expect(model.state.status).toBe('Numeric target changed. Preview or Commit prepares it freshly.');
    model.preview();
    expect(model.state.draft?.target).toEqual({ x: 80, y: -10 });
    await flush();
    expect(model.state.status).toBe('Unapplied live curve preview. Use numeric Commit to author it.');
    model.commit();
    expect(published).toHaveLength(1);
    expect(published[0].pick).toEqual({ layerId: 'route', spanId: 's', shapeId: 'b', role: 'start' });
    expect(published[0].candidate.layers[0].liveMotionSpans![0].path).toEqual({ startX: 30, startY: -10, endX: 0, endY: -40, distance: true });
  });

  it('previews through the live presentation when remembered child timelines are evaluated', async () => {
    const presented: number[] = [];
    const { model, flush } = mounted(undefined, (project, at, signal, check) => {
      presented.push(at);
      return PAGE_PANEL_DEPENDENCIES.present!(project, at, signal, check);
    });
    model.setRemembered(true);
    model.setTarget('x', 5);
    model.preview();
    await flush();
    expect(presented).toEqual([4]);
    expect(model.state.status).toBe('Unapplied live curve preview. Use numeric Commit to author it.');
  });

  it('copies the draft target back into the numeric fields and drops the draft', () => {
    const { model } = mounted();
    model.setTarget('x', 12);
    model.preview();
    model.setTarget('x', 99);
    expect(model.state.draft).toBeNull();
    model.setTarget('x', 12);
    model.preview();
    model.useDraftTarget();
    expect([model.state.x, model.state.y, model.state.draft]).toEqual([12, -40, null]);
  });

  it.each([
    ['a choice that is no list index', (model: ReturnType<typeof mounted>['model']) => model.choose('1.5'), 'Choose an original live curve control.'],
    ['a preview of an empty X', (model: ReturnType<typeof mounted>['model']) => (model.setTarget('x', Number.NaN), model.preview()), 'Enter finite document X and Y.'],
    ['a commit of the control\'s own point', (model: ReturnType<typeof mounted>['model']) => model.commit(), 'Live cubic control target is unchanged.'],
    ['Discard', (model: ReturnType<typeof mounted>['model']) => model.discard(), 'Curve preview discarded. Numeric inputs remain.'],
  ])('shows %s on the status line', (_name, act, status) => {
    const { model, published } = mounted();
    act(model);
    expect(model.state.status).toBe(status);
    expect(published).toEqual([]);
  });

  it('asks the main component to close', () => {
    const run = mounted();
    run.model.close();
    expect(run.closed()).toBe(1);
  });

  describe('reopened after a drag authored on release', () => {
    const kept = (choice: unknown): HandlePanelResume => ({
      choice: choiceIdentity(choice),
      number: 1,
      role: 'outgoing',
      coupling: 'independent',
      drag: true,
      authoring: true,
      alignedDrag: false,
      alignedAuthoring: false,
      remembered: false,
    });

    it.each([
      ['the control it had', { layerId: 'route', spanId: 's', shapeId: 'b', role: 'end' }, 3],
      ['the first control when its own is gone', { layerId: 'route', spanId: 'gone', shapeId: 'b', role: 'end' }, 0],
    ])('takes up %s, with dragging and authoring on release still on', (_name, choice, index) => {
      const { model } = mounted(undefined, undefined, { resume: kept(choice) });
      const listed = model.state.choices[model.state.index];
      expect([model.state.index, model.state.x, model.state.y]).toEqual([index, listed.point.x, listed.point.y]);
      expect([model.state.drag, model.state.authoring]).toEqual([true, true]);
    });
  });
});
