// The text panel's handlers for the one selected text shape. While the text
// is edited on the canvas they hand their change to the editor; otherwise
// each change is one labelled undo step that refits the text's box, and a
// refused change leaves the document as it was and shows its message.
import type { EditorStore } from '../document/editorStore';
import { applyValidatedEdit } from '../document/editPipeline';
import { showNotice } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Project, Shape, TextSettings } from '../document/records';
import { richRuntime, type TextEditOperation } from '../document/richRuntime';
import { selectionPlace } from '../selection/selectionTransform';
import type { ContentRangeSelection, TextContentField, TextPanelLink, TextSelectionDirection } from './textEditorLink';
import { editPlainTextRange, fitTextBox, type MeasuringContext, type TextStylePatch } from './textOperations';
import { applyTextProperties, heldTextPatch } from './textProperties';

export interface SelectedText {
  shape: Shape;
  locked: boolean;
  visible: boolean;
}

/** What the handlers work on: the tab's editor state, the panel's link to the canvas editor, and a canvas for measuring. */
export interface TextPanelEnvironment {
  store(): EditorStore;
  link: TextPanelLink;
  context?: () => MeasuringContext;
  /** The working copy of the text edited on the canvas, if any. */
  draft?: () => Shape | null;
}

/** The selected text as the panel sees it, the canvas editor's draft included. */
export function panelText(environment: TextPanelEnvironment): SelectedText | null {
  return selectedText(environment.store(), environment.draft?.() ?? null);
}

export const BINDING_MESSAGE = 'Use up to 64 letters, digits or underscores, starting with a letter or underscore.';
const BINDING_PATTERN = /^[A-Za-z_][A-Za-z0-9_]{0,63}$/;
const RESERVED_BINDINGS = new Set(['__proto__', 'constructor', 'prototype']);

/**
 * The one selected text shape of the active layer's current key, or null.
 * While a text is edited on the canvas its working copy (the draft) is the
 * selected text, also before a new text is in the document.
 */
export function selectedText(store: EditorStore, draft: Shape | null = null): SelectedText | null {
  const state = store.state;
  const selection = state.selection.value;
  if (draft && selection.length === 1 && selection[0] === draft.id) {
    const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
    return layer ? { shape: draft, locked: layer.locked, visible: layer.visible } : null;
  }
  const place = selectionPlace(state.document.value, state.activeLayerId.value, state.frame.value, selection);
  if (!place || place.shapes.length !== 1 || place.shapes[0].kind !== 'text') return null;
  return { shape: place.shapes[0], locked: place.layer.locked, visible: place.layer.visible };
}

function measuringContext(): MeasuringContext {
  const context = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(1, 1).getContext('2d') : document.createElement('canvas').getContext('2d');
  if (!context) throw new Error('Text measuring needs a 2D canvas.');
  return context;
}

const messageOf = (failure: unknown): string => (failure instanceof Error ? failure.message : String(failure));
const hasRuns = (text: TextSettings): boolean => text.runs !== undefined && text.runs.length > 0;

/** The selected text of the active tab when it may change: selected, on an unlocked layer. */
function changeable(environment: TextPanelEnvironment): SelectedText | null {
  const selected = panelText(environment);
  return selected && !selected.locked ? selected : null;
}

/** Replaces the selected text in the draft with what `change` makes of it. */
function replaceSelected(store: EditorStore, id: string, change: (shape: Shape) => Shape): (draft: Project) => void {
  const state = store.state;
  return (draft) => {
    const layer = draft.layers.find((candidate) => candidate.id === state.activeLayerId.value)!;
    const key = keyAtFrame(layer, state.frame.value);
    const index = key.shapes.findIndex((candidate) => candidate.id === id);
    key.shapes[index] = change(key.shapes[index]);
  };
}

/** Settings without a runs key when no runs are left. */
function withoutEmptyRuns(text: TextSettings): TextSettings {
  if (text.runs && text.runs.length > 0) return text;
  const next = { ...text };
  delete next.runs;
  return next;
}

/**
 * Lays a property patch over the selected text as one undo step "Edit text"
 * (to the canvas editor while it edits). Answers whether the document took
 * the change.
 */
export function setTextProperties(environment: TextPanelEnvironment, patch: Partial<TextSettings>): boolean {
  const selected = changeable(environment);
  if (!selected) return false;
  const editor = environment.link.editor.value;
  if (editor) {
    editor.properties(patch);
    return false;
  }
  const store = environment.store();
  let held: Partial<TextSettings> | null;
  try {
    held = heldTextPatch(patch);
  } catch (failure) {
    showNotice(store, messageOf(failure));
    return false;
  }
  if (!held) return false;
  const measure = environment.context ?? measuringContext;
  const changes = held;
  const before = applyValidatedEdit(
    store,
    'Edit text',
    replaceSelected(store, selected.shape.id, (shape) => {
      const text = shape.text!;
      let laid = changes;
      if (changes.content !== undefined && changes.content !== text.content && hasRuns(text) && !('runs' in changes)) {
        laid = { ...changes, runs: richRuntime.reconcileStyledText(text.content, text.runs!, changes.content).runs };
      }
      return fitTextBox(measure(), { ...shape, text: withoutEmptyRuns(applyTextProperties(text, laid)) });
    }),
  );
  return before !== undefined;
}

