// The project explorer's rules, apart from its view: which rows the tree
// shows in which section, how the keyboard moves through them, where the
// explorer's width may go, and how a typed name becomes a new TypeScript
// file's path.
import { SCRATCHPAD_PATH, isProjectScriptPath, parseFrameScriptPath } from './scriptFiles';
import { displayName, type FrameFile, type ScriptTab } from './scriptWorkspace';

export const EXPLORER_MIN_WIDTH = 156;
export const EXPLORER_MAX_WIDTH = 440;
export const EXPLORER_DEFAULT_WIDTH = 248;
/** Below this workspace width the explorer and the code take turns. */
export const COMPACT_BELOW = 460;
const CODE_MIN_WIDTH = 176;
const INDENT_LEVELS = 5;

export interface ExplorerRow {
  path: string;
  folder: boolean;
  /** Levels below the section's top, at most five for indenting. */
  depth: number;
  /** The display name of a symbol's frames, else the last path segment. */
  label: string;
}

export type SectionTitle = 'TypeScript files' | 'Frame scripts' | 'Project data';

export interface ExplorerSection {
  title: SectionTitle;
  rows: ExplorerRow[];
  /** What the section shows in place of rows: a sentence, or the create button. */
  placeholder?: 'No matching frame scripts.' | 'No frame scripts attached.' | 'Loading files…' | 'create';
}

export interface ExplorerTreeInput {
  listed: readonly string[];
  frameFiles: readonly FrameFile[];
  primaryPath: string;
  tabs: readonly ScriptTab[];
  filter: string;
  collapsed: readonly string[];
  loading: boolean;
  error: boolean;
}

export interface ExplorerTree {
  sections: ExplorerSection[];
  /** Shown when no row remains at all and there is no error. */
  empty?: 'Loading files…' | 'No matching files.';
}

export const isCompactWorkspace = (width: number): boolean => width > 0 && width < COMPACT_BELOW;

/** The widest the explorer may be beside code in a workspace this wide. */
export const explorerMaxWidth = (workspaceWidth: number): number => Math.max(EXPLORER_MIN_WIDTH, Math.min(EXPLORER_MAX_WIDTH, workspaceWidth - CODE_MIN_WIDTH));

export const clampExplorerWidth = (width: number, workspaceWidth: number): number =>
  Math.min(explorerMaxWidth(workspaceWidth), Math.max(EXPLORER_MIN_WIDTH, Number.isFinite(width) ? width : EXPLORER_DEFAULT_WIDTH));

const collator = new Intl.Collator('en', { numeric: true });

const sectionOf = (path: string): SectionTitle => {
  const first = path.split('/', 1)[0];
  return first === 'scripts' ? 'TypeScript files' : first === 'Frames' || first === SCRATCHPAD_PATH ? 'Frame scripts' : 'Project data';
};

const parentOf = (path: string): string => path.slice(0, Math.max(0, path.lastIndexOf('/')));

export function rowLabel(path: string, frameFiles: readonly FrameFile[]): string {
  const shown = displayName(path, frameFiles);
  return shown !== path ? shown : path.slice(path.lastIndexOf('/') + 1);
}

/** Every file the explorer knows: the listed files, the frame files, the scratchpad and open tabs that are no frame tabs. */
export function explorerFiles(input: Pick<ExplorerTreeInput, 'listed' | 'frameFiles' | 'primaryPath' | 'tabs'>): string[] {
  const files = new Set([...input.listed, ...input.frameFiles.map((file) => file.path)]);
  if (input.primaryPath === SCRATCHPAD_PATH) files.add(SCRATCHPAD_PATH);
  for (const tab of input.tabs) if (parseFrameScriptPath(tab.path) === null) files.add(tab.path);
  return [...files];
}

