// The project explorer beside the open scripts: a tree of every file the
// file bridge offers in three sections, with a filter, keyboard navigation,
// a reveal and a refresh action, and a small form that creates TypeScript
// files. Its settings (shown, width, collapsed folders, filter) live in the
// workspace record so they travel with it; files open through the workspace.
import { useEffect, useRef, useState } from 'preact/hooks';
import { signal, type Signal } from '@preact/signals';
import type { RefObject } from 'preact';
import type { FlushAnswer } from './FrameSourceEditor';
import { failureText, type ScriptFileOperate } from './scriptFiles';
import { isTabDirty, type FrameFile, type ScriptExplorerState, type ScriptWorkspaceSession } from './scriptWorkspace';
import {
  EXPLORER_DEFAULT_WIDTH,
  EXPLORER_MIN_WIDTH,
  clampExplorerWidth,
  createFormStart,
  expandedFor,
  explorerMaxWidth,
  explorerTree,
  isCompactWorkspace,
  newScriptPath,
  rowKey,
  type ExplorerRow,
} from './projectExplorerTree';

export type WorkspaceView = 'code' | 'explorer';

/** What the explorer takes from the script workspace around it. */
export interface ProjectExplorerProps {
  session: Pick<ScriptWorkspaceSession, 'workspace' | 'primaryPath' | 'opening' | 'savedPaths' | 'activePath' | 'openScriptFile' | 'addNewScriptTab' | 'compositionBlocksSwitch'>;
  operate: ScriptFileOperate;
  frameFiles: readonly FrameFile[];
  /** Saves the active document before the compact view switches to the explorer. */
  flush?(): FlushAnswer;
  /** The workspace's measured width (0 before it is measured); without it the explorer measures the element it sits in. */
  workspaceWidth?: number;
  /**
   * In compact mode, which of code and explorer fills the space. Without it the explorer keeps its own choice and
   * marks the element it sits in with the class "explorer-fills" while it fills the space.
   */
  view?: Signal<WorkspaceView>;
}

const fileName = (path: string) => path.slice(path.lastIndexOf('/') + 1);
const parentOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf('/')));

type CreateForm = { input: string; message: string; returnTo: HTMLElement | null };

/** The width of the workspace: the one given, else the measured width of the element the explorer sits in. */
function useWorkspaceWidth(root: RefObject<HTMLElement | null>, given: number | undefined): number {
  const [measured, setMeasured] = useState(0);
  useEffect(() => {
    const parent = root.current?.parentElement;
    if (given !== undefined || !parent || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setMeasured(parent.clientWidth));
    observer.observe(parent);
    return () => observer.disconnect();
  }, [given === undefined]);
  return given ?? measured;
}

