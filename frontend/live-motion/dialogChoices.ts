// The choice state the live tween dialogs share: every change counts, so a
// pending request can tell whether any choice moved (or the dialog closed)
// between the press and the moment it applies.
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../document/editPipeline';

export interface DialogStatus {
  text: string;
  error: boolean;
}

export function useDialogChoices<T extends object>(initial: () => T, initialStatus: string, readyStatus: string) {
  const [choices, setChoices] = useState<T>(initial);
  const [status, setStatus] = useState<DialogStatus>({ text: initialStatus, error: false });
  const [busy, setBusy] = useState(false);
  const counter = useRef(0);
  const closed = useRef(false);
  const latest = useRef(choices);
  latest.current = choices;
  useEffect(
    () => () => {
      counter.current += 1;
      closed.current = true;
    },
    [],
  );
  const change = (next: Partial<T>) => {
    counter.current += 1;
    const merged = { ...latest.current, ...next };
    latest.current = merged;
    setChoices(merged);
    setStatus({ text: readyStatus, error: false });
  };
  /** A check that throws `message` once the dialog has closed or any choice differs from now (compared through `text`). */
  const recheckFor = (text: (choices: T) => string, message: string) => {
    const count = counter.current;
    const now = text(choices);
    return () => {
      if (closed.current || counter.current !== count || text(latest.current) !== now) throw new Error(message);
    };
  };
  /** Runs `work` while busy; its error becomes the status unless the dialog has closed. */
  const runBusy = (work: () => void) => {
    setBusy(true);
    try {
      work();
    } catch (error) {
      if (!closed.current) setStatus({ text: errorText(error), error: true });
    } finally {
      setBusy(false);
    }
  };
  return { choices, latest, change, status, setStatus, busy, recheckFor, runBusy };
}
