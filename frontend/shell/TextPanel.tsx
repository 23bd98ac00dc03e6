// The text panel of the properties dock for the one selected text shape: its
// binding, layout, spacing, family list, content, the formatting of a
// selected range and the conversion to outlines. While the text is edited on
// the canvas the controls show the editor's selection and talk to it; the
// handlers behind them live with the text operations.
import { effect, useComputed } from '@preact/signals';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { Shape, TextSettings } from '../document/records';
import { showNotice } from '../document/editorView';
import { RUN_LETTER_SPACING_RANGE, TEXT_SPACING_RANGE } from '../document/richText';
import { DynamicTextBindingField } from '../text/DynamicTextBindingField';
import { FontFamilyPicker } from '../text/FontFamilyPicker';
import { convertTextToOutlines, textOutlineAvailable, type TextCommandEnvironment } from '../text/textOutlineCommand';
import {
  editTextSelection,
  embeddedFamilies,
  formatTextSelection,
  rangeFormattingAvailable,
  availableRange,
  panelText,
  setTextBinding,
  setTextColor,
  setTextProperties,
  trackContentSelection,
  type SelectedText,
  type TextPanelEnvironment,
} from '../text/textPanelEdits';
import { TEXT_LENGTH_LIMIT, TEXT_STYLE_KEYS, type TextFormatting, type TextStylePatch } from '../text/textOperations';
import { usePropertyPanel } from './PropertiesSidebar';
import { shellTextEditing } from './textEditing';
import { editorBusy, type ShellState } from './shellState';
import { liveEditingExclusion } from './editorMode';
import { editingHeldReason, heldPanel, REASON_LAYER_LOCKED, REASON_NOT_NOW, REASON_TEXT_EDIT } from './commandReasons';

const SELECT_RANGE = 'Select characters on the canvas or in Content to format a range.';
const SELECT_CONTENT = 'Select characters in Content first.';

function outlineEnvironment(shell: ShellState): TextCommandEnvironment {
  return { store: () => shell.current.value, idle: () => !editorBusy(shell), textEditing: () => shell.mode.gesture('textEdit').value };
}

function panelEnvironment(shell: ShellState): TextPanelEnvironment {
  return { store: () => shell.current.value, link: shell.textPanel, draft: () => shellTextEditing(shell).sessions.draft.value?.shape ?? null };
}

/** Converts the selected text to outlines; the Selection tool is chosen when it succeeds. */
export function convertSelectedText(shell: ShellState): void {
  if (convertTextToOutlines(outlineEnvironment(shell))) shell.tools.tool.value = 'select';
}

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;
const KERNING_CHOICES: [TextSettings['kerning'] & string, string][] = [['auto', 'Automatic'], ['normal', 'Normal'], ['none', 'None']];
const RANGE_KERNING_CHOICES: [TextSettings['kerning'] & string, string][] = [['auto', 'Auto'], ['normal', 'Normal'], ['none', 'None']];

interface NumberInputProps {
  label: string;
  name: string;
  value: number | undefined;
  min: number;
  max: number;
  step?: number;
  placeholder?: string;
  disabled?: boolean;
  /** The typed number, or NaN when the field does not hold one. */
  commit: (value: number) => void;
}

/** A number field that shows nothing for a mixed value and hands its text on as a number. */
function NumberInput({ label, name, value, min, max, step, placeholder, disabled, commit }: NumberInputProps) {
  return (
    <label class="field">
      <span>{label}</span>
      <input
        type="number"
        aria-label={name}
        value={value === undefined ? '' : String(value)}
        min={min}
        max={max}
        step={step ?? 'any'}
        placeholder={placeholder}
        disabled={disabled}
        onChange={(event) => {
          const text = event.currentTarget.value.trim();
          commit(text === '' ? Number.NaN : Number(text));
          event.currentTarget.value = value === undefined ? '' : String(value);
        }}
      />
    </label>
  );
}

function Choice<T extends string>(props: { label: string; name: string; value: T | undefined; choices: [T, string][]; disabled?: boolean; change: (value: T) => void }) {
  return (
    <label class="field">
      <span>{props.label}</span>
      <select aria-label={props.name} value={props.value ?? ''} disabled={props.disabled} onChange={(event) => props.change(event.currentTarget.value as T)}>
        {props.value === undefined && <option value="">Mixed</option>}
        {props.choices.map(([value, text]) => (
          <option value={value}>{text}</option>
        ))}
      </select>
    </label>
  );
}

