// The body of the "Remove live tween" dialog: one box per live span of the
// snapshot, ticked in the order the user ticks them, and the button that
// hands the ticked rows to the command.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Project } from '../document/records';
import { errorText } from '../document/editPipeline';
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
  const [ticked, setTicked] = useState<string[]>(() => {
    const first = initialRemovalRow(rows, at, track);
    return first ? [rowKey(first)] : [];
  });
  const [status, setStatus] = useState('Choose the live tween records to remove.');
  const [busy, setBusy] = useState(false);
  const counter = useRef(0);
  const closed = useRef(false);
  const tickedNow = useRef(ticked);
  tickedNow.current = ticked;
  useEffect(
    () => () => {
      closed.current = true;
      counter.current += 1;
    },
    [],
  );

  const toggle = (row: RemovalRow, on: boolean) => {
    counter.current += 1;
    const key = rowKey(row);
    setTicked((list) => (on ? [...list.filter((entry) => entry !== key), key] : list.filter((entry) => entry !== key)));
    setStatus('Ready to remove. Authored artwork stays unchanged.');
  };

  const remove = () => {
    if (busy) return;
    const count = counter.current;
    const chosen = JSON.stringify(ticked);
    const requests = ticked.map((key) => {
      const [layerId, spanId] = JSON.parse(key) as [string, string];
      return { layerId, spanId };
    });
    const recheck = () => {
      if (closed.current || counter.current !== count || JSON.stringify(tickedNow.current) !== chosen) {
        throw new Error('Live tween removal choices changed. Try again.');
      }
    };
    setBusy(true);
    try {
      recheck();
      apply(requests, recheck);
    } catch (error) {
      if (!closed.current) setStatus(errorText(error));
    } finally {
      if (!closed.current) setBusy(false);
    }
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
        {status}
      </p>
    </div>
  );
}