/** The project's file list from the file bridge, listed on mount and on refresh; one listing at a time. */
function useFileListing(operate: ScriptFileOperate) {
  const [listed, setListed] = useState<string[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const refreshing = useRef(false);
  const refresh = async () => {
    if (refreshing.current) return;
    refreshing.current = true;
    setLoading(true);
    setError('');
    try {
      const answer = await operate({ op: 'list' });
      if (!Array.isArray(answer)) throw new Error('The file list was unavailable.');
      setListed(answer.filter((path): path is string => typeof path === 'string'));
    } catch (failure) {
      setError(`Could not list project files. ${failureText(failure)}`);
    } finally {
      refreshing.current = false;
      setLoading(false);
    }
  };
  useEffect(() => void refresh(), []);
  return { listed, loading, error, refresh };
}

/** The row that last had focus, and focusing a row by its path once it is rendered. */
function useRowFocus(root: RefObject<HTMLElement | null>) {
  const [lastFocused, setLastFocused] = useState<string | null>(null);
  const pendingFocus = useRef<string | null>(null);
  const focusRendered = (path: string): boolean => {
    const element = root.current?.querySelector<HTMLElement>(`[data-explorer-path="${CSS.escape(path)}"]`);
    if (!element) return false;
    element.focus();
    element.scrollIntoView?.({ block: 'nearest' });
    return true;
  };
  // A row asked to take focus before it was rendered gets it once it is.
  useEffect(() => {
    const path = pendingFocus.current;
    if (path !== null && focusRendered(path)) pendingFocus.current = null;
  });
  const focusPath = (path: string) => {
    setLastFocused(path);
    // The row may already be on screen, and the same row asked again renders nothing new.
    pendingFocus.current = focusRendered(path) ? null : path;
  };
  return { lastFocused, setLastFocused, focusPath };
}

export function ProjectExplorer(props: ProjectExplorerProps) {
  const { session } = props;
  const workspace = session.workspace.value;
  const settings = workspace.explorer;
  const root = useRef<HTMLElement>(null);
  const [ownView] = useState(() => signal<WorkspaceView>('code'));
  const view = props.view ?? ownView;
  const workspaceWidth = useWorkspaceWidth(root, props.workspaceWidth);
  const compact = isCompactWorkspace(workspaceWidth);
  useEffect(() => {
    if (!props.view) root.current?.parentElement?.classList.toggle('explorer-fills', compact && view.value === 'explorer');
  });
  const { listed, loading, error, refresh } = useFileListing(props.operate);
  const [form, setForm] = useState<CreateForm | null>(null);
  const [filterCollapse, setFilterCollapse] = useState<{ search: string; list: string[] }>({ search: '', list: [] });
  const { lastFocused, setLastFocused, focusPath } = useRowFocus(root);
  const [previewWidth, setPreviewWidth] = useState<number | null>(null);
  const formInput = useRef<HTMLInputElement>(null);

  const setSettings = (change: Partial<ScriptExplorerState>) => {
    const current = session.workspace.value;
    session.workspace.value = { ...current, explorer: { ...current.explorer, ...change } };
  };
  const search = settings.search;
  const collapsed = search.trim() !== '' ? (filterCollapse.search === search ? filterCollapse.list : []) : settings.collapsed;
  const setCollapsed = (list: string[]) => (search.trim() !== '' ? setFilterCollapse({ search, list }) : setSettings({ collapsed: list }));
  const known = [...new Set([...listed, ...session.savedPaths.value])];
  const tree = explorerTree({
    listed: known,
    frameFiles: props.frameFiles,
    primaryPath: session.primaryPath,
    tabs: workspace.tabs,
    filter: search,
    collapsed,
    loading,
    error: error !== '',
  });
  const rows = tree.sections.flatMap((section) => section.rows);
  const active = session.activePath();
  const focusRow = rows.find((row) => row.path === lastFocused)?.path ?? rows.find((row) => row.path === active)?.path ?? rows[0]?.path;

  const toggle = (path: string) => setCollapsed(collapsed.includes(path) ? collapsed.filter((folder) => folder !== path) : [...collapsed, path]);
  const open = (path: string) => void session.openScriptFile(path);

  const onRowKey = (event: KeyboardEvent, row: ExplorerRow) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      if (row.folder) toggle(row.path);
      else open(row.path);
      return;
    }
    const move = rowKey(rows, row.path, event.key, collapsed);
    if (!move) return;
    event.preventDefault();
    if ('focus' in move) focusPath(move.focus);
    else if ('expand' in move) setCollapsed(collapsed.filter((folder) => folder !== move.expand));
    else setCollapsed([...collapsed, move.collapse]);
  };

  const reveal = () => {
    const path = session.activePath();
    setSettings({ search: '', collapsed: expandedFor(settings.collapsed, path) });
    focusPath(path);
  };

  const showForm = (folder?: string) => {
    const focused = rows.find((row) => row.path === lastFocused);
    const chosen = folder ?? (focused?.folder ? focused.path : parentOf(focused?.path ?? session.activePath()));
    const input = createFormStart(chosen === '' ? null : chosen);
    setForm({ input, message: '', returnTo: document.activeElement as HTMLElement | null });
    requestAnimationFrame(() => {
      const element = formInput.current;
      element?.focus();
      element?.setSelectionRange(input.length, input.length);
    });
  };
  const closeForm = () => {
    const returnTo = form?.returnTo;
    setForm(null);
    // The opener may have been inside the tree, which the form replaced: find it again by its name once the tree is back.
    const label = returnTo?.getAttribute('aria-label');
    requestAnimationFrame(() => {
      const again = returnTo?.isConnected ? returnTo : label ? root.current?.querySelector<HTMLElement>(`[aria-label="${CSS.escape(label)}"]`) : null;
      again?.focus();
    });
  };
  const create = () => {
    if (!form || session.compositionBlocksSwitch()) return;
    const answer = newScriptPath(form.input, [...known, ...workspace.tabs.map((tab) => tab.path)]);
    if ('error' in answer) {
      setForm({ ...form, message: answer.error });
      return;
    }
    session.opening.value = null;
    session.addNewScriptTab(answer.path);
    setForm(null);
    setSettings({ search: '', collapsed: expandedFor(session.workspace.value.explorer.collapsed, answer.path) });
    if (compact) view.value = 'code';
    else focusPath(answer.path);
  };

  const showExplorer = async () => {
    await props.flush?.();
    view.value = 'explorer';
  };

  const onFilterKey = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown' && focusRow) {
      event.preventDefault();
      focusPath(focusRow);
    } else if (event.key === 'Enter' && search.trim() !== '') {
      event.preventDefault();
      const target = rows.find((row) => row.path === lastFocused && !row.folder) ?? rows.find((row) => !row.folder);
      if (target) open(target.path);
    } else if (event.key === 'Escape' && search !== '') {
      event.preventDefault();
      event.stopPropagation();
      setSettings({ search: '' });
    }
  };

  const width = previewWidth ?? clampExplorerWidth(settings.width, workspaceWidth || EXPLORER_DEFAULT_WIDTH + 176);
  const visible = compact ? view.value === 'explorer' : settings.visible;
  const dirty = new Set(workspace.tabs.filter(isTabDirty).map((tab) => tab.path));
  const opening = session.opening.value;
  const rowState = { collapsed, active, focusRow, lastFocused, opening, dirty };
  const rowActions = { setLastFocused, onRowKey, toggle, open, showForm };

  return (
    <aside
      ref={root}
      class={`project-explorer${visible ? '' : ' folded'}${compact ? ` compact compact-${view.value}` : ''}`}
      aria-label="Project Explorer"
      style={compact ? undefined : { width: `${visible ? width : 34}px` }}
    >
      {!compact && visible && <ExplorerDivider value={width} max={explorerMaxWidth(workspaceWidth)} workspaceWidth={workspaceWidth} onPreview={setPreviewWidth} onCommit={(next) => setSettings({ width: next })} />}
      <ExplorerHeader compact={compact} view={view} shown={settings.visible} onShowExplorer={() => void showExplorer()} onToggle={() => setSettings({ visible: !settings.visible })} />
      {visible && (
        <>
          <div class="explorer-actions">
            <button type="button" aria-label="New TypeScript file" title="New TypeScript file in the selected script folder" onClick={() => showForm()}>+</button>
            <button type="button" aria-label="Reveal active file" title="Reveal the active file" onClick={reveal}>◎</button>
            <button type="button" aria-label="Refresh project files" title="Refresh project files" onClick={() => void refresh()}>↻</button>
          </div>
          <input
            type="search"
            class="explorer-filter"
            placeholder="Filter files…"
            aria-label="Filter project files"
            value={search}
            onInput={(event) => {
              setSettings({ search: event.currentTarget.value });
              setFilterCollapse({ search: event.currentTarget.value, list: [] });
            }}
            onKeyDown={onFilterKey}
          />
          {error && !form && <p class="explorer-status" role="alert">{error}</p>}
          {!error && opening && <p class="explorer-status" role="status">{`Opening ${fileName(opening)}…`}</p>}
          {form ? (
            <CreateFileForm form={form} setForm={setForm} input={formInput} loading={loading} onCreate={create} onClose={closeForm} />
          ) : (
            <div class="explorer-tree" role="tree" aria-label="Project files">
              {tree.sections.map((section) => (
                <div key={section.title} role="group" aria-label={section.title} class="explorer-section">
                  <p class="explorer-section-title" aria-hidden="true">{section.title}</p>
                  {section.rows.map((row) => renderRow(row, rowState, rowActions))}
                  {section.placeholder === 'create' ? (
                    <button type="button" class="explorer-create-first" onClick={() => showForm('scripts')}>Create a TypeScript file</button>
                  ) : section.placeholder ? (
                    <p class="explorer-placeholder">{section.placeholder}</p>
                  ) : null}
                </div>
              ))}
              {tree.empty && <p class="explorer-placeholder">{tree.empty}</p>}
            </div>
          )}
        </>
      )}
    </aside>
  );
}

