// The Preferences dialog: the working preferences, the code editor's, and
// the workspace, theme, shortcut and plug-in pages. Every change applies at once.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Dialog } from './dialogs';
import { PluginsPage } from './DesktopScreens';
import {
  clampedEntry,
  preferenceRange,
  subscribeCodeEditorPreferences,
  updateCodeEditorPreferences,
  zoomEntry,
  zoomPercent,
  type CodeEditorPreferences,
  type EditorPreferences,
  type NumericPreference,
} from './editorPreferences';
import { desktopHost } from '../host/hostBridge';
import { ShortcutEditor } from './ShortcutEditor';
import type { ShellState } from './shellState';
import { ThemesPage } from './ThemesPage';
import { WorkspacesEditor } from './WorkspacesEditor';

type BooleanPreference = { [K in keyof EditorPreferences]: EditorPreferences[K] extends boolean ? K : never }[keyof EditorPreferences];

function usePreferences(shell: ShellState) {
  const preferences = shell.preferences.value;
  const set = (change: Partial<EditorPreferences>) => (shell.preferences.value = { ...shell.preferences.value, ...change });
  return [preferences, set] as const;
}

function Check({ shell, field, label }: { shell: ShellState; field: Exclude<BooleanPreference, 'paintCoversLines'>; label: string }) {
  const [preferences, set] = usePreferences(shell);
  return (
    <label class="check">
      <input type="checkbox" checked={preferences[field]} onChange={(event) => set({ [field]: event.currentTarget.checked })} />
      {label}
    </label>
  );
}

function NumberField({ shell, field, label }: { shell: ShellState; field: NumericPreference; label: string }) {
  const [preferences, set] = usePreferences(shell);
  const { min, max } = preferenceRange(field);
  return (
    <label class="field">
      <span>{label}</span>
      <input
        type="number"
        min={min}
        max={max}
        value={preferences[field]}
        onChange={(event) => {
          const value = clampedEntry(event.currentTarget.value, preferences[field], min, max);
          event.currentTarget.value = String(value);
          set({ [field]: value });
        }}
      />
    </label>
  );
}

function ChoiceField<K extends 'singleTouch' | 'pressureOpacity'>({ shell, field, label, choices }: { shell: ShellState; field: K; label: string; choices: [EditorPreferences[K], string][] }) {
  const [preferences, set] = usePreferences(shell);
  return (
    <label class="field">
      <span>{label}</span>
      <select value={preferences[field]} onChange={(event) => set({ [field]: event.currentTarget.value })}>
        {choices.map(([value, text]) => (
          <option key={value} value={value}>{text}</option>
        ))}
      </select>
    </label>
  );
}

function ZoomField({ shell, which }: { shell: ShellState; which: 'minCanvasZoom' | 'maxCanvasZoom' }) {
  const [preferences, set] = usePreferences(shell);
  const minimum = which === 'minCanvasZoom';
  const low = minimum ? 0.1 : zoomPercent(preferences.minCanvasZoom);
  const high = minimum ? zoomPercent(preferences.maxCanvasZoom) : 10_000;
  return (
    <label class="field">
      <span>{minimum ? 'Minimum canvas zoom (%)' : 'Maximum canvas zoom (%)'}</span>
      <input
        type="number"
        min={low}
        max={high}
        step={0.1}
        value={zoomPercent(preferences[which])}
        onChange={(event) => {
          const factor = zoomEntry(event.currentTarget.value, preferences[which], low, high);
          event.currentTarget.value = String(zoomPercent(factor));
          set({ [which]: factor });
        }}
      />
    </label>
  );
}

function GeneralPage({ shell }: { shell: ShellState }) {
  return (
    <>
      <Check shell={shell} field="wheelZoom" label="Zoom with the mouse wheel" />
      <p class="hint">When off, hold Ctrl or Command while scrolling to zoom.</p>
      <ZoomField shell={shell} which="minCanvasZoom" />
      <ZoomField shell={shell} which="maxCanvasZoom" />
      <Check shell={shell} field="rulersVisible" label="Show rulers" />
      <Check shell={shell} field="guidesVisible" label="Show guides" />
      <Check shell={shell} field="snapObjects" label="Snap to objects" />
      <Check shell={shell} field="snapGrid" label="Snap to grid" />
      <Check shell={shell} field="snapGuides" label="Snap to guides" />
    </>
  );
}

