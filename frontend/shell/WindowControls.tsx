// Minimise, maximise or restore, and close for the frameless main window.
import { useEffect, useRef, useState } from 'preact/hooks';
import { invokeWindowCommand, isWindowMaximized } from '../host/hostBridge';
import type { WindowCommand } from '../host/hostCommands';

export interface WindowControlsProps {
  /** Receives every failed window command. */
  onError: (error: unknown) => void;
  /** Runs instead of closing at once, so unsaved work can be asked about first. */
  onClose?: () => void;
}

export function WindowControls({ onError, onClose }: WindowControlsProps) {
  const [maximized, setMaximized] = useState(false);
  const latestRequest = useRef(0);
  const mounted = useRef(false);
  const reportError = useRef(onError);
  reportError.current = onError;

  // Read the maximised state; only the newest answer counts, and none after unmount.
  const readMaximized = useRef(() => {
    const request = ++latestRequest.current;
    isWindowMaximized().then(
      (value) => {
        if (mounted.current && request === latestRequest.current) setMaximized(value);
      },
      (error) => {
        if (mounted.current) reportError.current(error);
      },
    );
  }).current;

  useEffect(() => {
    mounted.current = true;
    readMaximized();
    window.addEventListener('resize', readMaximized);
    return () => {
      mounted.current = false;
      window.removeEventListener('resize', readMaximized);
    };
  }, []);

  const run = (command: WindowCommand, then?: () => void) => {
    invokeWindowCommand(command).then(then, (error) => {
      if (mounted.current) reportError.current(error);
    });
  };

  const maximizeLabel = maximized ? 'Restore window' : 'Maximize window';
  return (
    <div class="window-controls" role="group" aria-label="Window controls">
      <button type="button" class="minimize-window" aria-label="Minimize window" title="Minimize window" onClick={() => run('minimize')}>
        <svg viewBox="0 0 10 10" aria-hidden="true"><path d="M0 5.5h10" /></svg>
      </button>
      <button
        type="button"
        class="maximize-window"
        aria-label={maximizeLabel}
        title={maximizeLabel}
        onClick={() => run('toggle_maximize', readMaximized)}
      >
        {maximized ? (
          <svg viewBox="0 0 10 10" aria-hidden="true"><path d="M0.5 2.5h7v7h-7z M2.5 2.5v-2h7v7h-2" /></svg>
        ) : (
          <svg viewBox="0 0 10 10" aria-hidden="true"><path d="M0.5 0.5h9v9h-9z" /></svg>
        )}
      </button>
      <button type="button" class="close-window" aria-label="Close window" title="Close window" onClick={() => (onClose ? onClose() : run('close'))}>
        <svg viewBox="0 0 10 10" aria-hidden="true"><path d="M0.5 0.5l9 9M9.5 0.5l-9 9" /></svg>
      </button>
    </div>
  );
}
