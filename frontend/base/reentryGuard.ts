// A guard for work that must not start again while it runs: a caller, a
// reader or a validator calling back into the same capture or source.

/** Runs each call under one flag; a call made while another runs throws its `refusal`, by default `message`. */
export function reentryGuard(message: string): <T>(run: () => T, refusal?: string) => T {
  let entered = false;
  return (run, refusal = message) => {
    if (entered) throw new Error(refusal);
    entered = true;
    try {
      return run();
    } finally {
      entered = false;
    }
  };
}
