import { describe, expect, it } from 'vitest';
import { pointDragHint } from './SampledPointControls';

describe('point drag hints', () => {
  it.each([
    ['node', false, true, false, null],
    ['node', true, true, false, 'Pick an anchor, then drag the selected original anchor. Shift constrains the document axis. Release authors one undo step. Escape restores prior drafts.'],
    ['compound-anchor', true, false, false, 'Pick an anchor, then drag the selected original anchor. Shift constrains the document axis. Release keeps a preview; commit explicitly. Escape restores prior drafts.'],
    ['tangent', true, true, false, 'Pick and drag original tangent handles. Valid release freshly authors one undo step. Escape restores prior drafts.'],
    ['tangent', true, false, true, 'Pick and drag paired tangent drafts. Paired release keeps a preview; commit explicitly. Escape restores prior drafts.'],
    ['compound', true, true, true, 'Pick and drag paired tangent drafts. Valid paired release freshly authors one undo step. Escape restores prior drafts.'],
    ['compound', true, false, false, 'Pick and drag original tangent handles. Release keeps a preview; commit explicitly. Escape restores prior drafts.'],
  ] as const)('%s with drag %s, author %s, coupled %s', (twin, drag, author, coupled, hint) => {
    expect(pointDragHint(twin, drag, author, coupled)).toBe(hint);
  });
});
