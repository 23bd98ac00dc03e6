import { describe, expect, it } from 'vitest';
import { scriptPanelSession } from './scriptPanelRoute';

const session = '0f8e2c1a-5b7d-4c3e-9a10-7d2e4f6b8c9a';

describe('scriptPanelSession', () => {
  it.each([
    ['a lower-case session', `#script-panel=${session}`, session],
    ['36 hyphens', `#script-panel=${'-'.repeat(36)}`, '-'.repeat(36)],
    ['35 characters', `#script-panel=${session.slice(1)}`, null],
    ['37 characters', `#script-panel=${session}0`, null],
    ['upper-case hexadecimal', `#script-panel=${session.toUpperCase()}`, null],
    ['a letter outside hexadecimal', `#script-panel=${session.replace('f', 'g')}`, null],
    ['text after the session', `#script-panel=${session}&x`, null],
    ['text before the route', `#x#script-panel=${session}`, null],
    ['no fragment', '', null],
    ['another fragment', '#editor', null],
  ])('%s', (_name, fragment, expected) => {
    expect(scriptPanelSession(fragment)).toBe(expected);
  });
});
