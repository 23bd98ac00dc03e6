// A guard for work that must not start again while it runs: a caller, a
// reader or a validator calling back into the same capture or source.

/** Runs each call under one flag; a call made while another runs throws `message`. */
export function reentryGuard(message: string): <T>(run: () => T) => T {
  let entered = false;
  return (run) => {
    if (entered) throw new Error(message);
    entered = true;
    try {
      return run();
    } finally {
      entered = false;
    }
  };
}