/** A check box that shows a mixed value as indeterminate. */
function Tick(props: { label: string; name: string; value: boolean | undefined; disabled?: boolean; change: (value: boolean) => void }) {
  return (
    <label class="field">
      <input
        type="checkbox"
        aria-label={props.name}
        checked={props.value === true}
        indeterminate={props.value === undefined}
        disabled={props.disabled}
        onChange={(event) => props.change(event.currentTarget.checked)}
      />
      <span>{props.label}</span>
    </label>
  );
}

/** The values of the range controls, kept while the panel is shown. */
interface RangeValues {
  letterSpacing: number;
  wordSpacing: number;
  kerning: 'auto' | 'normal' | 'none';
  font: string;
  size: number;
  color: string;
}

const RANGE_DEFAULTS: RangeValues = { letterSpacing: 0, wordSpacing: 0, kerning: 'auto', font: 'Arial', size: 32, color: '#000000' };

function RangeFormatting({ environment, enabled, hasRuns, locked }: { environment: TextPanelEnvironment; enabled: boolean; hasRuns: boolean; locked: boolean }) {
  const [values, setValues] = useState<RangeValues>(RANGE_DEFAULTS);
  const set = <K extends keyof RangeValues>(key: K, value: RangeValues[K]) => setValues({ ...values, [key]: value });
  const format = (patch: TextStylePatch) => formatTextSelection(environment, patch);
  const off = !enabled || locked;
  const held = locked ? REASON_LAYER_LOCKED : enabled ? undefined : SELECT_RANGE;
  const cleared = (keys: readonly (keyof TextFormatting)[]): TextStylePatch => Object.fromEntries(keys.map((key) => [key, undefined]));
  const number = (key: 'letterSpacing' | 'wordSpacing' | 'size', value: number) => Number.isFinite(value) && set(key, value);
  return (
    <fieldset class="text-range-formatting" title={held}>
      <legend>Selected text formatting</legend>
      <p class="hint">Ranges without a color override inherit the object fill, including gradients and bitmaps.</p>
      <div class="row">
        <button type="button" disabled={off} onClick={() => format({ bold: true })}>Bold selection</button>
        <button type="button" disabled={off} onClick={() => format({ bold: false })}>Unbold selection</button>
        <button type="button" disabled={off} onClick={() => format({ italic: true })}>Italic selection</button>
        <button type="button" disabled={off} onClick={() => format({ italic: false })}>Upright selection</button>
      </div>
      <div class="row">
        <NumberInput label="Range letter spacing" name="Range letter spacing" value={values.letterSpacing} min={RUN_LETTER_SPACING_RANGE.min} max={RUN_LETTER_SPACING_RANGE.max} step={0.5} commit={(value) => number('letterSpacing', value)} />
        <button type="button" disabled={off} onClick={() => format({ letterSpacing: values.letterSpacing })}>Apply range letter spacing</button>
      </div>
      <div class="row">
        <NumberInput label="Range word spacing" name="Range word spacing" value={values.wordSpacing} min={-1000} max={1000} step={0.5} commit={(value) => number('wordSpacing', value)} />
        <button type="button" disabled={off} onClick={() => format({ wordSpacing: values.wordSpacing })}>Apply range word spacing</button>
      </div>
      <div class="row">
        <Choice label="Range kerning" name="Range kerning" value={values.kerning} choices={RANGE_KERNING_CHOICES} change={(kerning) => set('kerning', kerning)} />
        <button type="button" disabled={off} onClick={() => format({ kerning: values.kerning })}>Apply range kerning</button>
      </div>
      <div class="row">
        <button type="button" disabled={off} onClick={() => format(cleared(['letterSpacing', 'wordSpacing', 'kerning']))}>Inherit range spacing</button>
        <button type="button" disabled={off} onClick={() => format(cleared(['color']))}>Inherit range paint</button>
      </div>
      <div class="row">
        <label class="field">
          <span>Range font</span>
          <input type="text" aria-label="Range font" value={values.font} onChange={(event) => set('font', event.currentTarget.value.trim())} />
        </label>
        <button type="button" disabled={off} onClick={() => format({ font: values.font })}>Apply range font</button>
      </div>
      <div class="row">
        <NumberInput label="Range size" name="Range size" value={values.size} min={1} max={1000} commit={(value) => number('size', value)} />
        <button type="button" disabled={off} onClick={() => format({ size: values.size })}>Apply range size</button>
      </div>
      <div class="row">
        <label class="field">
          <span>Range color</span>
          <input type="color" aria-label="Range color" value={values.color} onChange={(event) => set('color', event.currentTarget.value)} />
        </label>
        <button type="button" disabled={off} onClick={() => format({ color: values.color })}>Apply range color</button>
      </div>
      <div class="row">
        <button type="button" disabled={off} onClick={() => format(cleared(TEXT_STYLE_KEYS))}>Clear selected formatting</button>
        <button type="button" disabled={!hasRuns || locked} title={locked ? REASON_LAYER_LOCKED : hasRuns ? undefined : 'The text has no range formatting.'} onClick={() => setTextProperties(environment, { runs: undefined })}>Clear all range formatting</button>
      </div>
    </fieldset>
  );
}

