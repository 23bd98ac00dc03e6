// Where the main window shows its script editor: in the canvas or timeline dock
// behind a two-tab strip, or floating over the editor in a movable surface.
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { desktopHost } from '../host/hostBridge';
import { ScriptPanel } from '../scripting/ScriptPanel';
import type { ScriptDock, ScriptLocation } from '../scripting/scriptEditorController';
import { subscribeCodeEditorPreferences } from './editorPreferences';
import type { ShellState } from './shellState';
import { onThemeChange } from './themes';
import './scriptEditor.css';

const editorOptions = { subscribePreferences: subscribeCodeEditorPreferences, subscribeTheme: onThemeChange };

function MainScriptPanel({ shell, location }: { shell: ShellState; location: ScriptLocation }) {
  const editor = shell.scriptEditor;
  const scratchpad = editor.scratchpad.value;
  const store = shell.current.value;
  const opened = editor.openedStore.value;
  const apply = scratchpad ? undefined : (text: string) => editor.commitFrameSource(text);
  const remove = scratchpad ? undefined : () => editor.commitFrameSource(null);
  const folder = store.state.folder.value;
  // A fresh file bridge whenever the panel is shown for another document tab or folder.
  const operate = useMemo(() => editor.fileBridge(), [store, folder]);
  void store.state.document.value;
  return (
    <ScriptPanel
      key={`${editor.generation.value}:${opened === store ? 'same' : 'other'}:${folder ?? ''}`}
      handle={editor.panel}
      source={editor.draft.value}
      onSource={(text) => (editor.draft.value = text)}
      workspace={editor.workspaceOf(store)}
      operate={operate}
      frameFiles={editor.frameFiles()}
      timelineName={shell.symbolSession.value?.definition.name}
      popOut={desktopHost ? undefined : () => editor.openScriptWindow('popup')}
      popOutAlwaysOnTop={desktopHost || !('documentPictureInPicture' in window) ? undefined : () => editor.openScriptWindow('picture-in-picture')}
      frameNumber={scratchpad ? undefined : editor.frame.value + 1}
      savedSource={scratchpad ? undefined : (editor.savedSource.value ?? '')}
      selection={editor.selection.value}
      location={location}
      move={editor.moveScriptEditor}
      close={editor.closeScriptEditor}
      apply={apply}
      remove={remove}
      error={editor.windowError.value}
      editorOptions={editorOptions}
    />
  );
}

const DOCK_NAMES: Record<ScriptDock, string> = { canvas: 'Canvas', timeline: 'Timeline' };

/** A dock's usual content, behind a "Canvas"/"Timeline" and "Script Editor" tab strip while the editor is docked there. */
export function ScriptDockTabs({ shell, dock, children }: { shell: ShellState; dock: ScriptDock; children: ComponentChildren }) {
  const editor = shell.scriptEditor;
  const docked = editor.open.value && !editor.floating.value && !editor.windowOpen.value && editor.dock.value === dock;
  if (!docked) return <>{children}</>;
  const scriptShown = editor.scriptTabSelected.value;
  const choose = (script: boolean) => {
    if (!script) void editor.panel.current?.flush();
    editor.scriptTabSelected.value = script;
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const next = event.key === 'Home' ? false : event.key === 'End' ? true : event.key === 'ArrowLeft' || event.key === 'ArrowRight' ? !scriptShown : null;
    if (next === null) return;
    event.preventDefault();
    choose(next);
    (event.currentTarget as HTMLElement).querySelectorAll<HTMLElement>('[role="tab"]')[next ? 1 : 0]?.focus();
  };
  const id = `script-dock-${dock}`;
  return (
    <div class={`script-dock script-dock-${dock}`}>
      <div class="script-tabs" role="tablist" data-script-panel="" aria-label={`${DOCK_NAMES[dock]} workspace`} onKeyDown={onKeyDown}>
        <button type="button" role="tab" id={`${id}-usual`} aria-selected={!scriptShown} tabIndex={scriptShown ? -1 : 0} onClick={() => choose(false)}>
          {DOCK_NAMES[dock]}
        </button>
        <button type="button" role="tab" id={`${id}-script`} aria-selected={scriptShown} tabIndex={scriptShown ? 0 : -1} onClick={() => choose(true)}>
          Script Editor
        </button>
      </div>
      <div class="script-dock-usual" role="tabpanel" aria-labelledby={`${id}-usual`} hidden={scriptShown}>
        {children}
      </div>
      {scriptShown && (
        <div class="script-surface" role="tabpanel" aria-labelledby={`${id}-script`}>
          <MainScriptPanel shell={shell} location={dock} />
        </div>
      )}
    </div>
  );
}

const TOP_INSET = 32;
const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));

/** The script editor floating over the editor: moved by its title bar (pointer or arrow keys), resized from its corner. */
export function FloatingScriptSurface({ shell }: { shell: ShellState }) {
  const editor = shell.scriptEditor;
  const surface = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const drag = useRef<{ x: number; y: number; left: number; top: number } | null>(null);
  const shown = editor.open.value && editor.floating.value && !editor.windowOpen.value;

  const place = (left: number, top: number) => {
    const element = surface.current;
    const width = element?.offsetWidth ?? 0;
    const height = element?.offsetHeight ?? 0;
    setPosition({ left: clamp(left, 0, window.innerWidth - width), top: clamp(top, TOP_INSET, window.innerHeight - height) });
  };
  useEffect(() => {
    if (!shown) return;
    const onResize = () => position && place(position.left, position.top);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [shown, position]);
  if (!shown) return null;

  const width = clamp(820, 340, window.innerWidth - 16);
  const height = clamp(620, 220, window.innerHeight - 84);
  const style = position
    ? { left: `${position.left}px`, top: `${position.top}px`, width: `${width}px`, height: `${height}px` }
    : { left: `${Math.max(0, (window.innerWidth - width) / 2)}px`, top: `${Math.max(TOP_INSET, (window.innerHeight - height) / 2)}px`, width: `${width}px`, height: `${height}px` };
  const start = () => {
    const rect = surface.current!.getBoundingClientRect();
    return { left: rect.left, top: rect.top };
  };
  return (
    <div ref={surface} class="floating-script-surface" style={style}>
      <button
        type="button"
        class="floating-script-title"
        aria-label="Move script editor window"
        title="Drag or use arrow keys to move"
        onPointerDown={(event) => {
          if (event.button !== 0) return;
          event.currentTarget.setPointerCapture(event.pointerId);
          drag.current = { x: event.clientX, y: event.clientY, ...start() };
        }}
        onPointerMove={(event) => {
          const from = drag.current;
          if (from) place(from.left + event.clientX - from.x, from.top + event.clientY - from.y);
        }}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
        onKeyDown={(event) => {
          const step: Record<string, [number, number]> = { ArrowLeft: [-16, 0], ArrowRight: [16, 0], ArrowUp: [0, -16], ArrowDown: [0, 16] };
          const move = step[event.key];
          if (!move) return;
          event.preventDefault();
          const from = start();
          place(from.left + move[0], from.top + move[1]);
        }}
      >
        Script Editor
      </button>
      <MainScriptPanel shell={shell} location="floating" />
    </div>
  );
}
