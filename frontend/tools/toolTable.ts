// The editor's tools in toolbar order: id, accessible label, glyph and
// default shortcut letter, the two fixed tool sets, and the shortcut command
// each tool yields. The shell's shortcut table and tools panel read this one
// table.

export type ToolId =
  | 'select'
  | 'subselect'
  | 'lasso'
  | 'pen'
  | 'text'
  | 'line'
  | 'rectangle'
  | 'rounded'
  | 'ellipse'
  | 'star'
  | 'path'
  | 'brush'
  | 'bucket'
  | 'ink'
  | 'eyedropper'
  | 'eraser'
  | 'hand'
  | 'zoom'
  | 'gradient';

export interface DrawingToolRow {
  id: ToolId;
  /** The button's accessible name and tooltip. */
  label: string;
  /** A one-character glyph. */
  icon: string;
  /** The default shortcut letter; empty for none. */
  key: string;
}

export const drawingTools: readonly DrawingToolRow[] = [
  { id: 'select', label: 'Selection', icon: '↖', key: 'V' },
  { id: 'subselect', label: 'Subselection', icon: '⇱', key: 'A' },
  { id: 'lasso', label: 'Lasso', icon: '◌', key: 'L' },
  { id: 'pen', label: 'Pen', icon: '✒', key: 'P' },
  { id: 'text', label: 'Text', icon: 'T', key: 'T' },
  { id: 'line', label: 'Line', icon: '╱', key: 'N' },
  { id: 'rectangle', label: 'Rectangle', icon: '□', key: 'R' },
  { id: 'rounded', label: 'Rounded rectangle', icon: '▢', key: '' },
  { id: 'ellipse', label: 'Oval', icon: '○', key: 'O' },
  { id: 'star', label: 'Polystar', icon: '☆', key: '' },
  { id: 'path', label: 'Pencil', icon: '✎', key: 'Y' },
  { id: 'brush', label: 'Brush', icon: '▰', key: 'B' },
  { id: 'bucket', label: 'Paint bucket', icon: '◩', key: 'K' },
  { id: 'ink', label: 'Ink bottle', icon: '▤', key: 'S' },
  { id: 'eyedropper', label: 'Eyedropper', icon: '⌁', key: 'I' },
  { id: 'eraser', label: 'Eraser', icon: '▱', key: 'E' },
  { id: 'hand', label: 'Hand', icon: '✥', key: 'H' },
  { id: 'zoom', label: 'Zoom', icon: '⚲', key: 'Z' },
  { id: 'gradient', label: 'Gradient transform', icon: '◈', key: 'F' },
];

/** The tools that draw: only these may be chosen while drawing jobs are queued. */
export const DRAWING_TOOL_IDS: ReadonlySet<ToolId> = new Set<ToolId>(['brush', 'path', 'pen', 'line', 'rectangle', 'rounded', 'ellipse', 'star', 'eraser', 'bucket', 'ink']);

/** The tools that act as the Selection tool for one Ctrl/Cmd press. */
export const TEMPORARY_SELECTION_TOOL_IDS: ReadonlySet<ToolId> = new Set<ToolId>(['pen', 'path', 'brush', 'bucket', 'ink']);

export const INITIAL_TOOL: ToolId = 'select';

const toolsById = new Map(drawingTools.map((tool) => [tool.id, tool]));

export function toolRow(id: ToolId): DrawingToolRow {
  return toolsById.get(id)!;
}

export function isToolId(value: unknown): value is ToolId {
  return typeof value === 'string' && toolsById.has(value as ToolId);
}

const COMMAND_PREFIX = 'tool:';

/** The shortcut command id of a tool: "tool:" followed by its id. */
export const toolCommandId = (id: ToolId): string => `${COMMAND_PREFIX}${id}`;

/** The tool a shortcut command chooses, if it is a tool command. */
export function toolOfCommand(commandId: string): ToolId | undefined {
  if (!commandId.startsWith(COMMAND_PREFIX)) return undefined;
  const id = commandId.slice(COMMAND_PREFIX.length);
  return isToolId(id) ? id : undefined;
}

/** One shortcut command per tool: the label followed by " tool", bound to the key in lower case or to nothing. */
export const toolShortcutCommands: readonly { id: string; label: string; binding: string | null; tool: ToolId }[] = drawingTools.map((tool) => ({
  id: toolCommandId(tool.id),
  label: `${tool.label} tool`,
  binding: tool.key === '' ? null : tool.key.toLowerCase(),
  tool: tool.id,
}));