/** The kind of text the panel shows: input, dynamic or static. */
function textHeading(text: TextSettings): string {
  return text.input ? 'INPUT TEXT' : text.dynamicBinding !== undefined ? 'DYNAMIC TEXT' : 'STATIC TEXT';
}

/**
 * What the panel's controls show of a selected text: everything but the
 * content, the run offsets and the box, which each typed character changes.
 */
function panelView(selected: SelectedText): string {
  const { content: _content, runs, ...settings } = selected.shape.text!;
  const shape: Partial<Shape> = { ...selected.shape, text: undefined, x: 0, y: 0, width: 0, height: 0 };
  return JSON.stringify([selected.locked, selected.visible, shape, settings, (runs?.length ?? 0) > 0]);
}

/**
 * The selected text as the panel's controls see it (the canvas editor's
 * working copy included): the same object while only its content, runs or
 * box change, so typing on the canvas does not draw the panel again; the
 * content field follows the content itself.
 */
function useSteadyPanelText(environment: TextPanelEnvironment): SelectedText | null {
  const last = useRef<{ view: string; selected: SelectedText } | null>(null);
  return useComputed(() => {
    const next = panelText(environment);
    if (!next) return (last.current = null);
    const view = panelView(next);
    if (last.current?.view !== view) last.current = { view, selected: next };
    return last.current.selected;
  }).value;
}

/** A value that stays the same object while its JSON form does, so that a new but equal value draws nothing again. */
function useSteady<T>(compute: () => T): T {
  const last = useRef<{ json: string; value: T } | null>(null);
  return useComputed(() => {
    const value = compute();
    const json = JSON.stringify(value) ?? '';
    if (last.current?.json !== json) last.current = { json, value };
    return last.current.value;
  }).value;
}

// While the canvas editor types into the text, the content field takes the new content once typing pauses:
// setting a long text into a text area makes the page lay all of it out again.
const CONTENT_FOLLOW_MS = 300;

/**
 * The "Text content" area: shows the text's content, keeps what the user
 * types into it until it commits, and while the text is typed on the canvas
 * catches up when typing pauses or the field takes the focus.
 */
function ContentField({ shell, environment, id, locked }: { shell: ShellState; environment: TextPanelEnvironment; id: string; locked: boolean }) {
  const field = useRef<HTMLTextAreaElement | null>(null);
  // What the user typed into the field and has not committed (forgotten when another text is selected).
  const typed = useRef<string | null>(null);
  const pending = useRef<number | undefined>(undefined);
  const content = useComputed(() => panelText(environment)?.shape.text?.content ?? '');
  const follow = () => {
    window.clearTimeout(pending.current);
    pending.current = undefined;
    const element = field.current;
    if (!element || typed.current !== null) return;
    if (element.value !== content.peek()) element.value = content.peek();
  };
  useLayoutEffect(() => {
    typed.current = null;
    follow();
  }, [id]);
  useLayoutEffect(
    () =>
      content.subscribe(() => {
        const element = field.current;
        const typing = shell.textPanel.editor.value !== null && element !== null && document.activeElement !== element;
        if (!typing) return follow();
        window.clearTimeout(pending.current);
        pending.current = window.setTimeout(follow, CONTENT_FOLLOW_MS);
      }),
    [content],
  );
  // The field catches up at once when the canvas editor closes.
  useLayoutEffect(() => {
    const stop = effect(() => {
      if (shell.textPanel.editor.value === null && pending.current !== undefined) follow();
    });
    return () => {
      stop();
      window.clearTimeout(pending.current);
    };
  }, []);
  const track = (event: Event) => trackContentSelection(environment, event.currentTarget as HTMLTextAreaElement);
  const set = (patch: Partial<TextSettings>) => setTextProperties(environment, patch);
  return (
    <textarea
      ref={(element) => {
        field.current = element;
        shell.textPanel.contentField.current = element;
      }}
      aria-label="Text content"
      disabled={locked}
      onFocus={() => pending.current !== undefined && follow()}
      onInput={(event) => {
        typed.current = event.currentTarget.value;
      }}
      onChange={(event) => {
        set({ content: event.currentTarget.value.slice(0, TEXT_LENGTH_LIMIT) });
        typed.current = null;
        follow();
        shell.textPanel.editor.value?.finish();
      }}
      onSelect={track}
      onKeyUp={track}
      onPointerUp={track}
    />
  );
}