function TouchPage({ shell }: { shell: ShellState }) {
  return (
    <>
      <Check shell={shell} field="pinchZoom" label="Pinch to zoom canvas" />
      <ChoiceField shell={shell} field="singleTouch" label="One finger on canvas" choices={[['pan', 'Pan canvas'], ['tool', 'Use selected tool'], ['ignore', 'Ignore']]} />
      <p class="hint">Pinch around the midpoint of two fingers. A pen can draw while one-finger touch is set to pan.</p>
    </>
  );
}

function PenBrushPage({ shell }: { shell: ShellState }) {
  const [preferences, set] = usePreferences(shell);
  return (
    <>
      <Check shell={shell} field="pressureSize" label="Pressure controls size" />
      <ChoiceField shell={shell} field="pressureOpacity" label="Pressure controls opacity" choices={[['off', 'Off'], ['initial', 'At stroke start'], ['continuous', 'Throughout stroke']]} />
      {preferences.pressureOpacity !== 'off' && (
        <>
          <NumberField shell={shell} field="contactOpacityMinimum" label="Minimum opacity (%)" />
          <NumberField shell={shell} field="contactOpacityResponse" label="Opacity response" />
          <p class="hint">Use separate Brush objects in Normal or Behind mode. Continuous opacity also requires a fixed nib.</p>
        </>
      )}
      <label class="field">
        <span>Minimum brush size</span>
        <select value={String(preferences.minimumSize)} onChange={(event) => set({ minimumSize: Number(event.currentTarget.value) })}>
          {[0.05, 0.1, 0.25, 0.5].map((value) => (
            <option key={value} value={String(value)}>{`${value * 100}%`}</option>
          ))}
          {![0.05, 0.1, 0.25, 0.5].includes(preferences.minimumSize) && (
            <option value={String(preferences.minimumSize)}>{`${Math.round(preferences.minimumSize * 1000) / 10}%`}</option>
          )}
        </select>
      </label>
      <NumberField shell={shell} field="brushResponse" label="Pressure response" />
      <Check shell={shell} field="tiltNib" label="Tilt controls nib" />
      <Check shell={shell} field="twistNib" label="Twist rotates nib" />
      <Check shell={shell} field="brushScreenSize" label="Keep brush size on screen" />
      <NumberField shell={shell} field="brushSize" label="Brush size" />
      <NumberField shell={shell} field="stabilization" label="Brush stabilization" />
      <NumberField shell={shell} field="brushSmoothing" label="Brush simplify (%)" />
      <Check shell={shell} field="brushOptimize" label="Optimize brush strokes" />
      <Check shell={shell} field="removeCoveredStrokes" label="Remove covered strokes in Merge Drawing" />
    </>
  );
}

function PencilPage({ shell }: { shell: ShellState }) {
  return (
    <>
      <NumberField shell={shell} field="pencilSmoothing" label="Pencil simplify (%)" />
      <Check shell={shell} field="pencilOptimize" label="Optimize pencil lines" />
    </>
  );
}