/** Gives the selected text a colour fill as one undo step "Text color", removing its gradient, bitmap paint and run colours. */
export function setTextColor(environment: TextPanelEnvironment, colour: string): void {
  const selected = changeable(environment);
  if (!selected) return;
  const editor = environment.link.editor.value;
  if (editor) {
    editor.format({ color: colour });
    return;
  }
  const store = environment.store();
  const measure = environment.context ?? measuringContext;
  applyValidatedEdit(
    store,
    'Text color',
    replaceSelected(store, selected.shape.id, (shape) => {
      const next: Shape = { ...shape, fill: colour };
      delete next.gradient;
      delete next.bitmap;
      const text = shape.text!;
      const runs = text.runs?.map((run) => {
        const style = { ...run.style };
        delete style.color;
        return { ...run, style };
      });
      const settings = runs ? { ...text, runs: richRuntime.canonicalTextRuns(text.content, runs) } : text;
      return fitTextBox(measure(), { ...next, text: withoutEmptyRuns(settings) });
    }),
  );
}

/** The content field's range when the panel may format it: over the selected text's current content and not empty. */
export function availableRange(environment: TextPanelEnvironment): ContentRangeSelection | null {
  const selected = panelText(environment);
  const range = environment.link.range.value;
  if (!selected || !range) return null;
  return range.owner === selected.shape.id && range.content === selected.shape.text!.content && range.start < range.end ? range : null;
}

/** Whether the range buttons act: a non-empty range in the content field, or on the canvas while it edits. */
export function rangeFormattingAvailable(environment: TextPanelEnvironment): boolean {
  if (environment.link.editor.value) {
    const report = environment.link.report.value;
    return report !== null && report.start !== report.end;
  }
  return availableRange(environment) !== null;
}

/** Formats the selected characters: the canvas editor's selection while it edits, else the content field's range. */
export function formatTextSelection(environment: TextPanelEnvironment, patch: TextStylePatch): void {
  const selected = changeable(environment);
  if (!selected) return;
  const editor = environment.link.editor.value;
  if (editor) {
    editor.format(patch);
    return;
  }
  const range = availableRange(environment);
  if (!range) return;
  const text = selected.shape.text!;
  let runs: TextSettings['runs'];
  try {
    runs = richRuntime.formatTextRange(text.content, text.runs ?? [], range.start, range.end, patch);
  } catch (failure) {
    showNotice(environment.store(), messageOf(failure));
    return;
  }
  setTextProperties(environment, { runs });
}

const directionOf = (field: TextContentField): TextSelectionDirection =>
  field.selectionDirection === 'forward' || field.selectionDirection === 'backward' ? field.selectionDirection : 'none';

/** Follows the content field's selection: the canvas editor takes it over while it edits that content, else the range is recorded. */
export function trackContentSelection(environment: TextPanelEnvironment, field: TextContentField): void {
  const start = field.selectionStart ?? 0;
  const end = field.selectionEnd ?? start;
  const editor = environment.link.editor.value;
  if (editor) {
    if (field.value === environment.link.report.value?.content) editor.selectInspectorRange(field.value, start, end, directionOf(field));
    return;
  }
  const selected = panelText(environment);
  environment.link.range.value = selected ? { owner: selected.shape.id, content: field.value, start, end } : null;
}

/** Upper-cases, lower-cases, duplicates or deletes the content field's range and keeps the answered range selected there. */
export function editTextSelection(environment: TextPanelEnvironment, operation: TextEditOperation): void {
  const selected = panelText(environment);
  const range = availableRange(environment);
  if (!selected || selected.locked || !selected.visible || !range) return;
  const text = selected.shape.text!;
  let answer: { content: string; start: number; end: number; runs?: TextSettings['runs'] };
  try {
    answer = hasRuns(text)
      ? richRuntime.editStyledRange(text.content, text.runs!, range.start, range.end, operation)
      : editPlainTextRange(text.content, range.start, range.end, operation);
  } catch (failure) {
    showNotice(environment.store(), messageOf(failure));
    return;
  }
  const patch: Partial<TextSettings> = hasRuns(text) ? { content: answer.content, runs: answer.runs } : { content: answer.content };
  if (!setTextProperties(environment, patch)) return;
  environment.link.range.value = { owner: selected.shape.id, content: answer.content, start: answer.start, end: answer.end };
  const field = environment.link.contentField.current;
  if (field) {
    field.value = answer.content;
    field.focus();
    field.setSelectionRange(answer.start, answer.end);
  }
}

/** A binding name the binding field accepts: 1 to 64 letters, digits or underscores, not starting with a digit, not a reserved name. */
export function validTextBinding(name: string): boolean {
  return BINDING_PATTERN.test(name) && !RESERVED_BINDINGS.has(name);
}

/** Sets or removes the selected text's dynamic binding and input flag as one undo step "Change text binding". */
export function setTextBinding(environment: TextPanelEnvironment, binding: string | undefined, input: boolean): void {
  const selected = changeable(environment);
  if (!selected || environment.link.editor.value) return;
  const text = selected.shape.text!;
  const editable = binding !== undefined && input;
  if (text.dynamicBinding === binding && (text.input === true) === editable) return;
  const store = environment.store();
  applyValidatedEdit(
    store,
    'Change text binding',
    replaceSelected(store, selected.shape.id, (shape) => {
      const next: TextSettings = { ...shape.text! };
      if (binding === undefined) delete next.dynamicBinding;
      else next.dynamicBinding = binding;
      if (editable) next.input = true;
      else delete next.input;
      return { ...shape, text: next };
    }),
  );
}

/** The project's embedded families: font assets that carry their payload. */
export function embeddedFamilies(store: EditorStore): string[] {
  return store.state.document.value.assets.flatMap((asset) => (asset.font?.dataUrl !== undefined ? [asset.font.family] : []));
}