function TextPanel({ shell, selected: registered }: { shell: ShellState; selected: SelectedText }) {
  const environment = panelEnvironment(shell);
  // Read here as well, so the panel follows the canvas editor's working copy as it changes.
  const selected = useSteadyPanelText(environment) ?? registered;
  const store = shell.current.value;
  const shape = selected.shape;
  const text = shape.text!;
  const locked = selected.locked;
  const editor = shell.textPanel.editor.value;
  const editing = editor !== null || shell.mode.gesture('textEdit').value;
  // The editor reports its selection on every key: the panel draws again only when the formatting there changes.
  const reported = useSteady(() => shell.textPanel.report.value?.formatting ?? null);
  const formatting: TextFormatting = editing && reported ? reported : { ...text };
  // A caret in a text that has characters: the font controls set the style of what is typed next, not of the text.
  const caretOnly = useSteady(() => {
    const report = shell.textPanel.report.value;
    return report !== null && report.start === report.end && report.content !== '';
  }) && editing;
  const set = (patch: Partial<TextSettings>) => setTextProperties(environment, patch);
  const rangeEnabled = useComputed(() => rangeFormattingAvailable(environment)).value;
  const rangeInField = useComputed(() => availableRange(environment) !== null).value;
  const actionsEnabled = !locked && !editing && rangeInField;
  const actionsHeld = locked ? REASON_LAYER_LOCKED : editing ? REASON_TEXT_EDIT : rangeInField ? undefined : SELECT_CONTENT;
  const outlineAvailable = useComputed(() => textOutlineAvailable(outlineEnvironment(shell))).value;
  const fillColour = HEX_COLOUR.test(shape.fill) && !shape.gradient && !shape.bitmap ? shape.fill : '#000000';
  const shownColour = editing ? (formatting.color ?? '#000000') : fillColour;
  return (
    <div class="text-properties" data-canvas-text-properties="" title={locked ? REASON_LAYER_LOCKED : undefined}>
      <h3 class="text-panel-heading">{textHeading(text)}</h3>
      {locked && (
        <p class="hint" role="note">
          {REASON_LAYER_LOCKED}
        </p>
      )}
      <DynamicTextBindingField
        binding={text.dynamicBinding}
        input={text.input === true}
        disabled={locked || editing}
        change={(binding, input) => setTextBinding(environment, binding, input)}
        refuse={(message) => showNotice(store, message)}
      />
      <NumberInput label="Wrap width" name="Text wrap width" value={text.wrapWidth ?? 0} min={0} max={100_000} disabled={locked} commit={(wrapWidth) => set({ wrapWidth })} />
      <p class="hint">Zero expands the field as you type. Drag its blue text handles to wrap and reflow; Selection transform handles scale the whole object.</p>
      <NumberInput
        label="Line spacing %"
        name="Text line spacing"
        value={Math.round((text.lineHeight ?? 1.2) * 100 * 1e6) / 1e6}
        min={50}
        max={500}
        disabled={locked}
        commit={(percent) => set({ lineHeight: percent / 100 })}
      />
      <NumberInput
        label="Letter spacing"
        name="Text letter spacing"
        value={editing ? formatting.letterSpacing : (text.letterSpacing ?? 0)}
        min={TEXT_SPACING_RANGE.min}
        max={TEXT_SPACING_RANGE.max}
        step={0.5}
        placeholder="Mixed"
        disabled={locked}
        commit={(letterSpacing) => set({ letterSpacing })}
      />
      <NumberInput
        label="Word spacing"
        name="Text word spacing"
        value={editing ? formatting.wordSpacing : (text.wordSpacing ?? 0)}
        min={TEXT_SPACING_RANGE.min}
        max={TEXT_SPACING_RANGE.max}
        step={0.5}
        placeholder="Mixed"
        disabled={locked}
        commit={(wordSpacing) => set({ wordSpacing })}
      />
      <Choice
        label="Direction"
        name="Text direction"
        value={text.direction ?? 'ltr'}
        choices={[['ltr', 'Left to right'], ['rtl', 'Right to left']]}
        disabled={locked}
        change={(direction) => set({ direction })}
      />
      <Choice
        label="Kerning"
        name="Text kerning"
        value={editing ? formatting.kerning : (text.kerning ?? 'auto')}
        choices={KERNING_CHOICES}
        disabled={locked}
        change={(kerning) => set({ kerning })}
      />
      <FontFamilyPicker font={editing ? (formatting.font ?? null) : text.font} embedded={embeddedFamilies(store)} disabled={locked} change={(font) => set({ font })} />
      <button
        type="button"
        class="text-outline-button"
        disabled={editing || locked || !outlineAvailable}
        title={editing ? REASON_TEXT_EDIT : locked ? REASON_LAYER_LOCKED : outlineAvailable ? undefined : (editingHeldReason(shell) ?? REASON_NOT_NOW)}
        onClick={() => convertSelectedText(shell)}>
        Convert text to outlines
      </button>
      <p class="hint">Use an installed family, a project font or a comma-separated fallback list.</p>
      <label class="field text-content-field">
        <span>Content</span>
        <ContentField shell={shell} environment={environment} id={shape.id} locked={locked} />
      </label>
      <RangeFormatting environment={environment} enabled={rangeEnabled} hasRuns={(text.runs?.length ?? 0) > 0} locked={locked} />
      <div class="row" role="group" aria-label="Selected text actions" title={actionsHeld}>
        <span>Selected text actions</span>
        <button type="button" disabled={!actionsEnabled} onClick={() => editTextSelection(environment, 'uppercase')}>Uppercase selection</button>
        <button type="button" disabled={!actionsEnabled} onClick={() => editTextSelection(environment, 'lowercase')}>Lowercase selection</button>
        <button type="button" disabled={!actionsEnabled} onClick={() => editTextSelection(environment, 'duplicate')}>Duplicate selected text</button>
        <button type="button" disabled={!actionsEnabled} onClick={() => editTextSelection(environment, 'delete')}>Delete selected text</button>
      </div>
      <p class="hint text-format-hint">
        {caretOnly
          ? 'No characters are selected: Size, Bold, Italic, the font and Text color apply to the text you type next at the caret. Select characters to change them.'
          : 'Select characters on the canvas or in Content to format a range. While editing on the canvas, font controls apply to the selected characters; object paint applies to the whole field.'}
      </p>
      <NumberInput
        label="Size"
        name="Text size"
        value={formatting.size}
        min={1}
        max={1000}
        placeholder="Mixed"
        disabled={locked}
        commit={(size) => set({ size: !Number.isFinite(size) || size === 0 ? 32 : Math.min(1000, Math.max(1, size)) })}
      />
      <Tick label="Bold" name="Text bold" value={formatting.bold} disabled={locked} change={(bold) => set({ bold })} />
      <Tick label="Italic" name="Text italic" value={formatting.italic} disabled={locked} change={(italic) => set({ italic })} />
      <label class="field">
        <span>Text color</span>
        <input
          type="color"
          aria-label="Text color"
          title={editing && formatting.color === undefined ? 'Mixed colors' : 'Character color'}
          value={shownColour}
          disabled={locked}
          onChange={(event) => setTextColor(environment, event.currentTarget.value)}
        />
      </label>
      <Choice label="Align" name="Text alignment" value={text.align} choices={[['left', 'left'], ['center', 'center'], ['right', 'right']]} disabled={locked} change={(align) => set({ align })} />
    </div>
  );
}

function TextPanelEntry({ shell, selected }: { shell: ShellState; selected: SelectedText }) {
  const heading = textHeading(selected.shape.text!);
  const blocked = heldPanel(shell, shell.current.value.state.liveMotionView.value || shell.mode.excludes(liveEditingExclusion).value, liveEditingExclusion);
  usePropertyPanel('text', { heading, blocked, render: () => <TextPanel shell={shell} selected={selected} /> });
  return null;
}

/** Registers the text panel while exactly one text shape of the current layer is selected. */
export function TextPanelRegistration({ shell }: { shell: ShellState }) {
  const selected = useSteadyPanelText(panelEnvironment(shell));
  return selected ? <TextPanelEntry shell={shell} selected={selected} /> : null;
}
