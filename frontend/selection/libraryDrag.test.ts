import { describe, expect, it } from 'vitest';
import { beginLibraryDrag, endLibraryDrag, libraryDragFor } from './libraryDrag';

describe('library drags', () => {
  it.each([
    ['the same token, document and revision', (token: string) => [token, 'doc', 4], true],
    ['another token', () => ['forged', 'doc', 4], false],
    ['another document', (token: string) => [token, 'other', 4], false],
    ['a later revision', (token: string) => [token, 'doc', 5], false],
  ] as const)('a drop with %s is accepted: %s', (_name, drop, accepted) => {
    const token = beginLibraryDrag(['symbol:a', 'bitmap:b'], 'doc', 4);
    const [dropToken, document, revision] = drop(token) as [string, string, number];
    expect(libraryDragFor(dropToken, document, revision)?.keys ?? null).toEqual(accepted ? ['symbol:a', 'bitmap:b'] : null);
  });

  it('forgets a drag once it ended', () => {
    const token = beginLibraryDrag(['symbol:a'], 'doc', 1);
    endLibraryDrag();
    expect(libraryDragFor(token, 'doc', 1)).toBeNull();
  });
});
