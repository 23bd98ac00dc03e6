import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { createEditorModeState } from './editorModeState';
import { createDrawingWait, drawingLasts, type DrawingWaitTimers } from './drawingWait';

/** Timers the test fires by hand: the settle time passes when the test says so. */
function handTimers() {
  const pending = new Map<number, () => void>();
  let next = 0;
  const timers: DrawingWaitTimers = {
    set: (run) => {
      next += 1;
      pending.set(next, run);
      return next;
    },
    clear: (handle) => void pending.delete(handle as number),
  };
  const elapse = () => {
    const due = [...pending.values()];
    pending.clear();
    for (const run of due) run();
  };
  return { timers, elapse, count: () => pending.size };
}

function setUp() {
  const mode = createEditorModeState();
  const clock = handTimers();
  const wait = createDrawingWait(mode, clock.timers, 600);
  const seen = () => [mode.drawingPending.value, mode.drawingShown.value];
  return { mode, clock, wait, seen };
}

describe('the wait for queued drawing work', () => {
  // Steps on a large merge layer unless `small` is named: [steps, pending, shown, timers left].
  const cases: [string, ('queue' | 'small' | 'done' | 'settle' | 'reach' | 'drawn' | 'drawn small')[], boolean, boolean, number][] = [
    ['holds the editor from the first job without greying the controls', ['queue'], true, false, 1],
    ['greys the controls once the work has lasted the settle time', ['queue', 'settle'], true, true, 0],
    ['never greys the controls for work done within the settle time', ['queue', 'done', 'settle'], false, false, 0],
    ['never greys the controls unasked for work on a small layer', ['small', 'settle'], true, false, 0],
    ['greys the controls at once when the user reaches for one', ['small', 'reach'], true, true, 0],
    ['lets a reach go unanswered when no work is queued', ['reach'], false, false, 0],
    ['frees the controls when the work ends after they greyed', ['queue', 'settle', 'done'], false, false, 0],
    ['starts the settle time anew for the next queued work', ['queue', 'done', 'queue'], true, false, 1],
    ['starts the settle time anew from the release of a drawing queued behind', ['queue', 'drawn'], true, false, 1],
    ['waits unshown for a drawing queued behind on a small layer', ['queue', 'drawn small', 'settle'], true, false, 0],
    ['leaves greyed controls greyed when a drawing is queued behind', ['queue', 'settle', 'drawn'], true, true, 0],
  ];
  for (const [name, steps, pending, shown, timers] of cases) {
    it(name, () => {
      const { clock, wait, seen } = setUp();
      for (const step of steps) {
        if (step === 'queue' || step === 'small') wait.setQueued(true, step === 'queue');
        if (step === 'done') wait.setQueued(false);
        if (step === 'settle') clock.elapse();
        if (step === 'reach') wait.reached();
        if (step === 'drawn' || step === 'drawn small') wait.drawn(step === 'drawn');
      }
      expect(seen()).toEqual([pending, shown]);
      expect(clock.count()).toBe(timers);
    });
  }

  it('runs shortcuts pressed during the work in order once it ends; one that queues drawing holds the rest', () => {
    const { wait } = setUp();
    const ran: string[] = [];
    wait.setQueued(true);
    wait.defer(() => ran.push('undo'));
    wait.defer(() => {
      ran.push('paste');
      wait.setQueued(true);
    });
    wait.defer(() => ran.push('select all'));
    expect(ran).toEqual([]);
    wait.setQueued(false);
    expect(ran).toEqual(['undo', 'paste']);
    wait.setQueued(false);
    expect(ran).toEqual(['undo', 'paste', 'select all']);
    wait.defer(() => ran.push('at once'));
    expect(ran.at(-1)).toBe('at once');
  });

  it('expects the wait to last on a merge layer of more than 250 pieces only', () => {
    const project = minimalProject();
    const layer = project.layers[0];
    const pieces = (count: number) => Array.from({ length: count }, (_, i) => rectangle(`piece-${i}`));
    layer.keys = [{ frame: 0, shapes: pieces(251) }, { frame: 5, shapes: pieces(250) }];
    const lasts = () => [drawingLasts(project, layer.id, 0), drawingLasts(project, layer.id, 7)];
    layer.drawingMode = 'merge';
    expect(lasts()).toEqual([true, false]);
    layer.drawingMode = 'object';
    expect(lasts()).toEqual([false, false]);
  });
});