/** The header: in compact mode the switch between code and explorer, else the explorer's fold toggle. */
function ExplorerHeader(props: { compact: boolean; view: Signal<WorkspaceView>; shown: boolean; onShowExplorer(): void; onToggle(): void }) {
  const { view, shown } = props;
  return (
    <header class="explorer-header">
      {props.compact ? (
        <>
          <h3>Project files</h3>
          <div role="group" aria-label="Script workspace view" class="explorer-switch">
            <button type="button" aria-pressed={view.value === 'code'} onClick={() => (view.value = 'code')}>Code</button>
            <button type="button" aria-pressed={view.value === 'explorer'} onClick={props.onShowExplorer}>Project Explorer</button>
          </div>
        </>
      ) : (
        <button type="button" class="explorer-toggle" aria-expanded={shown} title={shown ? 'Hide Project Explorer' : 'Show Project Explorer'} onClick={props.onToggle}>
          <span class="explorer-heading">Project Explorer</span>
          <span aria-hidden="true">{shown ? ' ▾' : ' ‹'}</span>
        </button>
      )}
    </header>
  );
}

/** The form that creates a TypeScript file; Escape in its path field closes it. */
function CreateFileForm(props: { form: CreateForm; setForm(form: CreateForm): void; input: RefObject<HTMLInputElement | null>; loading: boolean; onCreate(): void; onClose(): void }) {
  const { form, setForm } = props;
  return (
    <form
      class="explorer-create"
      aria-label="New TypeScript file"
      onSubmit={(event) => {
        event.preventDefault();
        props.onCreate();
      }}
    >
      <p class="explorer-create-label">New TypeScript file</p>
      <input
        ref={props.input}
        aria-label="New file path"
        placeholder="folder/file.ts"
        value={form.input}
        onInput={(event) => setForm({ ...form, input: event.currentTarget.value, message: '' })}
        onKeyDown={(event) => {
          if (event.key !== 'Escape') return;
          event.preventDefault();
          event.stopPropagation();
          props.onClose();
        }}
      />
      {form.message && <p class="explorer-status" role="alert">{form.message}</p>}
      <div class="explorer-create-buttons">
        <button type="button" onClick={props.onClose}>Cancel</button>
        <button type="submit" disabled={form.input.trim() === '' || props.loading}>Create</button>
      </div>
    </form>
  );
}

