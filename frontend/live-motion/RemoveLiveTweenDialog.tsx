// The body of the "Remove live tween" dialog: one box per live span of the
// snapshot, ticked in the order the user ticks them, and the button that
// hands the ticked rows to the command.
import { useState } from 'preact/hooks';
import type { Project } from '../document/records';
import { useDialogChoices } from './dialogChoices';
import { initialRemovalRow, removalRows, type RemovalRecheck, type RemovalRequest, type RemovalRow } from './liveTweenRemoval';

export interface RemoveLiveTweenDialogProps {
  snapshot: Project;
  at: number;
  track: string;
  apply(requests: RemovalRequest[], recheck: RemovalRecheck): void;
}

const rowKey = (row: RemovalRow) => JSON.stringify([row.layerId, row.spanId]);
const frames = (row: RemovalRow) => `frames ${row.start + 1}–${row.end + 1}`;

export function RemoveLiveTweenDialog({ snapshot, at, track, apply }: RemoveLiveTweenDialogProps) {
  const [rows] = useState(() => removalRows(snapshot));
  const { choices, latest, change, status, busy, recheckFor, runBusy } = useDialogChoices(
    () => {
      const first = initialRemovalRow(rows, at, track);
      return { ticked: first ? [rowKey(first)] : [] };
    },
    'Choose the live tween records to remove.',
    'Ready to remove. Authored artwork stays unchanged.',
  );
  const { ticked } = choices;

  const toggle = (row: RemovalRow, on: boolean) => {
    const key = rowKey(row);
    const others = latest.current.ticked.filter((entry) => entry !== key);
    change({ ticked: on ? [...others, key] : others });
  };

  const remove = () => {
    if (busy) return;
    const requests = ticked.map((key) => {
      const [layerId, spanId] = JSON.parse(key) as [string, string];
      return { layerId, spanId };
    });
    const recheck = recheckFor((now) => JSON.stringify(now.ticked), 'Live tween removal choices changed. Try again.');
    runBusy(() => {
      recheck();
      apply(requests, recheck);
    });
  };

  return (
    <div class="live-command live-remove">
      <p>Remove selected tween recipes. Every authored key and its artwork stays unchanged. Interior frames return to their authored held poses; no keys are baked.</p>
      <fieldset class="live-rows">
        <legend>Existing live tweens</legend>
        {rows.map((row) => {
          const key = rowKey(row);
          return (
            <div class="live-row" key={key}>
              <label class="check">
                <input
                  type="checkbox"
                  class="live-remove-row"
                  aria-label={`Remove live tween ${row.name} ${frames(row)}`}
                  checked={ticked.includes(key)}
                  disabled={!row.enabled}
                  onChange={(event) => toggle(row, event.currentTarget.checked)}
                />
                {`${row.name}: ${frames(row)}`}
              </label>
              {!row.enabled && <p class="hint">Show and unlock this track before removing its tween.</p>}
            </div>
          );
        })}
      </fieldset>
      <p class="hint">Failing tween geometry can be removed without sampling it. Only the selected recipes are removed.</p>
      <button type="button" class="live-remove-apply" disabled={busy || ticked.length === 0} onClick={remove}>
        Remove live tween
      </button>
      <p class="live-status" role="status">
        {status.text}
      </p>
    </div>
  );
}
