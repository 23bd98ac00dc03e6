// The frame scripts of a symbol's own timeline as the symbol timeline editor
// lends them to the frame source editor: an isolated owner of one frame's
// script on one draft state, the enclosing check that ties the owner to the
// editor's state, and the save road (persist, apply, remove) by which saved
// text becomes one local undo step of the draft.
import { cloneJson, contentStamp } from '../base/plainData';
import type { FrameScript, Project, SymbolDefinition } from '../document/records';
import { symbolDuration } from '../document/symbols';
import type { SymbolTimelineDraft } from './symbolTimelineDraft';

export const CHOOSE_FRAME = 'Choose an existing original symbol timeline frame.';
export const SOURCE_CHANGED = 'Isolated symbol frame source changed. Reopen the source editor.';
export const SOURCE_CONTEXT = 'Symbol source editing context changed. Close and reopen the source editor.';
export const INSPECTOR_CONTEXT = 'Symbol inspector source or context changed. Close and reopen the inspector.';
export const EDITOR_CLOSED = 'Local source editor closed.';
export const TEXT_CHANGED = 'Local source text changed during preparation. Try saving again.';
export const CANDIDATE_CHANGED = 'Prepared local source candidate changed.';
export const EDITOR_CHANGED = 'Local source editor changed.';
export const UNSAVED_FRAME = 'Frame changes still need to be saved. Retry or discard this draft.';
export const APPLIED = 'Local frame source applied to the draft. Apply the symbol timeline to keep it in the project.';
export const REMOVED = 'Local frame source removed from the draft. Apply the symbol timeline to keep it in the project.';
/** The text a new frame script starts with. */
export const INITIAL_SCRIPT = '// Code goes here.\n';

/** What the isolated owner reads each time it is used. */
export interface IsolatedFrameReading {
  project: Project;
  revision: number;
  definition: SymbolDefinition;
  frame: number;
  validateEnclosing: () => void;
}

/** The owner of one symbol frame's script at one draft state. */
export interface IsolatedFrameSource {
  readonly project: Project;
  readonly revision: number;
  readonly definition: SymbolDefinition;
  readonly frame: number;
  /** Fails when the enclosing check fails, or when the definition, frame, revision or content changed. */
  assertCurrent(): void;
  /** The frame's script text, when it has one. */
  script(): string | undefined;
  /** A new definition with the frame's script set to the text, or removed when there is none. */
  prepareCandidate(text: string | undefined): SymbolDefinition;
  release(): void;
}

const scriptAt = (definition: SymbolDefinition, frame: number) => definition.timeline?.frameScripts?.find((entry) => entry.frame === frame)?.source;

/** Opens the owner of one frame script of a definition that has a timeline. */
export function openIsolatedFrameSource(read: () => IsolatedFrameReading): IsolatedFrameSource {
  const first = read();
  const { project, revision, definition, frame } = first;
  if (!definition?.timeline || !Number.isSafeInteger(frame) || frame < 0 || frame >= symbolDuration(definition)) throw new Error(CHOOSE_FRAME);
  const stamp = contentStamp(definition);
  let released = false;
  const assertCurrent = () => {
    if (released) throw new Error(SOURCE_CHANGED);
    const now = read();
    now.validateEnclosing();
    if (now.definition !== definition || now.frame !== frame || now.revision !== revision || now.project !== project || contentStamp(now.definition) !== stamp) {
      throw new Error(SOURCE_CHANGED);
    }
  };
  assertCurrent();
  return Object.freeze({
    project,
    revision,
    definition,
    frame,
    assertCurrent,
    script() {
      assertCurrent();
      return scriptAt(definition, frame);
    },
    prepareCandidate(text: string | undefined) {
      assertCurrent();
      if (text !== undefined && typeof text !== 'string') throw new Error(SOURCE_CHANGED);
      const candidate = cloneJson(definition);
      const timeline = candidate.timeline!;
      const others = (timeline.frameScripts ?? []).filter((entry) => entry.frame !== frame);
      const scripts: FrameScript[] = text === undefined ? others : [...others, { frame, source: text }].sort((a, b) => a.frame - b.frame);
      if (scripts.length > 0) timeline.frameScripts = scripts;
      else delete timeline.frameScripts;
      assertCurrent();
      return candidate;
    },
    release() {
      released = true;
    },
  });
}

/** The editor state whose change makes an open local tool stale. */
export interface LocalToolState {
  draft: SymbolDefinition;
  symbols: readonly SymbolDefinition[];
  assets: Project['assets'];
  frame: number;
  layer: string;
  undoList: readonly unknown[];
  redoList: readonly unknown[];
  historyOwner: unknown;
  playing: boolean;
  artworkEditing: boolean;
  buttonTest: boolean;
  sampledStage: boolean;
}

/** A check that fails with the message when the editor's state moved away from the state it was made in. */
export function enclosingCheck(read: () => LocalToolState, message: string): () => void {
  const start = read();
  const fields = ['draft', 'symbols', 'assets', 'frame', 'layer', 'undoList', 'redoList', 'historyOwner'] as const;
  return () => {
    const now = read();
    if (fields.some((field) => now[field] !== start[field]) || now.playing || now.artworkEditing || now.buttonTest || now.sampledStage) throw new Error(message);
  };
}

/** The draft as the local tools see it: a definition without a timeline gets an empty one of one frame. */
export function localSourceDefinition(draft: SymbolDefinition): SymbolDefinition {
  return draft.timeline ? draft : { ...draft, timeline: { duration: 1, keys: [] } };
}

