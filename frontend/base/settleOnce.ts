// A promise that settles exactly once, on the first of its own answer or
// failure, a deadline and an abort, with its timer and abort listener
// removed as it settles.

export interface Settlement<T> {
  readonly settled: boolean;
  finish(answer: T): void;
  fail(error: unknown): void;
}

export interface SettleLimits {
  /** The `Date.now()` time by which the promise must have settled. */
  deadline: number;
  signal?: AbortSignal;
  /** The error the deadline rejects with. */
  timedOut: () => unknown;
  /** The error an abort rejects with. */
  aborted: () => unknown;
  /** Runs once as the promise settles, before its outcome. */
  cleanup?: () => void;
  /** Runs once when the promise fails, after `cleanup` and before it rejects. */
  onFailure?: (error: unknown) => void;
}

export function settleOnce<T>(limits: SettleLimits, begin: (settlement: Settlement<T>) => void): Promise<T> {
  const { signal } = limits;
  return new Promise<T>((resolve, reject) => {
    let settled = false;
    const settle = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
      limits.cleanup?.();
      outcome();
    };
    const settlement: Settlement<T> = {
      get settled() {
        return settled;
      },
      finish: (answer) => settle(() => resolve(answer)),
      fail: (error) =>
        settle(() => {
          limits.onFailure?.(error);
          reject(error);
        }),
    };
    const onAbort = () => settlement.fail(limits.aborted());
    const timer = setTimeout(() => settlement.fail(limits.timedOut()), Math.max(0, limits.deadline - Date.now()));
    signal?.addEventListener('abort', onAbort);
    begin(settlement);
  });
}
