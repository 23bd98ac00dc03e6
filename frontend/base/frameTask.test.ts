import { describe, expect, it } from 'vitest';
import { createFrameTask, type FrameTaskDependencies } from './frameTask';

/** A frame task over a hand-driven animation frame queue. */
function harness(overrides: Partial<FrameTaskDependencies<string>> = {}) {
  const frames = new Map<number, () => void>();
  let next = 1;
  const ran: string[] = [];
  const errors: string[] = [];
  const task = createFrameTask<string>({
    admit: (input) => {
      if (input === 'bad') throw new Error('Refused input.');
    },
    run: (input) => {
      if (input === 'fails') throw new Error('Run failed.');
      ran.push(input);
    },
    onError: (error, input) => void errors.push(`${input}: ${(error as Error).message}`),
    requestFrame: (callback) => {
      frames.set(next, callback);
      return next++;
    },
    cancelFrame: (handle) => void frames.delete(handle),
    ...overrides,
  });
  const tick = () => {
    const callbacks = [...frames.values()];
    frames.clear();
    for (const callback of callbacks) callback();
  };
  return { task, ran, errors, frames, tick };
}

describe('createFrameTask', () => {
  it('runs only the latest of the requests made within one frame', () => {
    const { task, ran, frames, tick } = harness();
    task.request('first');
    task.request('second');
    expect(frames.size).toBe(1);
    expect(ran).toEqual([]);
    tick();
    expect(ran).toEqual(['second']);
    tick();
    expect(ran).toEqual(['second']);
  });

  it('runs a request made during a run on the next frame', () => {
    const ran: string[] = [];
    let task!: ReturnType<typeof createFrameTask<string>>;
    const { tick, task: made } = harness({
      run: (input) => {
        ran.push(input);
        if (input === 'a') task.request('b');
      },
    });
    task = made;
    task.request('a');
    tick();
    expect(ran).toEqual(['a']);
    tick();
    expect(ran).toEqual(['a', 'b']);
  });

  it('tells a run whether it is still current', () => {
    const answers: boolean[] = [];
    let task!: ReturnType<typeof createFrameTask<string>>;
    const { tick, task: made } = harness({
      run: (_input, isCurrent) => {
        answers.push(isCurrent());
        task.request('newer');
        answers.push(isCurrent());
      },
    });
    task = made;
    task.request('a');
    tick();
    expect(answers).toEqual([true, false]);
  });

  it('reports a failed run and a refused admission', () => {
    const { task, errors, ran, tick } = harness();
    expect(() => task.request('bad')).toThrow('Refused input.');
    task.request('fails');
    tick();
    expect(errors).toEqual(['fails: Run failed.']);
    task.request('fine');
    tick();
    expect(ran).toEqual(['fine']);
  });

  it('drops pending work on cancel and refuses requests after dispose', () => {
    const { task, ran, frames, tick } = harness();
    task.request('a');
    task.cancel();
    expect(frames.size).toBe(0);
    tick();
    expect(ran).toEqual([]);
    task.request('b');
    task.dispose();
    tick();
    expect(ran).toEqual([]);
    expect(() => task.request('c')).toThrow('Frame task is disposed.');
  });

  it('refuses missing dependencies, bad frame handles and changes during admission', () => {
    expect(() => createFrameTask({} as FrameTaskDependencies<string>)).toThrow('Invalid frame task dependencies.');
    const bad = harness({ requestFrame: () => -1 });
    bad.task.request('a');
    expect(bad.errors).toEqual(['a: Invalid animation frame handle.']);
    let task!: ReturnType<typeof createFrameTask<string>>;
    const reentered = harness({ admit: (input) => void (input === 'outer' && task.cancel()) });
    task = reentered.task;
    expect(() => task.request('outer')).toThrow('Frame task changed during admission.');
  });
});
