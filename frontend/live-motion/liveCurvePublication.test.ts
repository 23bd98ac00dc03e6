import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import type { LiveCurveMode } from './liveHandleTypes';
import { captureLiveCubic, prepareLiveCubicControls } from './liveCubic';
import { createLiveCurveControls, type LiveCurveControls, type LiveCurveFamily } from './liveCurvePublication';
import type { HandlePick, LiveHandleSourceReader } from './liveHandleTypes';

/** Three rectangles moving together through a live span from frame 2 to 12 with a straight route. */
function routedProject(): Project {
  const project = liveMotionProject();
  const ids = ['m', 'n', 'o'];
  project.layers[0].keys[1].shapes = ids.map((id, index) => rectangle(id, { x: index * 20 }));
  project.layers[0].keys[2].shapes = ids.map((id, index) => rectangle(id, { x: 100 + index * 20, y: 20 }));
  project.layers[0].liveMotionSpans = [{ id: 'live', start: 2, end: 12, ease: 'linear', path: { startX: 0, startY: 0, endX: 0, endY: 0 } }];
  return project;
}

/** The root family as the editor registers it. */
const cubicFamily: LiveCurveFamily = { capture: captureLiveCubic, prepare: prepareLiveCubicControls, panel: () => null };

/**
 * A stand-in family for the other modes: it resolves any pick to the span's
 * start-key items and moves the route's start control to the target, reading
 * its source on every resolve and re-check as real captures do.
 */
function startControlFamily(): LiveCurveFamily {
  return {
    capture(read: LiveHandleSourceReader) {
      const source = read();
      return {
        choices: [],
        resolve: () => {
          read();
          const shapeIds = source.project.layers[0].keys[1].shapes.map((shape) => shape.id);
          return Object.freeze({ layerId: 'layer-1', spanId: 'live', frame: source.frame, revision: 0, point: { x: 0, y: 0 }, shapeIds, groupShapeIds: shapeIds, groupId: 'g', role: 'start', source: source.project });
        },
        assertCurrent: () => void read(),
        dispose: () => {},
      };
    },
    prepare(requests, options) {
      options.validate?.();
      const candidate = cloneJson((requests[0].owner as unknown as { source: Project }).source);
      const span = candidate.layers[0].liveMotionSpans![0];
      span.path = { ...span.path!, startX: requests[0].target.x, startY: requests[0].target.y };
      options.validate?.();
      return candidate;
    },
    panel: () => null,
  };
}

interface Harness {
  store: EditorStore;
  controls: LiveCurveControls;
  tool: ReturnType<typeof signal<string>>;
  errors: string[];
  busy: ReturnType<typeof signal<boolean>>;
}

function harness(project: Project = routedProject(), other: LiveCurveFamily = startControlFamily()): Harness {
  const store = createEditorStore(project);
  const tool = signal('pen');
  const busy = signal(false);
  const errors: string[] = [];
  const controls = createLiveCurveControls({
    store: () => store,
    busy: () => busy.value,
    commandMode: () => null,
    tool: () => tool.value,
    chooseSelectTool: () => void (tool.value = 'select'),
    closeMenu: () => {},
    clearFrameRange: () => {},
    family: (mode) => (mode === 'root' ? cubicFamily : other),
    clockTopology: (document) => JSON.stringify(document.symbols ?? null),
    showError: (error) => void errors.push(`Error: ${(error as Error).message}`),
    clearError: () => {},
  });
  return { store, controls, tool, errors, busy };
}

const pick = (extra: Record<string, string | number> = {}): HandlePick => ({ layerId: 'layer-1', spanId: 'live', shapeId: 'n', role: 'start', ...extra });

function open(h: Harness, mode: LiveCurveMode, frame = 5) {
  setCurrentFrame(h.store, frame);
  h.controls.publishLiveCurve(mode);
  const session = h.controls.session.value;
  if (!session) throw new Error(h.errors.join('\n') || 'The controls did not open.');
  return session;
}

