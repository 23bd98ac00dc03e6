// The text panel of the properties dock for the one selected text shape: its
// spacing, family list and the conversion to outlines. Each change is one
// undo step "Edit text" that refits the text's box.
import { applyEdit } from '../document/editPipeline';
import { keyAtFrame } from '../document/project';
import type { Shape, TextSettings } from '../document/records';
import { selectionPlace } from '../selection/selectionTransform';
import { FontFamilyPicker } from '../text/FontFamilyPicker';
import { LETTER_SPACING_RANGE, WORD_SPACING_RANGE, applyTextProperties, fitTextBox, heldTextPatch } from '../text/textProperties';
import { usePropertyPanel } from './PropertiesSidebar';
import { NumberField } from './SelectionPanels';
import { errorMessage, reportError, type ShellState } from './shellState';
import { convertTextToOutlines, textOutlineAvailable } from './textOutlineCommand';

interface SelectedText {
  shape: Shape;
  locked: boolean;
}

function selectedText(shell: ShellState): SelectedText | null {
  const state = shell.current.value.state;
  const place = selectionPlace(state.document.value, state.activeLayerId.value, state.frame.value, state.selection.value);
  if (!place || place.shapes.length !== 1 || place.shapes[0].kind !== 'text') return null;
  return { shape: place.shapes[0], locked: place.layer.locked };
}

function measuringContext(): CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D {
  const context = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(1, 1).getContext('2d') : document.createElement('canvas').getContext('2d');
  if (!context) throw new Error('Text measuring needs a 2D canvas.');
  return context;
}

/** Lays a property patch over the selected text as one undo step; a refused change leaves the document as it was. */
export function setTextProperties(shell: ShellState, patch: Partial<TextSettings>, context = measuringContext): void {
  const selected = selectedText(shell);
  if (!selected || selected.locked) return;
  const store = shell.current.value;
  try {
    const held = heldTextPatch(patch);
    if (!held) return;
    const state = store.state;
    applyEdit(store, 'Edit text', (draft) => {
      const layer = draft.layers.find((candidate) => candidate.id === state.activeLayerId.value)!;
      const key = keyAtFrame(layer, state.frame.value);
      const index = key.shapes.findIndex((candidate) => candidate.id === selected.shape.id);
      const shape = key.shapes[index];
      key.shapes[index] = fitTextBox(context(), { ...shape, text: applyTextProperties(shape.text!, held) });
    });
  } catch (failure) {
    reportError(shell, errorMessage(failure, 'The text could not be changed.'));
  }
}

function embeddedFamilies(shell: ShellState): string[] {
  return shell.current.value.state.document.value.assets.flatMap((asset) => (asset.font?.dataUrl !== undefined ? [asset.font.family] : []));
}

function TextPanel({ shell, selected }: { shell: ShellState; selected: SelectedText }) {
  const text = selected.shape.text!;
  const locked = selected.locked;
  const editing = shell.work.textEditing.value;
  return (
    <div class="text-properties">
      <NumberField
        label="Letter spacing"
        value={text.letterSpacing ?? 0}
        min={LETTER_SPACING_RANGE.min}
        max={LETTER_SPACING_RANGE.max}
        step={0.5}
        disabled={locked}
        onCommit={(letterSpacing) => setTextProperties(shell, { letterSpacing })}
      />
      <NumberField
        label="Word spacing"
        value={text.wordSpacing ?? 0}
        min={WORD_SPACING_RANGE.min}
        max={WORD_SPACING_RANGE.max}
        step={0.5}
        disabled={locked}
        onCommit={(wordSpacing) => setTextProperties(shell, { wordSpacing })}
      />
      <FontFamilyPicker font={text.font} embedded={embeddedFamilies(shell)} disabled={locked} change={(font) => setTextProperties(shell, { font })} />
      <button type="button" class="text-outline-button" disabled={editing || locked || !textOutlineAvailable(shell)} onClick={() => convertTextToOutlines(shell)}>
        Convert text to outlines
      </button>
      <p class="hint">Use an installed family, a project font or a comma-separated fallback list.</p>
    </div>
  );
}

function TextPanelEntry({ shell, selected }: { shell: ShellState; selected: SelectedText }) {
  const text = selected.shape.text!;
  const heading = text.input ? 'INPUT TEXT' : text.dynamicBinding !== undefined ? 'DYNAMIC TEXT' : 'STATIC TEXT';
  const blocked = shell.current.value.state.liveMotionView.value || shell.work.liveSession.value || shell.work.sampledMotion.value;
  usePropertyPanel('text', { heading, blocked, render: () => <TextPanel shell={shell} selected={selected} /> });
  return null;
}

/** Registers the text panel while exactly one text shape of the current layer is selected. */
export function TextPanelRegistration({ shell }: { shell: ShellState }) {
  const selected = selectedText(shell);
  return selected ? <TextPanelEntry shell={shell} selected={selected} /> : null;
}
