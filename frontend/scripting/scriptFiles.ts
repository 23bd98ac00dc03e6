// Everything the script editor shows as a file goes through one function,
// `operate`, served by the main window for the document tab that opened the
// editor: the project's TypeScript files under "scripts/" (listed by the
// host, saved with a compare-and-swap commit), a few read-only project data
// files, and the document's frame scripts as virtual files under "Frames/",
// whose saves are ordinary undoable document edits.
import { applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { openProjectStore, projectOperation } from '../document/projectStore';
import type { Project } from '../document/records';
import { setFrameScript } from '../document/timelineRecords';
import { createSymbolFrameSourceOwner } from './symbolFrameSourceOwner';

export type ScriptFileCommand =
  | { op: 'list' }
  | { op: 'read'; path: string }
  | { op: 'save'; path: string; expected: string | null; text: string }
  | { op: 'remove'; path: string; expected: string | null };

/** What a "save" answers: nothing, or the host's warning when the file was written but not fully confirmed. */
export type ScriptSaveAnswer = null | { warning: string };

export type ScriptFileOperate = (command: ScriptFileCommand) => Promise<unknown>;

export const SCRATCHPAD_PATH = 'Scratchpad';

const RESERVED_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i;
const PATH_COMPONENT = /^[A-Za-z0-9_-][A-Za-z0-9_.-]*$/;

/** A project TypeScript file: "scripts/…/name.ts" whose every component is a safe portable name. */
export function isProjectScriptPath(path: string): boolean {
  if (!path.startsWith('scripts/') || !path.endsWith('.ts')) return false;
  return path.split('/').every((part) => PATH_COMPONENT.test(part) && !part.endsWith('.') && !RESERVED_NAME.test(part));
}

/** "Frames/Frame <n>" for the timeline being edited; "Frames/<symbol id as JSON, URI-encoded>/Frame <n>" for a symbol's. */
export function frameScriptPath(frame: number, symbolId?: string): string {
  const name = `Frame ${frame + 1}`;
  return symbolId === undefined ? `Frames/${name}` : `Frames/${encodeURIComponent(JSON.stringify(symbolId))}/${name}`;
}

const FRAME_PATH = /^Frames\/(?:([^/]+)\/)?Frame ([1-9][0-9]*)$/;

/** A frame path read back: its 0-based frame and whether it names a symbol's folder, or null for any other path. */
export function parseFrameScriptPath(path: string): { frame: number; segment: string | null } | null {
  const match = FRAME_PATH.exec(path);
  return match ? { frame: Number(match[2]) - 1, segment: match[1] ?? null } : null;
}

const MANIFEST_PARTS = { scene: 'scenes', timeline: 'timelines', vectors: 'vectors' } as const;

/** The read-only data files of a project folder: "project.json", "settings/export.json" and the manifest's part files. */
export function projectDataPaths(manifest: string | null): string[] {
  const paths = ['project.json', 'settings/export.json'];
  let record: unknown = null;
  try {
    record = manifest === null ? null : JSON.parse(manifest);
  } catch {
    record = null;
  }
  if (record === null || typeof record !== 'object') return paths;
  for (const [field, folder] of Object.entries(MANIFEST_PARTS)) {
    const value = (record as Record<string, unknown>)[field];
    if (typeof value === 'string' && new RegExp(`^${folder}/[A-Za-z0-9_-]+\\.json$`).test(value)) paths.push(value);
  }
  return paths;
}

/** The text form of a failure, as the workspace shows it: "Error: " and the message for an error object. */
export function failureText(error: unknown): string {
  return error instanceof Error ? `Error: ${error.message}` : String(error);
}

/** What the file bridge needs of the main window. */
export interface ScriptFileHost {
  current(): EditorStore;
  /** An edit or another operation is in progress. */
  editing(): boolean;
  /** The symbol whose timeline is open for editing in the main window, or null. */
  editedSymbol(): { id: string; name: string } | null;
  /** Shows a text in the main window's error line. */
  showError(text: string): void;
}

const PROJECT_CHANGED = 'Project changed. Reopen the script editor.';
const FRAME_UNAVAILABLE = 'Frame unavailable.';

interface FrameTarget {
  frame: number;
  /** The symbol whose timeline holds the frame, or null for the document's own timeline. */
  symbolId: string | null;
  timeline: { duration: number; frameScripts?: { frame: number; source: string }[] };
}

function frameTarget(host: ScriptFileHost, project: Project, path: string, parsed: { frame: number; segment: string | null }): FrameTarget {
  const edited = host.editedSymbol();
  if (parsed.segment !== null && edited) throw new Error('Return to the scene to edit another symbol’s frame scripts.');
  let symbolId: string | null = null;
  let timeline: FrameTarget['timeline'] | undefined = project;
  if (parsed.segment !== null) {
    const symbol = (project.symbols ?? []).find((candidate) => frameScriptPath(parsed.frame, candidate.id) === path);
    symbolId = symbol?.id ?? null;
    timeline = symbol?.timeline;
  } else if (edited) {
    symbolId = edited.id;
    timeline = (project.symbols ?? []).find((candidate) => candidate.id === edited.id)?.timeline;
  }
  if (!timeline || parsed.frame >= timeline.duration || host.editing()) throw new Error(FRAME_UNAVAILABLE);
  return { frame: parsed.frame, symbolId, timeline };
}

/**
 * Captures the current document tab, its folder and the document's id and
 * answers the `operate` function for them. Every command, and every awaited
 * step, checks that the capture still holds.
 */
export function createScriptFileBridge(host: ScriptFileHost): ScriptFileOperate {
  const store = host.current();
  const folder = store.state.folder.value;
  const documentId = store.state.document.value.id;
  const check = () => {
    const current = host.current();
    if (current !== store || current.state.folder.value !== folder || current.state.document.value.id !== documentId) throw new Error(PROJECT_CHANGED);
  };
  const dataPaths = () => (folder === null ? [] : projectDataPaths(store.state.manifest.value));

  const frameCommand = (command: Exclude<ScriptFileCommand, { op: 'list' }>, parsed: { frame: number; segment: string | null }): unknown => {
    const target = frameTarget(host, store.state.document.value, command.path, parsed);
    const current = target.timeline.frameScripts?.find((entry) => entry.frame === target.frame)?.source ?? null;
    if (command.op === 'read') return current ?? '';
    if (command.expected !== current) throw new Error('Frame source changed. Reopen this tab before applying.');
    const next = command.op === 'save' ? command.text : null;
    if (next === current) return null;
    const label = next === null ? 'Remove frame source' : 'Apply frame source';
    const { frame, symbolId } = target;
    let change = (document: Project) => setFrameScript(document, frame, next);
    if (symbolId === null) {
      // The document's own checks run on a copy first, so a refusal reaches the tab as its sentence.
      change(structuredClone(store.state.document.value));
    } else {
      // A symbol's frame is changed on the owner's validated copy, which refuses when the document moved meanwhile.
      const owner = createSymbolFrameSourceOwner(() => ({ project: store.state.document.value, revision: store.state.revision.value }));
      try {
        const prepared = owner.prepare([{ symbolId, frame, source: next }]);
        owner.assertCurrent();
        check();
        const symbol = prepared.symbols!.find((entry) => entry.id === symbolId)!;
        change = (document) => {
          document.symbols = document.symbols!.map((entry) => (entry.id === symbolId ? symbol : entry));
        };
      } finally {
        owner.dispose();
      }
    }
    if (!applyEdit(store, label, change)) throw new Error('Wait for the current edit to finish.');
    return null;
  };

  return async (command) => {
    check();
    if (command.op === 'list') {
      const scripts = folder === null ? [] : await projectOperation('listScripts', { project: folder });
      check();
      const listed = Array.isArray(scripts) ? scripts.filter((path): path is string => typeof path === 'string') : [];
      return [...dataPaths(), ...listed];
    }
    const parsed = parseFrameScriptPath(command.path);
    if (parsed) return frameCommand(command, parsed);
    if (command.op === 'read' && dataPaths().includes(command.path)) {
      const text = await openProjectStore(folder!).read(command.path);
      check();
      return text;
    }
    if (!isProjectScriptPath(command.path) || command.op === 'remove') throw new Error('Invalid TypeScript file path.');
    if (folder === null) throw new Error('Save the project to a folder before saving script files.');
    const projectStore = openProjectStore(folder);
    if (command.op === 'read') {
      const text = await projectStore.read(command.path);
      check();
      return text;
    }
    const answer = await projectStore.commit(command.path, command.text, command.expected);
    check();
    const warning = answer && typeof answer === 'object' && typeof answer.warning === 'string' && answer.warning !== '' ? answer.warning : null;
    if (warning === null) return null;
    host.showError(warning);
    return { warning } satisfies ScriptSaveAnswer;
  };
}

/**
 * The frame files the main window offers: the frame scripts of the timeline
 * being edited, then, unless a symbol's timeline is edited, those of every
 * symbol's timeline in library order.
 */
export function frameFilesOf(project: Project, editedSymbol: { id: string } | null): { path: string; symbolName?: string }[] {
  const edited = editedSymbol ? project.symbols?.find((symbol) => symbol.id === editedSymbol.id)?.timeline : project;
  const files: { path: string; symbolName?: string }[] = (edited?.frameScripts ?? []).map((entry) => ({ path: frameScriptPath(entry.frame) }));
  if (editedSymbol) return files;
  for (const symbol of project.symbols ?? []) {
    for (const entry of symbol.timeline?.frameScripts ?? []) files.push({ path: frameScriptPath(entry.frame, symbol.id), symbolName: symbol.name });
  }
  return files;
}
