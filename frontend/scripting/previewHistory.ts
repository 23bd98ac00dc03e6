// What a script preview retains of the ticks it ran (the presentation
// trajectory, the seeks, playback commands and input events it applied, the
// sound cues and text changes), the limits on it, and the verification that
// re-executes it from the initial checkpoint and compares the outcome.
import { utf8Length } from './frameRecords';
import type { PresentationRecord, SessionEvent } from './scriptSession';
import type { PreviewCheckpoint, PreviewRunResult, ScriptPreview } from './scriptPreview';

const HISTORY_LIMIT = 10_000;
const INPUT_BYTES_LIMIT = 262_144;
const REPLAY_DEADLINE = 10_000;

export interface PreviewHistory {
  trajectory: PresentationRecord[];
  seeks: { tick: number; frame: number; playing: boolean }[];
  playback: { tick: number; playing: boolean }[];
  events: SessionEvent[];
  soundCues: { tick: number; value: unknown }[];
  textChanges: { tick: number; textValues: Record<string, string> | null }[];
  /** The pointers delivered to direct buttons, each beside the input event of its tick. */
  hostButtons: HostButton[];
}

export interface HostButton {
  tick: number;
  pointer: unknown;
}

export const emptyHistory = (start: PresentationRecord = { frame: 0, tick: 0, playing: true, entryPending: true }): PreviewHistory => ({
  trajectory: [start],
  seeks: [],
  playback: [],
  events: [],
  soundCues: [],
  textChanges: [],
  hostButtons: [],
});

export const copyHistory = (history: PreviewHistory): PreviewHistory => JSON.parse(JSON.stringify(history)) as PreviewHistory;

/** The ticks the history holds: those of its trajectory after the start record. */
export const historyTicks = (history: PreviewHistory): number => history.trajectory.length - 1;

/** Refuses a run whose inputs would take the retained history over its limits. */
export function admitRun(
  history: PreviewHistory,
  ticks: number,
  seeks: number,
  playback: number,
  events: { data: unknown }[],
  artworkMode: boolean,
  hostButtons: readonly HostButton[] = [],
): void {
  if (artworkMode && history.trajectory.length + ticks > HISTORY_LIMIT + 1) throw new Error('Artwork preview supports at most 10000 ticks. Reset to continue.');
  if (history.seeks.length + seeks > HISTORY_LIMIT) throw new Error('Preview supports at most 10000 seek inputs. Reset to continue.');
  if (history.playback.length + playback > HISTORY_LIMIT) throw new Error('Preview supports at most 10000 playback inputs. Reset to continue.');
  const bytes =
    [...history.events, ...events].reduce((sum, event) => sum + utf8Length(JSON.stringify(event.data)), 0) +
    [...history.hostButtons, ...hostButtons].reduce((sum, entry) => sum + utf8Length(JSON.stringify(entry.pointer)), 0);
  if (history.events.length + events.length > HISTORY_LIMIT || bytes > INPUT_BYTES_LIMIT) throw new Error('Retained input history exceeds 10000 events or 256 KiB. Reset to continue.');
}

const textChangesOf = (records: readonly PresentationRecord[]) =>
  records.flatMap((record) => (record.textValues === undefined ? [] : [{ tick: record.tick, textValues: record.textValues }]));

/** The stage lists the artwork compiler reads from every retained record, each within 64 MiB of JSON over the whole history. */
const ARTWORK_BUDGETS: [keyof PresentationRecord, string][] = [
  ['placementTransforms', 'Replay transforms exceed the 64 MiB artwork limit.'],
  ['spawnedGraphics', 'Replay spawned artwork exceeds the 64 MiB artwork limit.'],
  ['textValues', 'Replay text exceeds the 64 MiB artwork limit.'],
];
const ARTWORK_BYTES = 67_108_864;
/** The JSON length of each record's stage lists, so that an append measures only the new records. */
const recordBytes = new WeakMap<PresentationRecord, number[]>();

function stageBytes(record: PresentationRecord): number[] {
  let bytes = recordBytes.get(record);
  if (!bytes) {
    bytes = ARTWORK_BUDGETS.map(([key]) => (record[key] === undefined ? 0 : utf8Length(JSON.stringify(record[key]))));
    recordBytes.set(record, bytes);
  }
  return bytes;
}

