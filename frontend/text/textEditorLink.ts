// What the text panel and the on-canvas text editor share while a document
// tab is open: the editor's operations while it edits a text (the panel's
// controls then talk to it instead of the document), its last report of
// selection and formatting, the range selected in the panel's content field,
// and that field itself.
import { signal, type Signal } from '@preact/signals';
import type { TextSettings } from '../document/records';
import type { TextFormatting, TextStylePatch } from './textOperations';

export type TextSelectionDirection = 'forward' | 'backward' | 'none';

/** The operations the on-canvas editor offers while it edits a text. */
export interface CanvasTextEditorOperations {
  /** Takes over a selection made in the panel's content field over the same content. */
  selectInspectorRange(content: string, start: number, end: number, direction: TextSelectionDirection): void;
  /** Lays a property patch over the edited text. */
  properties(patch: Partial<TextSettings>): void;
  /** Formats the selected characters, or sets the style of the next typed ones. */
  format(patch: TextStylePatch): void;
  /** Publishes the edited text; true when the session was applied. */
  finish(): boolean;
}

/** The editor's latest selection over its current content and the formatting there. */
export interface CanvasTextEditorReport {
  content: string;
  start: number;
  end: number;
  formatting: TextFormatting;
}

/** A range selected in the panel's content field: whose text, over which content. */
export interface ContentRangeSelection {
  owner: string;
  content: string;
  start: number;
  end: number;
}

/** The panel's content field as the handlers read and set it. */
export interface TextContentField {
  value: string;
  selectionStart: number | null;
  selectionEnd: number | null;
  selectionDirection?: string | null;
  focus(): void;
  setSelectionRange(start: number, end: number, direction?: TextSelectionDirection): void;
}

/** A current value: a signal, or a view of wherever its owner keeps it. */
export interface Current<T> {
  value: T;
}

export interface TextPanelLink {
  /** The on-canvas editor's operations while a text is edited on the canvas, else null. */
  editor: Current<CanvasTextEditorOperations | null>;
  /** What the on-canvas editor last published (selection and formatting). */
  report: Current<CanvasTextEditorReport | null>;
  /** The content field's recorded range selection. */
  range: Signal<ContentRangeSelection | null>;
  /** The content field while the panel shows it. */
  contentField: { current: TextContentField | null };
}

export function createTextPanelLink(): TextPanelLink {
  return { editor: signal(null), report: signal(null), range: signal(null), contentField: { current: null } };
}
