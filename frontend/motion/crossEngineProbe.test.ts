import { describe, expect, it } from 'vitest';
import { runMotionProbe } from './crossEngineProbe';

describe('cross-engine probe', () => {
  it('answers the same bits on every run', () => {
    const first = runMotionProbe();
    expect(first.length).toBeGreaterThan(30);
    expect(runMotionProbe()).toEqual(first);
  });
});
