// The text panel of the properties dock for the one selected text shape: its
// spacing, family list and the conversion to outlines. Each change is one
// undo step "Edit text" that refits the text's box.
import { FontFamilyPicker } from '../text/FontFamilyPicker';
import { convertTextToOutlines, textOutlineAvailable, type TextCommandEnvironment } from '../text/textOutlineCommand';
import { embeddedFamilies, selectedText, setTextProperties, type SelectedText } from '../text/textPanelEdits';
import { LETTER_SPACING_RANGE, WORD_SPACING_RANGE } from '../text/textProperties';
import { usePropertyPanel } from './PropertiesSidebar';
import { NumberField } from './SelectionPanels';
import { editorBusy, type ShellState } from './shellState';

function outlineEnvironment(shell: ShellState): TextCommandEnvironment {
  return { store: () => shell.current.value, idle: () => !editorBusy(shell), textEditing: () => shell.work.textEditing.value };
}

/** Converts the selected text to outlines; the Selection tool is chosen when it succeeds. */
export function convertSelectedText(shell: ShellState): void {
  if (convertTextToOutlines(outlineEnvironment(shell))) shell.tools.tool.value = 'select';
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
        onCommit={(letterSpacing) => setTextProperties(shell.current.value, { letterSpacing })}
      />
      <NumberField
        label="Word spacing"
        value={text.wordSpacing ?? 0}
        min={WORD_SPACING_RANGE.min}
        max={WORD_SPACING_RANGE.max}
        step={0.5}
        disabled={locked}
        onCommit={(wordSpacing) => setTextProperties(shell.current.value, { wordSpacing })}
      />
      <FontFamilyPicker font={text.font} embedded={embeddedFamilies(shell.current.value)} disabled={locked} change={(font) => setTextProperties(shell.current.value, { font })} />
      <button type="button" class="text-outline-button" disabled={editing || locked || !textOutlineAvailable(outlineEnvironment(shell))} onClick={() => convertSelectedText(shell)}>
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
  const selected = selectedText(shell.current.value);
  return selected ? <TextPanelEntry shell={shell} selected={selected} /> : null;
}