interface RowState {
  collapsed: string[];
  active: string;
  focusRow: string | undefined;
  lastFocused: string | null;
  opening: string | null;
  dirty: Set<string>;
}

interface RowActions {
  setLastFocused(path: string): void;
  onRowKey(event: KeyboardEvent, row: ExplorerRow): void;
  toggle(path: string): void;
  open(path: string): void;
  showForm(folder?: string): void;
}

/** One tree row: its item button, and under the scripts folder the button that creates a file in it. */
function renderRow(row: ExplorerRow, state: RowState, actions: RowActions) {
  const expanded = !state.collapsed.includes(row.path);
  const current = row.path === state.active;
  const underScripts = row.folder && (row.path === 'scripts' || row.path.startsWith('scripts/'));
  return (
    <div key={row.path} class={`explorer-row${current ? ' current' : ''}`} style={{ paddingLeft: `${row.depth * 10}px` }}>
      <button
        type="button"
        role="treeitem"
        data-explorer-path={row.path}
        class={row.folder && row.path === state.lastFocused && row.path === state.focusRow ? 'highlighted' : undefined}
        tabIndex={row.path === state.focusRow ? 0 : -1}
        title={row.path}
        aria-current={current ? 'true' : undefined}
        aria-expanded={row.folder ? expanded : undefined}
        aria-busy={row.path === state.opening ? 'true' : undefined}
        onFocus={() => actions.setLastFocused(row.path)}
        onKeyDown={(event) => actions.onRowKey(event, row)}
        onClick={() => (row.folder ? actions.toggle(row.path) : actions.open(row.path))}
      >
        <span class="explorer-mark" aria-hidden="true">{row.folder ? (expanded ? '▾' : '▸') : ''}</span>
        <span class={`explorer-icon${row.folder ? ' explorer-folder' : ''}`} aria-hidden="true">{row.folder ? '' : row.path.endsWith('.ts') ? 'TS' : row.path.endsWith('.json') ? '{}' : 'ƒ'}</span>
        <span class="explorer-name">{row.label}</span>
        {!row.folder && state.dirty.has(row.path) && <span class="explorer-dirty" aria-label="unsaved">●</span>}
      </button>
      {underScripts && (
        <button type="button" class="explorer-add" aria-label={`New file in ${row.path}`} title={`New TypeScript file in ${row.path}`} onClick={() => actions.showForm(row.path)}>
          +
        </button>
      )}
    </div>
  );
}

