// The shape of one editor command: what menus, context menus, the shortcut
// dialog and the key handler read from the command table.
import type { ShellState } from './shellState';

export interface CommandContext {
  shell: ShellState;
  /** Where the focus returns when what the command opens closes (a menu button, the focused control). */
  origin: HTMLElement | null;
  /** While a tooltip asks why a command is disabled: told the reason of each named test of its rule that holds. */
  because?: (reason: string) => void;
}

export interface EditorCommand {
  id: string;
  label: string | ((context: CommandContext) => string);
  /** The assignable shortcut whose binding the command shows and answers to. */
  shortcut?: string;
  /** A fixed key shown beside the item (copy, cut, paste). */
  fixedKey?: string;
  title?: string;
  /** Shown only when this holds (desktop or browser only items). */
  shown?: (context: CommandContext) => boolean;
  /** A toggle's pressed state. */
  pressed?: (context: CommandContext) => boolean;
  /** The "disabled when" rule. */
  disabled?: (context: CommandContext) => boolean;
  /** Absent until the part that owns the action exists. */
  run?: (context: CommandContext) => void | Promise<void>;
}
