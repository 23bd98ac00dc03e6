import { describe, expect, it } from 'vitest';
import { compileInProcess } from './inProcessCompiler';
import { inProcessEngine } from './inProcessEngine';
import { admitRun, appendRun, emptyHistory, verifyReplay, type PreviewHistory } from './previewHistory';
import { prepareScriptPreview } from './scriptPreview';

compileInProcess();

const engine = inProcessEngine();
async function preview(source: string) {
  const { preview } = await prepareScriptPreview({ duration: 4, fps: 24, seed: 0 }, [{ frame: 0, source }, { frame: 2, source }], {}, { openBoundedEngine: engine.start });
  return preview!;
}

/** Runs batches as the panel does, retaining each one. */
async function played(source: string) {
  const target = await preview(source);
  const initial = target.checkpoint();
  let history = emptyHistory();
  history = appendRun(history, await target.runWithPresentation(3));
  history = appendRun(history, await target.runWithPresentation(2, { events: [{ tick: 3, data: { key: 'a' } }], seeks: [{ tick: 4, frame: 2, playing: false }] }));
  return { target, initial, history };
}

describe('replaying the retained history', () => {
  it('re-executes ticks, seeks and inputs and ends where the preview is', async () => {
    const { target, initial, history } = await played('state.n = (typeof state.n === "number" ? state.n : 0) + runtime.random();');
    const before = target.checkpoint();
    expect(await verifyReplay(target, initial, history, { artworkMode: true, batch: 2 })).toEqual(before);
    expect(history.trajectory.map((record) => record.tick)).toEqual([0, 1, 2, 3, 4, 5]);
  });

  it('reports a body with a value that does not repeat and keeps the previous preview', async () => {
    const { target, initial, history } = await played('state.t = Date.now();');
    const before = target.checkpoint();
    await new Promise((resolve) => setTimeout(resolve, 5));
    await expect(verifyReplay(target, initial, history)).rejects.toThrow('Replay differed from retained state or trajectory. Previous preview retained.');
    expect(target.checkpoint()).toEqual(before);
  });

  it('refuses a history of more than 10,000 ticks', async () => {
    const target = await preview('state.n = 1;');
    const history: PreviewHistory = { ...emptyHistory(), trajectory: Array(10_002).fill({ frame: 0, tick: 0, playing: true, entryPending: true }) };
    await expect(verifyReplay(target, target.checkpoint(), history)).rejects.toThrow('Replay supports at most 10000 ticks. Reset to start a shorter history.');
  });
});

describe('retained history limits', () => {
  const full = (key: keyof PreviewHistory, count: number, entry: unknown): PreviewHistory => ({ ...emptyHistory(), [key]: Array(count).fill(entry) });
  it.each([
    ['a trajectory past 10,001 records in artwork mode', full('trajectory', 10_001, {}), 1, 0, 0, [], true, 'Artwork preview supports at most 10000 ticks. Reset to continue.'],
    ['a 10,001st seek', full('seeks', 10_000, {}), 1, 1, 0, [], false, 'Preview supports at most 10000 seek inputs. Reset to continue.'],
    ['a 10,001st playback command', full('playback', 10_000, {}), 1, 0, 1, [], false, 'Preview supports at most 10000 playback inputs. Reset to continue.'],
    ['a 10,001st input', full('events', 10_000, { data: {} }), 1, 0, 0, [{ data: {} }], false, 'Retained input history exceeds 10000 events or 256 KiB. Reset to continue.'],
    ['input past 256 KiB', full('events', 4, { data: { a: 'x'.repeat(65_530) } }), 1, 0, 0, [{ data: {} }], false, 'Retained input history exceeds 10000 events or 256 KiB. Reset to continue.'],
  ] as const)('refuses %s', (_name, history, ticks, seeks, playback, events, artwork, message) => {
    expect(() => admitRun(history, ticks, seeks, playback, [...events], artwork)).toThrow(message);
  });

  it('lets a long history go on outside artwork mode', () => {
    expect(() => admitRun(full('trajectory', 10_001, {}), 10, 0, 0, [], false)).not.toThrow();
  });

  // Each run stays within 64 MiB of a stage list; two together do not.
  const half = 'x'.repeat(40 * 1024 * 1024);
  it.each([
    ['placementTransforms', [[half, 0, 0, 0]], 'Replay transforms exceed the 64 MiB artwork limit.'],
    ['spawnedGraphics', [[half, 'ball', 0, 0, 0]], 'Replay spawned artwork exceeds the 64 MiB artwork limit.'],
    ['textValues', { note: half }, 'Replay text exceeds the 64 MiB artwork limit.'],
  ])('refuses %s that exceed 64 MiB over the whole retained trajectory', (key, value, message) => {
    const run = (tick: number) =>
      ({ presentation: [{ frame: 0, tick: tick - 1, playing: true, entryPending: false }, { frame: 0, tick, playing: true, entryPending: false, [key]: value }], seeks: [], playback: [], events: [] }) as never;
    const once = appendRun(emptyHistory(), run(1));
    expect(once.trajectory).toHaveLength(2);
    expect(() => appendRun(once, run(2))).toThrow(message);
  });
});