/** The rows of the three sections, in order, with what an empty section shows. */
export function explorerTree(input: ExplorerTreeInput): ExplorerTree {
  const filter = input.filter.trim().toLowerCase();
  const files = explorerFiles(input).filter((path) => filter === '' || displayName(path, input.frameFiles).toLowerCase().includes(filter));
  const folders = new Set<string>();
  for (const path of files) for (let folder = parentOf(path); folder !== ''; folder = parentOf(folder)) folders.add(folder);
  if (filter === '') folders.add('scripts');
  const children = new Map<string, { path: string; folder: boolean }[]>();
  const add = (path: string, folder: boolean) => {
    const parent = parentOf(path);
    children.set(parent, [...(children.get(parent) ?? []), { path, folder }]);
  };
  for (const folder of folders) add(folder, true);
  for (const path of files) if (!folders.has(path)) add(path, false);
  const collapsed = new Set(input.collapsed);
  const rows = new Map<SectionTitle, ExplorerRow[]>();
  const walk = (parent: string, depth: number) => {
    const entries = (children.get(parent) ?? []).sort(
      (a, b) => Number(b.folder) - Number(a.folder) || collator.compare(rowLabel(a.path, input.frameFiles), rowLabel(b.path, input.frameFiles)),
    );
    for (const entry of entries) {
      const section = sectionOf(entry.path);
      rows.set(section, [...(rows.get(section) ?? []), { ...entry, depth: Math.min(depth, INDENT_LEVELS), label: rowLabel(entry.path, input.frameFiles) }]);
      if (entry.folder && !collapsed.has(entry.path)) walk(entry.path, depth + 1);
    }
  };
  walk('', 0);
  const sections: ExplorerSection[] = [];
  const typescript = rows.get('TypeScript files') ?? [];
  if (typescript.length > 0) {
    const noScripts = !files.some((path) => sectionOf(path) === 'TypeScript files');
    const showPlaceholder = filter === '' && !collapsed.has('scripts') && noScripts && !input.error;
    sections.push({ title: 'TypeScript files', rows: typescript, ...(showPlaceholder ? { placeholder: input.loading ? 'Loading files…' : 'create' } : {}) });
  }
  const frames = rows.get('Frame scripts') ?? [];
  sections.push({ title: 'Frame scripts', rows: frames, ...(frames.length === 0 ? { placeholder: filter !== '' ? 'No matching frame scripts.' : 'No frame scripts attached.' } : {}) });
  const data = rows.get('Project data') ?? [];
  if (data.length > 0) sections.push({ title: 'Project data', rows: data });
  const anyRow = sections.some((section) => section.rows.length > 0);
  return anyRow || input.error ? { sections } : { sections, empty: input.loading ? 'Loading files…' : 'No matching files.' };
}

export type RowMove = { focus: string } | { expand: string } | { collapse: string } | null;

/** What a navigation key does on a row: move the focus, expand or collapse a folder, or nothing. */
export function rowKey(rows: readonly ExplorerRow[], path: string, key: string, collapsed: readonly string[]): RowMove {
  const index = rows.findIndex((row) => row.path === path);
  if (index < 0 || rows.length === 0) return null;
  const row = rows[index];
  const open = row.folder && !collapsed.includes(row.path);
  switch (key) {
    case 'ArrowDown':
      return index + 1 < rows.length ? { focus: rows[index + 1].path } : null;
    case 'ArrowUp':
      return index > 0 ? { focus: rows[index - 1].path } : null;
    case 'Home':
      return { focus: rows[0].path };
    case 'End':
      return { focus: rows[rows.length - 1].path };
    case 'ArrowRight':
      if (!row.folder) return null;
      if (!open) return { expand: row.path };
      return rows[index + 1] && parentOf(rows[index + 1].path) === row.path ? { focus: rows[index + 1].path } : null;
    case 'ArrowLeft': {
      if (open) return { collapse: row.path };
      const parent = parentOf(row.path);
      return rows.some((other) => other.path === parent) ? { focus: parent } : null;
    }
    default:
      return null;
  }
}

/** The list without the path's ancestor folders, so that the path shows. */
export function expandedFor(collapsed: readonly string[], path: string): string[] {
  return collapsed.filter((folder) => !path.startsWith(`${folder}/`));
}

export const INVALID_NAME = 'Enter a TypeScript filename, such as player/movement.ts.';

/** The path a typed name creates, or the sentence that refuses it. */
export function newScriptPath(input: string, taken: readonly string[]): { path: string } | { error: string } {
  let name = input.trim();
  if (name.startsWith('scripts/')) name = name.slice('scripts/'.length);
  if (name === '' || name.endsWith('/')) return { error: INVALID_NAME };
  const path = `scripts/${name.endsWith('.ts') ? name : `${name}.ts`}`;
  if (!isProjectScriptPath(path)) return { error: INVALID_NAME };
  const lower = path.toLowerCase();
  const others = taken.map((other) => other.toLowerCase());
  if (others.includes(lower)) return { error: 'That filename is already in use.' };
  if (others.some((other) => other.startsWith(`${lower}/`) || lower.startsWith(`${other}/`))) return { error: 'A file and a folder cannot share the same path.' };
  return { path };
}

/** The text the create form starts with for a chosen folder: its path below "scripts/" and a "/", else nothing. */
export function createFormStart(folder: string | null): string {
  return folder !== null && folder.startsWith('scripts/') ? `${folder.slice('scripts/'.length)}/` : '';
}
