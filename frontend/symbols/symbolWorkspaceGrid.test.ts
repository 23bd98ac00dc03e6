import { describe, expect, it } from 'vitest';
import type { Layer } from '../document/records';
import { blockDropTarget, frameMenu, gridKeyCommand, shownFrames, type GridKeyCommand } from './symbolWorkspaceGrid';
import type { FrameSelection } from './symbolWorkspaceModel';

const layer = (id: string, frames: number[], change: Partial<Layer> = {}): Layer => ({
  id,
  name: id,
  visible: true,
  locked: false,
  keys: frames.map((frame) => ({ frame, shapes: [] })),
  ...change,
});

/** Bottom first: the base layer keyed at 0, 4 and 8, "top" above it. */
const layers = [layer('@base', [0, 4, 8]), layer('top', [0])];

describe('the symbol workspace grid', () => {
  it.each([
    [10, 0, 15],
    [200, 0, 120],
    [200, 150, 151],
    [3, 130, 131],
    [10_000, 9_999, 10_000],
  ])('shows, for %i frames at frame %i, %i frames', (duration, frame, shown) => {
    expect(shownFrames(duration, frame)).toBe(shown);
  });

  const key = (name: string, modifiers: { shift?: boolean; command?: boolean; action?: string } = {}) => ({ key: name, shift: modifiers.shift ?? false, command: modifiers.command ?? false, action: modifiers.action ?? null });
  const at = (frame: number, layerId = '@base') => ({ frame, layerId, layers, duration: 10 });
  it.each<[string, ReturnType<typeof key>, ReturnType<typeof at>, GridKeyCommand | undefined]>([
    ['the play shortcut plays', key(' ', { action: 'play' }), at(2), { kind: 'play' }],
    ['the remove-frames shortcut deletes frames', key('F5', { shift: true, action: 'removeFrames' }), at(2), { kind: 'edit', edit: 'delete' }],
    ['an action the grid does not run leaves the key to the grid', key('ArrowRight', { action: 'save' }), at(2), { kind: 'move', frame: 3, layerId: '@base', extend: false }],
    ['Ctrl with Right jumps to the next key', key('ArrowRight', { command: true }), at(4), { kind: 'move', frame: 8, layerId: '@base', extend: false }],
    ['Ctrl with Left jumps to the previous key, Shift extending', key('ArrowLeft', { command: true, shift: true }), at(7), { kind: 'move', frame: 4, layerId: '@base', extend: true }],
    ['Right reaches past the duration', key('ArrowRight'), at(10), { kind: 'move', frame: 11, layerId: '@base', extend: false }],
    ['Right stops at the frame limit', key('ArrowRight'), at(9_999), { kind: 'move', frame: 9_999, layerId: '@base', extend: false }],
    ['Up goes to the layer above', key('ArrowUp'), at(2), { kind: 'move', frame: 2, layerId: 'top', extend: false }],
    ['Up on the top layer does nothing', key('ArrowUp'), at(2, 'top'), undefined],
    ['End goes to the last frame', key('End'), at(2), { kind: 'move', frame: 9, layerId: '@base', extend: false }],
    ['Command with a capital X cuts', key('X', { command: true }), at(2), { kind: 'edit', edit: 'cut' }],
    ['Command with C copies', key('c', { command: true }), at(2), { kind: 'copy' }],
    ['Backspace clears', key('Backspace'), at(2), { kind: 'edit', edit: 'clear' }],
    ['Shift with F10 opens the menu', key('F10', { shift: true }), at(2), { kind: 'menu' }],
    ['Escape steps back', key('Escape'), at(2), { kind: 'escape' }],
    ['a letter without a modifier is not the grid’s', key('c'), at(2), undefined],
  ])('%s', (_name, event, focus, expected) => {
    expect(gridKeyCommand(event, focus)).toEqual(expected);
  });

  const selection: FrameSelection = { tracks: ['@base'], start: 2, end: 2 };
  const offered = (items: ReturnType<typeof frameMenu>) => items.filter((item) => !item.disabled).map((item) => item.label);
  it('offers every frame command inside the duration, and Paste only with a copied block', () => {
    expect(offered(frameMenu({ layer: layers[0], layers, selection, frame: 2, duration: 10, clipboard: false }))).toEqual([
      'Insert frame',
      'Insert keyframe',
      'Convert to keyframe',
      'Insert blank keyframe',
      'Remove keyframes',
      'Copy frames',
      'Cut frames',
      'Clear frames',
      'Delete frames',
      'Script…',
    ]);
  });

  it('offers past the duration only what needs no frames there', () => {
    expect(offered(frameMenu({ layer: layers[0], layers, selection, frame: 12, duration: 10, clipboard: true }))).toEqual([
      'Insert frame',
      'Insert keyframe',
      'Insert blank keyframe',
      'Remove keyframes',
      'Paste frames',
    ]);
  });

  it('offers a covering tween’s removal, and nothing that changes a locked layer', () => {
    const tweened = layer('@base', [0, 4], { locked: true, motionSpans: [{ start: 0, end: 4 } as never] });
    const items = frameMenu({ layer: tweened, layers: [tweened], selection, frame: 2, duration: 10, clipboard: true });
    expect(items.map((item) => item.label)).toContain('Remove motion tween');
    expect(offered(items)).toEqual(['Copy frames', 'Cut frames', 'Paste frames', 'Clear frames', 'Delete frames', 'Script…']);
  });

  const drag = (to: { frame: number; layerId: string }) => ({ before: { tracks: ['@base', 'mid'], start: 3, end: 5 }, from: { frame: 4, layerId: 'mid' }, to });
  it.each([
    ['three frames later and one row up', drag({ frame: 7, layerId: 'top' }), { frame: 6, layerId: 'top' }],
    ['one row down', drag({ frame: 4, layerId: '@base' }), { frame: 3, layerId: '@base' }],
    ['one frame earlier', drag({ frame: 3, layerId: 'mid' }), { frame: 2, layerId: 'mid' }],
    ['where it began', drag({ frame: 4, layerId: 'mid' }), null],
  ])('drops a block dragged %s', (_name, dragged, target) => {
    expect(blockDropTarget(['@base', 'mid', 'top'], dragged)).toEqual(target);
  });

  it('drops a block whose top track would pass the top row on no layer', () => {
    const dragged = { before: { tracks: ['mid', 'top'], start: 0, end: 1 }, from: { frame: 0, layerId: 'mid' }, to: { frame: 0, layerId: 'top' } };
    expect(blockDropTarget(['@base', 'mid', 'top'], dragged)).toEqual({ frame: 0, layerId: '' });
  });
});
