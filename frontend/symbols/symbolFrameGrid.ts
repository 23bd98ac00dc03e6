// The symbol timeline's frame grid as data: one page of at most 64 frames,
// rows top layer first, each cell's glyph, accessible name, selection and
// script badge, and the keyboard routing of a focused cell.
import type { Layer, SymbolDefinition } from '../document/records';
import { symbolDuration, symbolLayers } from '../document/symbols';

export const GRID_PAGE = 64;

export type CellKind = 'key' | 'blank key' | 'hold' | 'blank hold';

const GLYPHS: Record<CellKind, string> = { key: '●', 'blank key': '○', hold: '—', 'blank hold': '·' };

export interface GridCell {
  frame: number;
  kind: CellKind;
  glyph: string;
  label: string;
  selected: boolean;
  current: boolean;
  script: boolean;
}

export interface GridRow {
  layerId: string;
  header: string;
  hidden: boolean;
  cells: GridCell[];
}

export interface GridState {
  frame: number;
  layer: string;
  /** 1-based From and Through. */
  from: number;
  through: number;
  tracks: readonly string[];
}

/** The first frame of the page holding a frame. */
export const pageStart = (frame: number) => Math.floor(frame / GRID_PAGE) * GRID_PAGE;

export function cellKind(layer: Layer, frame: number): CellKind {
  let held = layer.keys[0];
  for (const key of layer.keys) if (key.frame <= frame) held = key;
  const art = (held?.shapes.length ?? 0) > 0;
  if (held?.frame === frame) return art ? 'key' : 'blank key';
  return art ? 'hold' : 'blank hold';
}

/** The page header: "Frames " first–last " of " duration (1-based). */
export function pageHeader(frame: number, duration: number): string {
  const first = pageStart(frame);
  return `Frames ${first + 1}–${Math.min(first + GRID_PAGE, duration)} of ${duration}`;
}

/** The rows of the page holding the current frame. */
export function symbolGridRows(definition: SymbolDefinition, state: GridState): GridRow[] {
  const duration = symbolDuration(definition);
  const first = pageStart(state.frame);
  const last = Math.min(first + GRID_PAGE, duration) - 1;
  const scripts = new Set((definition.timeline?.frameScripts ?? []).map((script) => script.frame));
  const layers = symbolLayers(definition).reverse();
  const checked = new Set(state.tracks);
  return layers.map((layer, row) => {
    const inRange = layer.id === state.layer || checked.has(layer.id);
    const cells: GridCell[] = [];
    for (let frame = first; frame <= last; frame += 1) {
      const kind = cellKind(layer, frame);
      cells.push({
        frame,
        kind,
        glyph: GLYPHS[kind],
        label: `${layer.name}, frame ${frame + 1}, ${kind}`,
        selected: inRange && frame >= state.from - 1 && frame <= state.through - 1,
        current: layer.id === state.layer && frame === state.frame,
        script: row === 0 && scripts.has(frame),
      });
    }
    return { layerId: layer.id, header: `${layer.name}${layer.locked ? ' (locked)' : ''}${layer.visible ? '' : ' (hidden)'}`, hidden: !layer.visible, cells };
  });
}

export type GridCommand = 'undo' | 'redo' | 'copy' | 'cut' | 'paste' | 'duplicate' | 'clear' | 'remove' | 'left' | 'right' | 'first' | 'last' | 'up' | 'down';

export interface GridKey {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
  altKey?: boolean;
  repeat?: boolean;
}

/** The command of a key pressed on a cell; undefined while dragging, with Alt, or for any other key. */
export function gridCommand(event: GridKey, dragging = false): GridCommand | undefined {
  if (dragging || event.altKey) return undefined;
  const command = event.ctrlKey || event.metaKey;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (command) {
    if (key === 'z') return event.shiftKey ? 'redo' : 'undo';
    if (event.shiftKey) return undefined;
    return ({ y: 'redo', c: 'copy', x: 'cut', v: 'paste', d: 'duplicate' } as const)[key as 'y'];
  }
  if (key === 'Delete') return event.repeat && event.shiftKey ? undefined : event.shiftKey ? 'remove' : 'clear';
  return ({ ArrowLeft: 'left', ArrowRight: 'right', Home: 'first', End: 'last', ArrowUp: 'up', ArrowDown: 'down' } as const)[key as 'Home'];
}

/** What an Alt-drag of the range moves: the active layer's range, or every checked track when it starts on one. */
export function gridMoveTracks(state: GridState, layer: string, frame: number): string[] | undefined {
  const inRange = frame >= state.from - 1 && frame <= state.through - 1;
  if (!inRange || (layer !== state.layer && !state.tracks.includes(layer))) return undefined;
  return state.tracks.includes(layer) ? [...state.tracks] : [state.layer];
}

/**
 * Where a range moved by an Alt-drag lands: the grabbed frame goes to the
 * released frame, each track to the row the same offset away (rows top
 * first). Undefined when nothing moves or a row runs past the top or bottom.
 */
export function gridMoveTarget(
  rows: readonly string[],
  state: Pick<GridState, 'from'>,
  tracks: readonly string[],
  grabbed: { row: number; frame: number },
  released: { row: number; frame: number },
): { destination: number; destinations: string[] } | undefined {
  const frameOffset = released.frame - grabbed.frame;
  const rowOffset = released.row - grabbed.row;
  if (frameOffset === 0 && rowOffset === 0) return undefined;
  const destinations: string[] = [];
  for (const track of tracks) {
    const index = rows.indexOf(track);
    const target = index < 0 ? undefined : rows[index + rowOffset];
    if (target === undefined) return undefined;
    destinations.push(target);
  }
  const destination = state.from + frameOffset;
  return destination < 1 ? undefined : { destination, destinations };
}
