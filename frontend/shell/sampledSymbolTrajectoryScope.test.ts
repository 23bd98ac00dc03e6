import { effect } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import type { SymbolDefinition } from '../document/records';
import { createTrajectoryDrag } from '../motion/sampledTrajectoryDrag';
import { createScopedTrajectoryPanel } from '../live-motion/sampledTrajectoryPanel';
import { sourceOf, twoTracks } from '../symbols/sampledSelectionFixture';
import { captureSampledSymbolSelection, openSelectionContext, type PreparedSelection } from '../symbols/sampledSymbolSelection';
import { symbolTrajectoryScope } from './sampledSymbolTrajectoryScope';

const both = [
  { layerId: '@base', shapeId: 'a' },
  { layerId: 'top', shapeId: 't' },
];

function harness() {
  const definition = twoTracks();
  const source = sourceOf(definition);
  const selection = captureSampledSymbolSelection(() => source);
  const published: PreparedSelection[] = [];
  const shown: unknown[] = [];
  const presentation: SymbolDefinition[] = [];
  const errors: string[] = [];
  const scope = symbolTrajectoryScope({
    selection: () => selection,
    source: () => source,
    openContext: (units) =>
      openSelectionContext(
        () => ({ ...source, mode: 0, groups: false, pick: units, presentation, blocked: false }),
        () => {},
        () => {},
      ),
    publish: (prepared) => void published.push(prepared),
  });
  const section = createScopedTrajectoryPanel(scope, {
    announce: () => {},
    showError: (error) => void errors.push((error as Error).message),
    clearError: () => void errors.push(''),
    cancelGesture: () => {},
  });
  // What the stage is shown: the standing proposal whenever it changes.
  effect(() => void shown.push(section.proposal.value));
  return { section, selection, published, shown, errors };
}

describe('whole-track trajectories of a symbol selection', () => {
  it('fills one entry per track from the saved paths, hung from each leader at the span ends', () => {
    const { section } = harness();
    section.chooseUnits(both);
    expect(section.choice.value?.tracks.map(({ route, anchors, members }) => ({ layerId: route.layerId, shapeId: route.shapeId, start: route.start, end: route.end, anchors, members }))).toEqual([
      { layerId: '@base', shapeId: 'a', start: 0, end: 8, anchors: { start: { x: 0, y: 0 }, end: { x: 80, y: 0 } }, members: 1 },
      { layerId: 'top', shapeId: 't', start: 0, end: 8, anchors: { start: { x: 0, y: 30 }, end: { x: 80, y: 30 } }, members: 1 },
    ]);
    expect(section.drafts.value).toEqual([
      { layerId: '@base', startX: 0, startY: 0, endX: 0, endY: 0 },
      { layerId: 'top', startX: 0, startY: 0, endX: 0, endY: 0 },
    ]);
    expect(section.dragChoice.value).toEqual({ drag: false, authoring: false, layerId: '@base', role: 'start' });
  });

  it('refuses to preview until every track has changed offsets, then proposes and commits the new paths', () => {
    const { section, published, shown, errors } = harness();
    section.chooseUnits(both);
    section.setDraft('@base', 'startY', -20);
    section.previewSelectionTrajectories();
    expect(errors.at(-1)).toBe('Enter finite changed cubic offsets for every selected track.');
    expect(section.proposal.value).toBeNull();

    section.setDraft('top', 'endY', 15);
    section.previewSelectionTrajectories();
    expect(errors.at(-1)).toBe('');
    expect(section.proposal.value?.scene.map((item) => item.layerId)).toEqual(['@base', 'top']);
    expect(shown.at(-1)).toBe(section.proposal.value);

    section.commitSelectionTrajectories();
    expect(published).toHaveLength(1);
    const [prepared] = published;
    expect(prepared.kind).toBe('symbol-selection-trajectories');
    expect(prepared.tracks).toEqual([
      { layerId: '@base', shapeIds: ['a'] },
      { layerId: 'top', shapeIds: ['t'] },
    ]);
    const base = prepared.candidate.timeline!.motionSpans![0].path;
    const top = prepared.candidate.timeline!.layers![0].motionSpans![0].path;
    expect([base?.startX, base?.startY, base?.endX, base?.endY]).toEqual([0, -20, 0, 0]);
    expect([top?.startX, top?.startY, top?.endX, top?.endY]).toEqual([0, 0, 0, 15]);
  });

  it('drops the proposal when an offset is typed after the preview', () => {
    const { section, shown } = harness();
    section.chooseUnits(both);
    section.setDraft('@base', 'startX', 5);
    section.setDraft('top', 'startX', 5);
    section.previewSelectionTrajectories();
    expect(section.proposal.value).not.toBeNull();
    section.setDraft('top', 'startX', 6);
    expect(section.proposal.value).toBeNull();
    expect(shown.at(-1)).toBeNull();
  });

  it.each([
    ['on empty canvas', { x: 40, y: -20 }, true],
    ['on its own track', { x: 45, y: 5 }, true],
    ['on the other track', { x: 45, y: 35 }, false],
  ])('locates the start control of the base track, available %s', (_name, pointer, available) => {
    const { section } = harness();
    section.chooseUnits(both);
    expect(section.locate('@base', 'start', pointer)).toEqual({ point: { x: 0, y: 0 }, offset: { x: 0, y: 0 }, available });
  });

  it('refuses a control of a track that is not chosen', () => {
    const { section } = harness();
    section.chooseUnits([both[0]]);
    expect(() => section.locate('top', 'end', { x: 0, y: 0 })).toThrow('Choose an original selected trajectory track.');
  });

  it('drags the chosen start control on the 540 × 330 stage and publishes every track on an authored release', () => {
    const { section, published, errors } = harness();
    section.chooseUnits(both);
    section.setDraft('top', 'endY', 5);
    section.setDragChoice({ drag: true, authoring: true, layerId: '@base', role: 'start' });
    const frames: (() => void)[] = [];
    const drag = createTrajectoryDrag({
      panel: section,
      enabled: () => section.dragChoice.peek().drag,
      authoring: () => section.dragChoice.peek().authoring,
      target: () => ({ layerId: section.dragChoice.peek().layerId!, role: section.dragChoice.peek().role }),
      // Zoom 5 after a shift of 20 pixels: the base track's start control (0, 0) shows at (20, 20).
      view: () => ({ origin: { x: 20, y: 20 }, zoom: 5, width: 540, height: 330, left: 0, top: 0, cssWidth: 540, cssHeight: 330 }),
      locate: (layerId, role, pointer) => section.locate(layerId, role, pointer),
      capture: () => {},
      release: () => {},
      error: (error) => void errors.push(String(error)),
      requestFrame: (callback) => frames.push(callback),
      cancelFrame: () => {},
    });
    const at = (clientX: number, clientY: number) => ({ pointerId: 1, button: 0, clientX, clientY, shiftKey: false });
    expect(drag.down(at(22, 21))).toBe(true);
    drag.move(at(22, -29));
    expect(section.drafts.value[0]).toEqual({ layerId: '@base', startX: 0, startY: -10, endX: 0, endY: 0 });
    drag.up(at(22, -29));
    expect(errors.filter(Boolean)).toEqual([]);
    expect(published).toHaveLength(1);
    const base = published[0].candidate.timeline!.motionSpans![0].path;
    expect([base?.startX, base?.startY, base?.endX, base?.endY]).toEqual([0, -10, 0, 0]);
  });
});
