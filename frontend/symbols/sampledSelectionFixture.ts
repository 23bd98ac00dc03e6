// A small symbol for the sampled symbol stage's selection sets: "a" on the
// base layer and "t" on the layer "top" (drawing mode left out) move 80 units
// right over frames 0–8 as remembered motion, and the selection source that
// reads it at frame 4.
import { rectangle } from '../document/fixtures/fixtures';
import type { SymbolDefinition } from '../document/records';
import { editSymbolRememberedMotion } from '../motion/symbolRememberedMotion';
import type { SymbolSelectionSource } from './sampledSymbolSelection';

/** "a" on the base layer and "t" on the layer "top" move 80 units right over frames 0–8, remembered. */
export function twoTracks(): SymbolDefinition {
  const top = (dx: number) => ({ frame: dx / 10, shapes: [rectangle('t', { x: dx, y: 30 })] });
  const source: SymbolDefinition = {
    id: 'pair',
    name: 'Pair',
    width: 100,
    height: 50,
    shapes: [rectangle('a')],
    timeline: { duration: 10, keys: [{ frame: 8, shapes: [rectangle('a', { x: 80 })] }], layers: [{ id: 'top', name: 'Top', visible: true, locked: false, keys: [top(0), top(80)] }] },
  };
  return editSymbolRememberedMotion(source, ['@base', 'top'], 0, 8, 'create', { options: { affine: true } });
}

/** The selection source of `definition` (by default the two tracks) at frame 4. */
export const sourceOf = (definition = twoTracks()): SymbolSelectionSource => ({ definition, symbols: [definition], assets: [], revision: 0, frame: 4 });