describe('live curve publication', () => {
  it('does nothing and shows nothing when no layer has live spans, or while the editor is busy', () => {
    const empty = harness(minimalProject());
    empty.controls.publishLiveCurve('root');
    expect([empty.controls.session.value, empty.controls.counter.value, empty.errors]).toEqual([null, 0, []]);
    const busy = harness();
    busy.busy.value = true;
    busy.controls.publishLiveCurve('root');
    expect([busy.controls.session.value, busy.errors]).toEqual([null, []]);
  });

  it('commits a root edit as one labelled step and leaves the editor on the span start with its items selected', () => {
    const h = harness();
    const before = h.store.state.document.value;
    const session = open(h, 'root', 7);
    expect(session.at).toBe(7);
    // Item n starts at x 20: the shared offset is measured from it.
    session.publish(pick(), { x: 12.5, y: -3 }, () => true);
    const state = h.store.state;
    expect(state.document.value.layers[0].liveMotionSpans![0].path).toEqual({ startX: -7.5, startY: -3, endX: 0, endY: 0 });
    expect({
      frame: state.frame.value,
      layer: state.activeLayerId.value,
      selection: state.selection.value,
      tool: h.tool.value,
      open: h.controls.session.value,
      undo: state.undoLabel.value,
      status: state.status.value,
      dirty: state.dirty.value,
    }).toEqual({ frame: 2, layer: 'layer-1', selection: ['m', 'n', 'o'], tool: 'select', open: null, undo: 'Edit live curve control', status: 'Edit live curve control', dirty: true });
    undoEdit(h.store);
    expect(JSON.stringify(state.document.value)).toBe(JSON.stringify(before));
    expect(state.undoLabel.value).toBeUndefined();
  });

  it('keeps the frame after an independent group commit and shows the route notice until the frame moves', () => {
    const h = harness();
    open(h, 'independentGroup', 7).publish({ layerId: 'layer-1', spanId: 'live', groupId: 'g', role: 'start' }, { x: 1, y: 2 }, () => true);
    const state = h.store.state;
    expect([state.frame.value, state.selection.value, state.undoLabel.value]).toEqual([7, ['m', 'n', 'o'], 'Edit independent group curve control']);
    expect(h.controls.noticeLine()).toBe('Independent route g / start · 3 artwork members');
    setCurrentFrame(h.store, 8);
    expect(h.controls.noticeLine()).toBeNull();
  });

  it('closes the controls with the context sentence when the frame changes underneath them', () => {
    const h = harness();
    open(h, 'root');
    setCurrentFrame(h.store, 6);
    h.controls.revalidate();
    expect(h.controls.session.value).toBeNull();
    expect(h.errors).toEqual(['Error: Original live curve source or editor context changed. Reopen the controls.']);
  });

  it.each<[string, LiveCurveFamily | undefined, (h: Harness) => void, string]>([
    ['an aligned coupling outside the tangent modes', undefined, (h) => open(h, 'waypoint').publish(pick({ waypointIndex: 0 }), { x: 1, y: 1 }, () => true, 'aligned'), 'Choose supported original waypoint handle coupling.'],
    ['an asynchronous admission', undefined, (h) => open(h, 'root').publish(pick(), { x: 1, y: 1 }, () => Promise.resolve(true)), 'Live curve admission must be synchronous.'],
    ['a target changed during the publication', undefined, (h) => {
      const target = { x: 1, y: 1 };
      let calls = 0;
      open(h, 'root').publish(pick(), target, () => void (calls++ === 3 && (target.x = 9)));
    }, 'Live curve publication inputs changed.'],
    ['a tool change while the controls are open', undefined, (h) => {
      const session = open(h, 'root');
      h.tool.value = 'brush';
      session.publish(pick(), { x: 1, y: 1 }, () => true);
    }, 'Original live curve source or editor context changed. Reopen the controls.'],
    ["the family's own refusal", undefined, (h) => open(h, 'root').publish(pick(), { x: 20, y: 0 }, () => true), 'Live cubic control target is unchanged.'],
  ])('refuses %s and changes nothing', (_name, family, act, message) => {
    const h = harness(routedProject(), family);
    const document = h.store.state.document.value;
    expect(() => act(h)).toThrow(message);
    expect([h.store.state.document.value, h.store.state.undoLabel.value, h.controls.session.value?.mode]).toEqual([document, undefined, expect.any(String)]);
  });

  it('refuses a publication that re-enters, and poisons the running one in waypoint modes', () => {
    for (const [mode, outer] of [['root', null], ['waypoint', 'Live waypoint publication was reentered.']] as const) {
      const h = harness();
      const session = open(h, mode);
      const inner: string[] = [];
      let tried = false;
      const run = () =>
        session.publish(pick({ waypointIndex: 0 }), { x: 4, y: 4 }, () => {
          if (tried) return true;
          tried = true;
          try {
            session.publish(pick({ waypointIndex: 0 }), { x: 5, y: 5 }, () => true);
          } catch (error) {
            inner.push((error as Error).message);
          }
          return true;
        });
      if (outer) expect(run).toThrow(outer);
      else run();
      expect(inner).toEqual(['Live curve publication cannot reenter.']);
      expect(h.store.state.undoLabel.value).toBe(outer ? undefined : 'Edit live curve control');
    }
  });

  it('still commits when the recovery cache is full; only the status line tells', () => {
    const h = harness();
    h.store.services.recordRecoveryCache = () => false;
    open(h, 'waypoint').publish(pick({ waypointIndex: 0 }), { x: 3, y: 3 }, () => true);
    expect([h.store.state.undoLabel.value, h.store.state.status.value]).toEqual(['Edit live waypoint', 'Recovery cache is full; save the project folder.']);
  });

  it('refuses a waypoint handle edit whose candidate changes the movie clock topology', () => {
    const family = startControlFamily();
    const h = harness(routedProject(), {
      ...family,
      prepare: (requests, options) => ({ ...family.prepare(requests, options), symbols: [] }),
    });
    expect(() => open(h, 'treeWaypoint').publish(pick({ waypointIndex: 0 }), { x: 3, y: 3 }, () => true)).toThrow('Nested waypoint publication clock topology changed.');
    expect(h.store.state.undoLabel.value).toBeUndefined();
  });
});
