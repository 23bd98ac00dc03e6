import { describe, expect, it } from 'vitest';
import { freezeDocument } from '../document/documentValues';
import type { Project } from '../document/records';
import type { DocumentPoint, HandlePick, LiveHandleStageHooks } from './liveHandleTypes';
import { capturingCanvas, overlayDrawing } from './fixtures/curvedWaypointRoutes';
import { createLiveWaypointPanelModel } from './liveWaypointPanelModel';
import route from './fixtures/cubicRoute.json';
import { queuedFrames } from './fixtures/queuedFrames';

/** The cubic route fixture (items a at 0, 0 and b at 50, 0 over 0–10) with two waypoints. */
function mounted() {
  const project = structuredClone(route) as unknown as Project;
  project.layers[0].liveMotionSpans![0].path!.waypoints = [{ x: 20, y: 30 }, { x: 60, y: -10 }];
  const snapshot = freezeDocument(project);
  const { dependencies, flush } = queuedFrames();
  const published: { pick: HandlePick; target: DocumentPoint }[] = [];
  let hooks: LiveHandleStageHooks | undefined;
  const model = createLiveWaypointPanelModel(
    'waypoint',
    {
      snapshot,
      at: 4,
      validate: () => undefined,
      publish: (pick, target, check) => {
        check();
        published.push({ pick, target });
      },
      canvas: capturingCanvas(),
      view: () => ({ origin: { x: 0, y: 0 }, zoom: 1, width: 400, height: 300 }),
      close: () => undefined,
      connect: (connected) => void (hooks = connected),
      invalidate: () => undefined,
    },
    () => undefined,
    dependencies,
  );
  model.mount();
  return { model, published, flush, hooks: () => hooks! };
}


describe('the live waypoint panel', () => {
  it('chooses waypoint 1 of the first artwork, moves to another number and commits its typed target', () => {
    const { model, published } = mounted();
    expect([model.state.choices.map((choice) => choice.shapeId), model.state.number, model.state.x, model.state.y]).toEqual([['a', 'b'], 1, 20, 30]);
    model.choose('1');
    model.chooseNumber(2);
    expect([model.state.x, model.state.y, model.state.status]).toEqual([110, -10, 'Original waypoint selected. Preview is unapplied; Commit records one edit.']);
    model.setTarget('x', 120);
    expect(model.state.status).toBe('Target changed. Preview or Commit prepares it freshly.');
    model.commit();
    expect(published).toEqual([{ pick: { layerId: 'route', spanId: 's', shapeId: 'b', waypointIndex: 1 }, target: { x: 120, y: -10 } }]);
  });

  it.each([
    ['a number past the path', (model: ReturnType<typeof mounted>['model']) => model.chooseNumber(3), 'Choose an existing original waypoint on a visible unlocked root track.'],
    ['a fractional number', (model: ReturnType<typeof mounted>['model']) => model.chooseNumber(1.5), 'Enter a whole waypoint number starting at 1.'],
    ['an artwork that is no list index', (model: ReturnType<typeof mounted>['model']) => model.choose('x'), 'Choose original artwork.'],
  ])('refuses %s and leaves nothing chosen to commit', (_name, act, status) => {
    const { model, published } = mounted();
    act(model);
    expect(model.state.status).toBe(status);
    model.commit();
    expect([model.state.status, published]).toEqual(['Choose an original waypoint and finite document X and Y.', []]);
  });

  it('draws only a circle at the chosen waypoint and a filled one at the draft target, no line or route', async () => {
    const { model, flush, hooks } = mounted();
    await flush();
    expect(overlayDrawing(hooks())).toEqual(['circle 4', 'filled #ffffff', 'stroked #007eaa 1.5']);
    model.setTarget('y', 35);
    model.preview();
    await flush();
    expect(overlayDrawing(hooks())).toEqual(['circle 4', 'filled #ffffff', 'stroked #007eaa 1.5', 'circle 4', 'filled #007eaa']);
  });

  it('keeps its draft when the remembered-children box changes, and Escape discards it', async () => {
    const { model, flush } = mounted();
    model.setTarget('y', 35);
    model.preview();
    await flush();
    expect(model.state.status).toBe('Unapplied live waypoint preview. Commit records one edit.');
    const draft = model.state.draft;
    model.setRemembered(true);
    expect(model.state.draft).toBe(draft);
    model.hooks.cancel();
    expect([model.state.draft, model.state.status]).toEqual([null, 'Waypoint preview discarded. Numeric inputs remain.']);
  });
});