/** Refuses a trajectory whose stage lists together exceed what the artwork compiler takes. */
function checkArtworkBudgets(trajectory: readonly PresentationRecord[]): void {
  const totals = ARTWORK_BUDGETS.map(() => 0);
  for (const record of trajectory) stageBytes(record).forEach((bytes, index) => (totals[index] += bytes));
  totals.forEach((total, index) => {
    if (total > ARTWORK_BYTES) throw new Error(ARTWORK_BUDGETS[index][1]);
  });
}

/** The history with a completed run appended. */
export function appendRun(history: PreviewHistory, result: PreviewRunResult, hostButtons: readonly HostButton[] = []): PreviewHistory {
  if (history.soundCues.length + (result.soundCues?.length ?? 0) > HISTORY_LIMIT) throw new Error('Retained script sound cue budget exceeded. Reset to continue.');
  const ran = result.presentation.slice(1);
  checkArtworkBudgets([...history.trajectory, ...ran]);
  return {
    trajectory: [...history.trajectory, ...ran],
    seeks: [...history.seeks, ...result.seeks],
    playback: [...history.playback, ...result.playback],
    events: [...history.events, ...result.events],
    soundCues: [...history.soundCues, ...(result.soundCues ?? [])],
    textChanges: [...history.textChanges, ...textChangesOf(ran)],
    hostButtons: [...history.hostButtons, ...hostButtons.filter((entry) => result.events.some((event) => event.tick === entry.tick))],
  };
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export interface ReplayOptions {
  signal?: AbortSignal;
  /** Ticks per batch: 1,000, or 256 with scripted sound, or 1 for exports. */
  batch?: number;
  artworkMode?: boolean;
}

/**
 * Re-executes the retained history from the initial checkpoint and compares
 * the outcome with what was retained. On any failure the preview returns to
 * the checkpoint it had before, and the failure is rethrown.
 */
export async function verifyReplay(preview: ScriptPreview, initial: PreviewCheckpoint, history: PreviewHistory, options: ReplayOptions = {}): Promise<PreviewCheckpoint> {
  const ticks = historyTicks(history);
  if (ticks > HISTORY_LIMIT) throw new Error('Replay supports at most 10000 ticks. Reset to start a shorter history.');
  const previous = preview.checkpoint();
  const deadline = Date.now() + REPLAY_DEADLINE;
  const batch = options.batch ?? 1_000;
  try {
    preview.restore(initial);
    let replayed = emptyHistory(history.trajectory[0]);
    let checkpoint = preview.checkpoint();
    for (let start = checkpoint.session.timeline.tick; replayed.trajectory.length - 1 < ticks; start = checkpoint.session.timeline.tick) {
      const count = Math.min(batch, ticks - (replayed.trajectory.length - 1));
      const within = <T extends { tick: number }>(list: T[]) => {
        const chosen = list.filter((entry) => entry.tick >= start && entry.tick < start + count);
        return chosen.length > 0 ? chosen : undefined;
      };
      const left = deadline - Date.now();
      if (left < 1) throw new Error('Script history replay timed out.');
      const result = await preview
        .runWithPresentation(count, {
          seeks: within(history.seeks),
          playback: within(history.playback),
          events: within(history.events),
          hostButtons: within(history.hostButtons),
          signal: options.signal,
          timeoutMs: Math.min(left, 60_000),
        })
        .catch((error: unknown) => {
          throw error instanceof Error && error.message === 'Script preview batch timed out.' ? new Error('Script history replay timed out.') : error;
        });
      replayed = appendRun(replayed, result, within(history.hostButtons));
      checkpoint = result.checkpoint;
    }
    const expected = preview.checkpoint();
    if (!same(expected, previous) || (options.artworkMode && !same(replayed.trajectory, history.trajectory)))
      throw new Error('Replay differed from retained state or trajectory. Previous preview retained.');
    if (!same(replayed.soundCues, history.soundCues)) throw new Error('Replay differed from retained sound cues. Previous preview retained.');
    if (!same(replayed.textChanges, history.textChanges)) throw new Error('Replay differed from retained text. Previous preview retained.');
    return expected;
  } catch (error) {
    preview.restore(previous);
    throw error;
  }
}