/** The 1-based numbers of the frames other than this one that carry scripts, in order. */
export function otherScriptFrames(definition: SymbolDefinition, frame: number): number[] {
  return (definition.timeline?.frameScripts ?? [])
    .map((entry) => entry.frame)
    .filter((entry) => entry !== frame)
    .sort((a, b) => a - b)
    .map((entry) => entry + 1);
}

/** The open frame source editor as the save road sees it. */
export interface LocalSourceEditor {
  /** The text the editor holds now. */
  text(): string;
}

export type LocalSaveMode = 'persist' | 'apply' | 'remove';

/** What the symbol timeline editor gives its local frame source tool. */
export interface LocalFrameSourceHost {
  draft: SymbolTimelineDraft;
  /** The opener's current source project and its revision. */
  readSourceProject(): { project: Project; revision: number };
  /** The editor state for the enclosing check. */
  readState(): LocalToolState;
}

/** The open frame source editor with its owner, and the save road that writes its text into the draft. */
export class LocalFrameSourceTool {
  private owner: IsolatedFrameSource | undefined;
  private editor: LocalSourceEditor | undefined;
  /** Set when closing found unsaved text; Apply of the whole editor waits while it is set. */
  unsaved = false;

  constructor(private readonly host: LocalFrameSourceHost) {}

  get open(): boolean {
    return this.owner !== undefined;
  }

  get frame(): number | undefined {
    return this.owner?.frame;
  }

  /** Opens the owner on the current frame of the draft; from "Script…", a frame without a script gets the initial text at once. */
  openSource(editor: LocalSourceEditor, createScript = false): string {
    this.release();
    this.owner = this.makeOwner();
    this.editor = editor;
    const text = this.owner.script();
    if (text !== undefined || !createScript) return text ?? '';
    this.save('persist', editor, INITIAL_SCRIPT);
    return INITIAL_SCRIPT;
  }

  private makeOwner(): IsolatedFrameSource {
    const source = this.host.draft.draft.value;
    const definition = localSourceDefinition(source);
    const validateEnclosing = enclosingCheck(() => this.host.readState(), SOURCE_CONTEXT);
    return openIsolatedFrameSource(() => {
      const { project, revision } = this.host.readSourceProject();
      const draft = this.host.draft.draft.value;
      return { project, revision, definition: draft === source ? definition : draft, frame: this.host.draft.view.value.frame, validateEnclosing };
    });
  }

  /**
   * Saves the editor's text (remove passes none). Answers the status to show; throws the failure for the tool's
   * alert. Persist keeps the editor open on a fresh owner; apply and remove close it.
   */
  save(mode: LocalSaveMode, editor: LocalSourceEditor, text?: string): string {
    const owner = this.owner;
    // 1. Still the open editor, on a current owner.
    if (!owner || editor !== this.editor) throw new Error(EDITOR_CLOSED);
    owner.assertCurrent();
    const next = mode === 'remove' ? undefined : (text ?? editor.text());
    // 2. Unchanged text changes nothing.
    if (next === scriptAt(owner.definition, owner.frame)) {
      if (mode !== 'persist') this.close();
      return '';
    }
    // 3. The candidate, proved unchanged through the opener's validation.
    const candidate = owner.prepareCandidate(next);
    if (mode !== 'remove' && text === undefined && editor.text() !== next) throw new Error(TEXT_CHANGED);
    const stamp = contentStamp(candidate);
    this.host.draft.opener.validate(candidate);
    if (contentStamp(candidate) !== stamp) throw new Error(CANDIDATE_CHANGED);
    if (editor !== this.editor || owner !== this.owner) throw new Error(EDITOR_CHANGED);
    // 4. One local undo step when the draft changes.
    if (contentStamp(candidate) !== contentStamp(this.host.draft.draft.value)) {
      const draft = this.host.draft;
      if (!draft.editSymbolDraft(() => cloneJson(candidate), false)) throw new Error(draft.status.value);
    }
    // 5. Persist reopens on the new draft; apply and remove close.
    if (mode === 'persist') {
      owner.release();
      this.owner = this.makeOwner();
      return '';
    }
    this.close();
    return mode === 'apply' ? APPLIED : REMOVED;
  }

  /** Flushes and closes; when the flush reports unsaved text the editor stays open and the answer is the notice. */
  requestClose(flush: () => boolean): string {
    if (!this.owner) return '';
    if (flush()) {
      this.unsaved = true;
      return UNSAVED_FRAME;
    }
    this.close();
    return '';
  }

  /** "Discard local frame draft": closes without saving. */
  discard(): void {
    this.close();
  }

  close(): void {
    this.release();
    this.editor = undefined;
    this.unsaved = false;
  }

  private release(): void {
    this.owner?.release();
    this.owner = undefined;
  }
}

/** What decides whether "Edit local frame source" and "Inspect local timeline scripts" can be used. */
export interface LocalToolsRule {
  /** The draft has a `timeline`. */
  timeline: boolean;
  playing: boolean;
  artworkEditing: boolean;
  buttonTest: boolean;
  /** The frame source editor or the script inspector is open. */
  toolOpen: boolean;
  /** The script compiler, editor and inspector are present in this build. */
  scripting: boolean;
}

export function localScriptToolsDisabled(rule: LocalToolsRule): boolean {
  return !rule.scripting || !rule.timeline || rule.playing || rule.artworkEditing || rule.buttonTest || rule.toolOpen;
}