function CodeEditorPage() {
  const [preferences, setPreferences] = useState<CodeEditorPreferences | null>(null);
  useEffect(() => subscribeCodeEditorPreferences(setPreferences), []);
  if (!preferences) return null;
  return (
    <>
      <label class="field">
        <span>Indent using</span>
        <select value={preferences.indentation} onChange={(event) => updateCodeEditorPreferences({ indentation: event.currentTarget.value as 'spaces' | 'tabs' })}>
          <option value="spaces">Spaces</option>
          <option value="tabs">Tabs</option>
        </select>
      </label>
      <label class="field">
        <span>Indent size</span>
        <select value={String(preferences.indentSize)} onChange={(event) => updateCodeEditorPreferences({ indentSize: Number(event.currentTarget.value) })}>
          {Array.from({ length: 16 }, (_unused, index) => index + 1).map((size) => (
            <option key={size} value={String(size)}>{size}</option>
          ))}
        </select>
      </label>
      <label class="check">
        <input type="checkbox" checked={preferences.detectIndentation} onChange={(event) => updateCodeEditorPreferences({ detectIndentation: event.currentTarget.checked })} />
        Detect indentation from source
      </label>
      <p class="hint">When detection is enabled, the editor uses these settings if it can’t infer the file’s indentation.</p>
      <label class="field">
        <span>Font size (px)</span>
        <input
          type="number"
          min={10}
          max={32}
          value={preferences.fontSize}
          onChange={(event) => {
            const size = Number(event.currentTarget.value);
            if (Number.isInteger(size) && size >= 10 && size <= 32) updateCodeEditorPreferences({ fontSize: size });
            else event.currentTarget.value = String(preferences.fontSize ?? 13);
          }}
        />
      </label>
      <label class="check">
        <input type="checkbox" checked={preferences.wordWrap} onChange={(event) => updateCodeEditorPreferences({ wordWrap: event.currentTarget.checked })} />
        Wrap long lines
      </label>
      <label class="check">
        <input type="checkbox" checked={preferences.lineNumbers} onChange={(event) => updateCodeEditorPreferences({ lineNumbers: event.currentTarget.checked })} />
        Show line numbers
      </label>
    </>
  );
}

export function PreferencesDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const pages: [string, () => preact.ComponentChild][] = [
    ['General', () => <GeneralPage shell={shell} />],
    ['Touch', () => <TouchPage shell={shell} />],
    ['Pen & Brush', () => <PenBrushPage shell={shell} />],
    ['Pencil', () => <PencilPage shell={shell} />],
    ['Workspace', () => <WorkspacesEditor shell={shell} />],
    ['Themes', () => <ThemesPage />],
    ['Code Editor', () => <CodeEditorPage />],
    ['Keyboard Shortcuts', () => <ShortcutEditor shell={shell} />],
    ...(desktopHost ? ([['Plugins', () => <PluginsPage />]] as [string, () => preact.ComponentChild][]) : []),
  ];
  const [selected, setSelected] = useState(0);
  const tabList = useRef<HTMLDivElement>(null);
  const select = (index: number) => {
    setSelected(index);
    tabList.current?.querySelectorAll<HTMLElement>('[role="tab"]')[index]?.focus();
  };
  const onTabKey = (event: KeyboardEvent) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const horizontal = window.innerWidth <= 480;
    const previous = horizontal ? 'ArrowLeft' : 'ArrowUp';
    const next = horizontal ? 'ArrowRight' : 'ArrowDown';
    const count = pages.length;
    let index: number | null = null;
    if (event.key === 'Home') index = 0;
    else if (event.key === 'End') index = count - 1;
    else if (event.key === previous) index = (selected - 1 + count) % count;
    else if (event.key === next) index = (selected + 1) % count;
    if (index === null) return;
    event.preventDefault();
    select(index);
  };
  return (
    <Dialog
      kind="preferences"
      title="Preferences"
      focus='[role="tab"][aria-selected="true"]'
      onClose={onClose}
      footer={
        <>
          <span class="hint">Changes apply immediately.</span>
          <button type="button" onClick={onClose}>Done</button>
        </>
      }
    >
      <div class="preferences-layout">
        <div ref={tabList} role="tablist" aria-label="Preference categories" aria-orientation={window.innerWidth <= 480 ? 'horizontal' : 'vertical'} onKeyDown={(event) => onTabKey(event as unknown as KeyboardEvent)}>
          {pages.map(([name], index) => (
            <button
              key={name}
              type="button"
              role="tab"
              id={`preference-tab-${index}`}
              data-preference-page={name}
              aria-selected={index === selected ? 'true' : 'false'}
              aria-controls={`preference-panel-${index}`}
              tabIndex={index === selected ? 0 : -1}
              onClick={() => setSelected(index)}
            >
              {name}
            </button>
          ))}
        </div>
        {pages.map(([name, render], index) => (
          <section key={name} role="tabpanel" id={`preference-panel-${index}`} aria-labelledby={`preference-tab-${index}`} hidden={index !== selected}>
            <h3>{name}</h3>
            {index === selected && render()}
          </section>
        ))}
      </div>
    </Dialog>
  );
}
