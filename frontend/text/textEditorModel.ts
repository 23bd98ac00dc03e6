// The working state of the on-canvas text editor: the working copy of the
// shape, its selection, the typing style for the next typed characters, and
// the editor's own undo history, kept apart from the document's. Input from
// the hidden text area, formatting, property patches, box resizing and
// finishing all change the working copy here; the editor component only
// translates events and paints.
import { cloneJson } from '../base/plainData';
import type { Point, Shape, TextRunStyle, TextSettings } from '../document/records';
import { richRuntime, type PositionedLine } from '../document/richRuntime';
import { HistoryEntry } from '../document/undoHistory';
import { shapeMatrix } from '../geometry/shapeMatrix';
import * as textOperations from './textOperations';
import type { MeasuringContext, TextFormatting, TypingStyle } from './textOperations';

export type { MeasuringContext, TextFormatting, TypingStyle };
export type SelectionDirection = 'forward' | 'backward' | 'none';

export interface CaretBox {
  x: number;
  y: number;
  height: number;
}

export interface SelectionBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The text shape operations the editor works with (the text operations module's). */
export interface TextEditingOperations {
  fitTextBox(context: MeasuringContext, shape: Shape): Shape;
  editingTextLines(context: MeasuringContext, shape: Shape): PositionedLine[];
  selectionFormatting(shape: Shape, start: number, end?: number, typing?: TypingStyle): TextFormatting;
  insertTypedText(context: MeasuringContext, shape: Shape, start: number, end: number, text: string, typing?: TypingStyle): Shape;
  replaceTextContent(context: MeasuringContext, shape: Shape, content: string): Shape;
  textCaretBox(context: MeasuringContext, shape: Shape, lines: readonly PositionedLine[], offset: number): CaretBox;
  textOffsetAt(context: MeasuringContext, shape: Shape, lines: readonly PositionedLine[], point: Point): number;
  textSelectionBoxes(context: MeasuringContext, shape: Shape, lines: readonly PositionedLine[], start: number, end: number): SelectionBox[];
  wordRangeAt(content: string, offset: number): { start: number; end: number };
}

export const TEXT_OPERATIONS: TextEditingOperations = textOperations;

export interface EditorSnapshot {
  shape: Shape;
  start: number;
  end: number;
  direction: SelectionDirection;
  typing: TypingStyle;
}

/** What the text area held just before an input event. */
export interface NotedInput {
  shape: Shape;
  revision: number;
  start: number;
  end: number;
}

export const UNDO_GROUP_MS = 750;
export const SNAPSHOT_LIMIT = 100;
export const SNAPSHOT_BYTES = 16_777_216;
export const TEXT_COMPOSING = 'Finish the current text composition before leaving the text field.';
export const TEXT_GESTURE_RUNNING = 'Release or cancel the text selection or resize before leaving the field.';
export const TEXT_INPUT_CHANGED = 'Text input changed during preparation. Try finishing again.';
export const TEXT_COPY_CHANGED = 'Prepared text copy changed before publication.';

const STYLE_KEYS: ReadonlySet<string> = new Set(['font', 'size', 'bold', 'italic', 'color', 'letterSpacing', 'wordSpacing', 'kerning']);

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/** Throws "Invalid text run style." unless every key of the patch is a valid run style value (or absent). */
export function validateRunStyle(patch: TypingStyle): void {
  if (typeof patch !== 'object' || patch === null || Array.isArray(patch)) throw new Error('Invalid text run style.');
  for (const key of Object.keys(patch)) if (!STYLE_KEYS.has(key)) throw new Error('Invalid text run style.');
  richRuntime.canonicalTextRuns('x', [{ start: 0, end: 1, style: patch as TextRunStyle }]);
}

/** The settings with a style patch written into them; a key without a value is removed. */
function settingsWithStyle(text: TextSettings, patch: TypingStyle): TextSettings {
  const next = { ...text } as Record<string, unknown>;
  for (const [key, value] of Object.entries(patch)) {
    if (key === 'color') continue;
    if (value === undefined) {
      if (key !== 'font' && key !== 'size' && key !== 'bold' && key !== 'italic') delete next[key];
    } else next[key] = value;
  }
  return next as unknown as TextSettings;
}

/**
 * The box after a horizontal drag `d` (in the shape's own frame) of a left
 * or right corner: a left corner moves the origin along the shape's x axis
 * and narrows the wrap width, a right corner keeps the origin; the wrap
 * width never drops below 1.
 */
export function resizedTextShape(original: Shape, corner: 'left' | 'right', d: number): Shape {
  const text = original.text!;
  const scaleX = text.scaleX ?? 1;
  if (corner === 'right') return { ...original, text: { ...text, wrapWidth: Math.max(1, (original.width + d) / scaleX) } };
  const move = Math.min(original.width - 1, d);
  const [a, b] = shapeMatrix(original);
  return {
    ...original,
    x: original.x + a * move,
    y: original.y + b * move,
    text: { ...text, wrapWidth: Math.max(1, (original.width - move) / scaleX) },
  };
}

/** A wrapped text loses its wrap width; a growing one gets its current box width. */
export function toggledWrap(shape: Shape): Shape {
  const text = shape.text!;
  const scaleX = text.scaleX || 1;
  const wrapWidth = text.wrapWidth ? 0 : Math.max(1, shape.width / scaleX);
  return { ...shape, text: { ...text, wrapWidth } };
}

/** The paragraph (between line feeds) around an offset. */
export function paragraphRangeAt(content: string, offset: number): { start: number; end: number } {
  const start = content.lastIndexOf('\n', Math.max(0, offset - 1)) + 1;
  const found = content.indexOf('\n', offset);
  return { start: offset > 0 && content[offset - 1] === '\n' ? offset : start, end: found < 0 ? content.length : found };
}

export interface TextEditorModelOptions {
  operations: TextEditingOperations;
  context: () => MeasuringContext;
  now?: () => number;
  /** After every published change of the working shape. */
  changed?: (model: TextEditorModel) => void;
  /** After the selection or the typing style moved without a change. */
  selected?: (model: TextEditorModel) => void;
}

export class TextEditorModel {
  shape: Shape;
  start: number;
  end: number;
  direction: SelectionDirection = 'none';
  typing: TypingStyle = {};
  revision = 0;
  error = '';
  composing = false;
  finishing = false;
  finished = false;
  /** A pointer gesture (selection drag or resize) runs. */
  gesture = false;
  /** The x kept for vertical caret moves. */
  rememberedX: number | undefined;
  undoStack: EditorSnapshot[] = [];
  redoStack: EditorSnapshot[] = [];
  private lastKind: string | undefined;
  private lastTime = -Infinity;
  private readonly sizes = new WeakMap<EditorSnapshot, number>();
  private readonly options: TextEditorModelOptions;

  constructor(shape: Shape, options: TextEditorModelOptions) {
    this.shape = shape;
    this.options = options;
    const length = shape.text?.content.length ?? 0;
    this.start = length;
    this.end = length;
  }

  get content(): string {
    return this.shape.text?.content ?? '';
  }

  get operations(): TextEditingOperations {
    return this.options.operations;
  }

  context(): MeasuringContext {
    return this.options.context();
  }

  snapshot(): EditorSnapshot {
    return { shape: this.shape, start: this.start, end: this.end, direction: this.direction, typing: { ...this.typing } };
  }

  formatting(): TextFormatting {
    return this.operations.selectionFormatting(this.shape, this.start, this.end, this.typing);
  }

  private sizeOf(snapshot: EditorSnapshot): number {
    let size = this.sizes.get(snapshot);
    if (size === undefined) {
      size = HistoryEntry.of(cloneJson(snapshot)).bytes;
      this.sizes.set(snapshot, size);
    }
    return size;
  }

  /** Keeps each stack within its count and both within the byte budget, dropping the oldest snapshots. */
  private trimStacks(): void {
    for (const stack of [this.undoStack, this.redoStack]) if (stack.length > SNAPSHOT_LIMIT) stack.splice(0, stack.length - SNAPSHOT_LIMIT);
    let total = [...this.undoStack, ...this.redoStack].reduce((sum, entry) => sum + this.sizeOf(entry), 0);
    while (total > SNAPSHOT_BYTES && this.undoStack.length + this.redoStack.length > 0) {
      const stack = this.undoStack.length > 0 ? this.undoStack : this.redoStack;
      total -= this.sizeOf(stack.shift()!);
    }
  }

  /** Restarts undo grouping: the next change starts a step of its own. */
  restartGrouping(): void {
    this.lastKind = undefined;
  }

  /**
   * Makes a change of the working state. A snapshot of the state before it
   * starts a new undo step for a format change, a change of another kind, or
   * one more than 750 ms after the last; otherwise the change joins the last step.
   */
  change(kind: string, next: Partial<EditorSnapshot>, before: EditorSnapshot = this.snapshot()): void {
    const time = this.options.now?.() ?? Date.now();
    if (kind === 'format' || kind !== this.lastKind || time - this.lastTime > UNDO_GROUP_MS) {
      this.undoStack.push(before);
    }
    this.redoStack = [];
    this.trimStacks();
    this.lastKind = kind;
    this.lastTime = time;
    this.install(next);
  }

  private install(next: Partial<EditorSnapshot>): void {
    if (next.shape) this.shape = next.shape;
    const length = this.content.length;
    this.start = Math.max(0, Math.min(length, next.start ?? this.start));
    this.end = Math.max(this.start, Math.min(length, next.end ?? this.end));
    if (next.direction) this.direction = next.direction;
    if (next.typing) this.typing = next.typing;
    this.error = '';
    this.revision += 1;
    this.options.changed?.(this);
  }

  /** Shows an operation's failure; the working shape stays as it was. */
  fail(failure: unknown): void {
    this.error = messageOf(failure);
    this.options.changed?.(this);
  }

  /**
   * The text area's input: typed text replacing exactly the noted selection
   * goes in with the typing style; anything else replaces the whole content
   * and reconciles the runs. Answers false when it failed (the text area is
   * then restored from the working shape).
   */
  input(noted: NotedInput, value: string, start: number, end: number, direction: SelectionDirection, inputKind?: string): boolean {
    const kind = this.composing ? 'composition' : inputKind || 'typing';
    const before: EditorSnapshot = { ...this.snapshot(), start: noted.start, end: noted.end };
    const old = this.content;
    const prefix = old.slice(0, noted.start);
    const suffix = old.slice(noted.end);
    try {
      let shape: Shape;
      if (
        noted.shape === this.shape &&
        noted.revision === this.revision &&
        value.length >= prefix.length + suffix.length &&
        value.startsWith(prefix) &&
        value.endsWith(suffix)
      ) {
        const typed = value.slice(noted.start, value.length - suffix.length);
        shape = this.operations.insertTypedText(this.context(), this.shape, noted.start, noted.end, typed, this.typing);
      } else {
        shape = this.operations.replaceTextContent(this.context(), this.shape, value);
      }
      this.change(kind, { shape, start, end, direction }, before);
      this.rememberedX = undefined;
      return true;
    } catch (failure) {
      this.fail(failure);
      return false;
    }
  }

  /** A selection change of the text area: when it moved, the typing style is cleared and undo grouping restarts. */
  select(start: number, end: number, direction: SelectionDirection): void {
    if (start === this.start && end === this.end && direction === this.direction) return;
    const length = this.content.length;
    this.start = Math.max(0, Math.min(length, start));
    this.end = Math.max(this.start, Math.min(length, end));
    this.direction = direction;
    this.typing = {};
    this.restartGrouping();
    this.options.selected?.(this);
  }

  /**
   * Formats the selection with a style patch: with an empty selection the
   * patch joins the typing style (and, while the text is empty, its own
   * settings); with a selection the runs take it and the box is refitted.
   */
  format(patch: TypingStyle): boolean {
    try {
      validateRunStyle(patch);
      if (this.start === this.end) {
        const typing = { ...this.typing, ...patch };
        if (this.content !== '') {
          this.typing = typing;
          this.options.selected?.(this);
          return true;
        }
        const text = settingsWithStyle(this.shape.text!, patch);
        const fill = typeof patch.color === 'string' ? patch.color : this.shape.fill;
        const shape = this.operations.fitTextBox(this.context(), { ...this.shape, fill, text });
        this.change('format', { shape, typing });
        return true;
      }
      const text = this.shape.text!;
      const runs = richRuntime.formatTextRange(text.content, text.runs ?? [], this.start, this.end, patch as Record<string, unknown>);
      const next: TextSettings = { ...text, runs };
      if (runs.length === 0) delete next.runs;
      const shape = this.operations.fitTextBox(this.context(), { ...this.shape, text: next });
      this.change('format', { shape });
      return true;
    } catch (failure) {
      this.fail(failure);
      return false;
    }
  }

  /** Toggles bold or italic: the opposite of the selection's value, a mixed value counting as off. */
  toggle(key: 'bold' | 'italic'): boolean {
    let current: TextFormatting;
    try {
      current = this.formatting();
    } catch (failure) {
      this.fail(failure);
      return false;
    }
    return this.format({ [key]: current[key] !== true });
  }

  /** A property patch of the panel: style keys only format; anything else is laid over the settings as a format change. */
  properties(patch: Partial<TextSettings>): boolean {
    const keys = Object.keys(patch);
    if (keys.length > 0 && keys.every((key) => STYLE_KEYS.has(key))) return this.format(patch as TypingStyle);
    try {
      const { content, ...rest } = patch;
      let shape: Shape = { ...this.shape, text: { ...this.shape.text!, ...rest } };
      let typing = this.typing;
      if (content !== undefined && content !== this.content) {
        shape = this.operations.replaceTextContent(this.context(), shape, content);
        typing = {};
      }
      shape = this.operations.fitTextBox(this.context(), shape);
      this.change('format', { shape, typing });
      return true;
    } catch (failure) {
      this.fail(failure);
      return false;
    }
  }

  /** Installs a shape made by a gesture (resize, wrap toggle) as a format change. */
  reshape(shape: Shape, before?: EditorSnapshot): boolean {
    try {
      this.change('format', { shape: this.operations.fitTextBox(this.context(), shape) }, before);
      return true;
    } catch (failure) {
      this.fail(failure);
      return false;
    }
  }

  /** Restores the top snapshot of one stack, pushing the current state on the other. */
  step(redo: boolean): boolean {
    const from = redo ? this.redoStack : this.undoStack;
    const to = redo ? this.undoStack : this.redoStack;
    const top = from.pop();
    if (!top) return false;
    to.push(this.snapshot());
    this.trimStacks();
    this.restartGrouping();
    this.install({ ...top, typing: { ...top.typing } });
    return true;
  }

  /** The caret's line box, through the editing lines. */
  caretBox(offset = this.direction === 'backward' ? this.start : this.end): CaretBox {
    const context = this.context();
    const lines = this.operations.editingTextLines(context, this.shape);
    return this.operations.textCaretBox(context, this.shape, lines, offset);
  }

  /**
   * Moves the caret one line up or down to the offset nearest the remembered
   * x; with `extend` the selection grows from its anchor.
   */
  moveVertically(down: boolean, extend: boolean): void {
    const context = this.context();
    const lines = this.operations.editingTextLines(context, this.shape);
    const focus = this.direction === 'backward' ? this.start : this.end;
    const box = this.operations.textCaretBox(context, this.shape, lines, focus);
    const x = this.rememberedX ?? box.x;
    this.rememberedX = x;
    const y = down ? box.y + box.height + 1 : box.y - 1;
    const target = this.operations.textOffsetAt(context, this.shape, lines, { x, y });
    this.moveFocus(target, extend);
  }

  /** Moves the caret to the start or end of its line; with `extend` the selection grows from its anchor. */
  moveToLineEdge(end: boolean, extend: boolean): void {
    const context = this.context();
    const lines = this.operations.editingTextLines(context, this.shape);
    const focus = this.direction === 'backward' ? this.start : this.end;
    const line = lines.find((candidate) => candidate.start <= focus && focus <= candidate.end) ?? lines[lines.length - 1];
    if (!line) return;
    let target = end ? line.end : line.start;
    // A line that ends with its line feed puts the caret before it.
    if (end && target > line.start && this.content[target - 1] === '\n') target -= 1;
    this.moveFocus(target, extend);
  }

  /** Moves the selection's focus to an offset, keeping the anchor when extending. */
  moveFocus(target: number, extend: boolean): void {
    const keepX = this.rememberedX;
    if (!extend) {
      this.select(target, target, 'none');
    } else {
      const anchor = this.direction === 'backward' ? this.end : this.start;
      if (target < anchor) this.select(target, anchor, 'backward');
      else this.select(anchor, target, target === anchor ? 'none' : 'forward');
    }
    this.rememberedX = keepX;
  }

  /**
   * Finishes the session through `apply`: refused during a pointer gesture,
   * a composition or another finish; the working shape is re-checked before
   * and after it is copied. Answers whether the session was applied.
   */
  finish(apply: (shape: Shape, check: () => void) => string | undefined, present: () => boolean = () => true): boolean {
    if (this.finished) return true;
    if (this.gesture) {
      this.fail(new Error(TEXT_GESTURE_RUNNING));
      return false;
    }
    if (this.finishing || this.composing) {
      this.fail(new Error(TEXT_COMPOSING));
      return false;
    }
    this.finishing = true;
    try {
      const shape = this.shape;
      const json = JSON.stringify(shape);
      const { revision, start, end } = this;
      const check = () => {
        if (
          !present() ||
          this.finished ||
          this.shape !== shape ||
          JSON.stringify(this.shape) !== json ||
          this.revision !== revision ||
          this.start !== start ||
          this.end !== end ||
          this.composing
        ) {
          throw new Error(TEXT_INPUT_CHANGED);
        }
      };
      let copy: Shape;
      try {
        copy = cloneJson(shape);
        check();
        if (JSON.stringify(copy) !== json) throw new Error(TEXT_COPY_CHANGED);
      } catch (failure) {
        this.fail(failure);
        return false;
      }
      const error = apply(copy, check);
      if (error) {
        this.fail(new Error(error));
        return false;
      }
      this.finished = true;
      return true;
    } finally {
      this.finishing = false;
    }
  }
}
