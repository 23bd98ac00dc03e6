// The shape of a pointer tool of the symbol artwork editor: press, move and
// release in definition coordinates, Escape and keys, the shapes it shows in
// place of the artwork's while it works, and its marks over the canvas.
// Each finished change goes through the artwork model as one local step.
import type { Matrix, Point, Shape } from '../document/records';
import type { Context2D } from '../stage/scratchCanvas';
import type { PointerSampleEvent } from '../tools/pointerInput';

export interface SymbolPointer {
  /** Definition coordinates. */
  point: Point;
  /** Canvas pixels. */
  screen: Point;
  shift: boolean;
  alt: boolean;
  /** Ctrl or Command. */
  command: boolean;
  /** A pen's press (a pen pointer, or a mouse event the desktop pen hook matched with a pen sample). */
  pen?: boolean;
  /** The pointer event, whose pressure, tilt and twist a stroke sample reads. */
  input?: PointerSampleEvent;
  /** A move's coalesced pointer positions since the last move, oldest first; absent, the pointer alone. */
  coalesced?: readonly SymbolPointer[];
}

export interface SymbolToolView {
  /** Definition coordinates to canvas pixels. */
  matrix: Matrix;
}

export type SymbolToolKey = Pick<KeyboardEvent, 'key' | 'shiftKey' | 'ctrlKey' | 'metaKey' | 'altKey'>;

export interface SymbolCanvasTool {
  /** A press; answers whether a drag follows until the release. */
  press(pointer: SymbolPointer, view: SymbolToolView): boolean;
  move(pointer: SymbolPointer, view: SymbolToolView): void;
  release(pointer: SymbolPointer, view: SymbolToolView): void;
  /** The pointer moved with no press; answers whether the canvas should repaint. */
  hover?(pointer: SymbolPointer, view: SymbolToolView): boolean;
  /** The canvas's CSS cursor while this tool is chosen; absent for the default. */
  cursor?(): string | undefined;
  /** Escape: ends this tool's pending work; answers whether there was any. */
  cancel(): boolean;
  /** Answers whether the tool used the key. */
  key(event: SymbolToolKey): boolean;
  /** The list to draw: the artwork's shapes with this tool's work in progress in their place or on top. */
  shown(artwork: readonly Shape[]): readonly Shape[];
  /** Marks over the canvas; the context comes with the identity transform (canvas pixels). */
  paint(context: Context2D, view: SymbolToolView): void;
  /** Another tool was chosen. */
  leave(): void;
}

/** Canvas pixels per definition unit of a view matrix (the square root of its area scale). */
export function matrixZoom(matrix: Matrix): number {
  return Math.sqrt(Math.abs(matrix[0] * matrix[3] - matrix[1] * matrix[2])) || 1;
}

/** The artwork with shapes replaced by id. */
export function withReplaced(artwork: readonly Shape[], replaced: readonly Shape[]): Shape[] {
  const byId = new Map(replaced.map((shape) => [shape.id, shape]));
  return artwork.map((shape) => byId.get(shape.id) ?? shape);
}
