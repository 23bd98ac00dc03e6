// Timings of marquee and lasso selection over a key of 10,000 shapes: a
// Selection-tool press on empty space, 30 pointer moves and the release that
// selects the enclosed units, driven through the tool's own press step and
// gesture behaviour with the editor store (no canvas).
import { createEditorStore } from '../../frontend/document/editorStore';
import type { Point, Project, Shape } from '../../frontend/document/records';
import { createSelectionTool } from '../../frontend/selection/selectionTool';
import type { SelectionGesture } from '../../frontend/selection/selectionDrag';
import { createLassoOptions } from '../../frontend/selection/selectionTool';
import type { GestureBehaviour, StageGesture, StagePress } from '../../frontend/tools/stageGestures';
import type { StagePointerEvent } from '../../frontend/tools/stagePointerEvents';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** 10,000 small rotated rectangles on a 100 × 100 grid, every fourth pair grouped. */
function gridProject(count: number): Project {
  const shapes: Shape[] = Array.from({ length: count }, (_, index) => ({
    id: `shape-${index}`,
    kind: 'rectangle',
    x: (index % 100) * 9.6,
    y: Math.floor(index / 100) * 5.4,
    width: 6,
    height: 3,
    rotation: (index * 17) % 90,
    fill: '#6d5efc',
    stroke: '#292444',
    strokeWidth: 1,
    points: [],
    ...(index % 4 < 2 ? { groups: [`group-${Math.floor(index / 4)}`] } : {}),
  })) as Shape[];
  return {
    id: 'bench',
    name: 'Selection',
    width: 960,
    height: 540,
    fps: 24,
    duration: 48,
    background: '#ffffff',
    layers: [{ id: 'layer', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes }] }],
  } as unknown as Project;
}

const event = (x: number, y: number): StagePointerEvent =>
  ({ type: 'pointerdown', pointerId: 1, pointerType: 'mouse', button: 0, buttons: 1, clientX: x, clientY: y, altKey: false, shiftKey: false, ctrlKey: false, metaKey: false }) as StagePointerEvent;

function runGesture(gestureKind: SelectionGesture, count: number): { press: number; moves: number; release: number; selected: number } {
  const store = createEditorStore(gridProject(count));
  const tool = createSelectionTool({ store: () => store, tool: () => 'select', zoom: () => 1, gesture: () => gestureKind, lasso: createLassoOptions(), environment: () => ({}) });
  const path: Point[] = [];
  for (let i = 0; i <= 30; i += 1) {
    const t = i / 30;
    // The marquee's corner moves from (-20, -20) to (481, 271); the lasso runs round that box.
    path.push(
      gestureKind === 'box'
        ? { x: -20 + 501 * t, y: -20 + 291 * t }
        : t < 0.25
          ? { x: -20 + 2004 * t, y: -20 }
          : t < 0.5
            ? { x: 481, y: -20 + 1164 * (t - 0.25) }
            : t < 0.75
              ? { x: 481 - 2004 * (t - 0.5), y: 271 }
              : { x: -20, y: 271 - 1164 * (t - 0.75) },
    );
  }
  let gesture: StageGesture | null = null;
  const begin = (kind: StageGesture['kind'], behaviour: GestureBehaviour, data: Record<string, unknown> = {}) => {
    gesture = { kind, tool: 'select', pointerId: 1, before: store.state.document.value, start: path[0], last: path[0], basePan: { x: 0, y: 0 }, data, behaviour };
    return gesture;
  };
  const press: StagePress = { event: event(0, 0), tool: 'select', point: path[0], temporarySelection: false, penEraser: false, eyedropper: false, drawing: false, store };
  let start = performance.now();
  tool.hooks.polygonSelection(press, begin);
  tool.hooks.selection(press, begin);
  const pressTime = performance.now() - start;
  const active = gesture as unknown as StageGesture;
  start = performance.now();
  for (const point of path.slice(1)) {
    active.behaviour.move?.(active, point, event(point.x, point.y));
    active.last = point;
  }
  const moves = performance.now() - start;
  start = performance.now();
  active.behaviour.release?.(active, path.at(-1)!, event(0, 0));
  const release = performance.now() - start;
  return { press: pressTime, moves, release, selected: store.state.selection.value.length };
}

export function runSelectionBench(count = 10_000) {
  const rows: Record<string, { press: number; moves: number; release: number; selected: number }> = {};
  for (const kind of ['box', 'lasso'] as SelectionGesture[]) {
    runGesture(kind, count);
    const runs = Array.from({ length: 9 }, () => runGesture(kind, count));
    rows[kind] = {
      press: median(runs.map((run) => run.press)),
      moves: median(runs.map((run) => run.moves)),
      release: median(runs.map((run) => run.release)),
      selected: runs[0].selected,
    };
  }
  return { count, rows };
}