/** The divider on the explorer's left edge: dragging left widens it; the width is previewed live and stored on release. */
function ExplorerDivider(props: { value: number; max: number; workspaceWidth: number; onPreview(value: number | null): void; onCommit(value: number): void }) {
  const drag = useRef<{ pointer: number; start: number; from: number; current: number } | null>(null);
  const clamp = (value: number) => Math.round(Math.min(props.max, Math.max(EXPLORER_MIN_WIDTH, value)));
  const cancel = () => {
    if (!drag.current) return;
    drag.current = null;
    props.onPreview(null);
  };
  // A change of the workspace's width cancels a drag.
  useEffect(() => cancel, [props.workspaceWidth]);
  return (
    <div
      class="explorer-divider"
      role="separator"
      tabIndex={0}
      aria-label="Resize Project Explorer"
      aria-orientation="vertical"
      aria-valuemin={EXPLORER_MIN_WIDTH}
      aria-valuemax={props.max}
      aria-valuenow={props.value}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.currentTarget.setPointerCapture(event.pointerId);
        drag.current = { pointer: event.pointerId, start: event.clientX, from: props.value, current: props.value };
      }}
      onPointerMove={(event) => {
        const state = drag.current;
        if (!state || state.pointer !== event.pointerId) return;
        state.current = clamp(state.from - (event.clientX - state.start));
        props.onPreview(state.current);
      }}
      onPointerUp={() => {
        const state = drag.current;
        cancel();
        if (state && state.current !== state.from) props.onCommit(state.current);
      }}
      onPointerCancel={cancel}
      onDblClick={() => props.onCommit(EXPLORER_DEFAULT_WIDTH)}
      onKeyDown={(event) => {
        const step = event.shiftKey ? 50 : 10;
        const next = event.key === 'ArrowLeft' ? props.value + step : event.key === 'ArrowRight' ? props.value - step : event.key === 'Home' ? EXPLORER_MIN_WIDTH : event.key === 'End' ? props.max : null;
        if (next === null) return;
        event.preventDefault();
        props.onCommit(clamp(next));
      }}
    />
  );
}
