// The state and handlers of one symbol workspace: the workspace model, the
// embedded editor on screen, preview playback, the frame grid's menu, drag,
// keyboard and layer rows, Layer properties and Timeline tools. Made once per
// workspace; the handlers read the workspace's latest props.
import { signal } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import type { Asset, Project, SymbolDefinition } from '../document/records';
import { symbolDuration, symbolLayers } from '../document/symbols';
import type { SymbolArtworkModel } from '../symbols/symbolArtworkModel';
import type { SymbolEditorView } from '../symbols/symbolEditorView';
import type { SymbolEditSession } from '../symbols/symbolSession';
import { blockDropTarget, gridKeyCommand, type BlockDrag, type FrameEdit } from '../symbols/symbolWorkspaceGrid';
import { playbackTracks, SymbolWorkspaceModel, type FrameSelection, type PlaybackTrack, type TimelineToolsMark, type WorkspaceHost } from '../symbols/symbolWorkspaceModel';
import type { StageSimplify } from '../symbols/stageFramePublication';
import type { SharedDrawing, ViewPreferences } from './SymbolArtworkEditor';
import { shortcutActionForEvent, type ShortcutMap } from './shortcuts';

export interface SymbolWorkspaceProps {
  session: SymbolEditSession;
  sceneName: string;
  host: WorkspaceHost;
  symbols: readonly SymbolDefinition[];
  assets: readonly Asset[];
  drawing: SharedDrawing;
  shortcuts: ShortcutMap;
  fps: number;
  /** Lets the editor's Save publish the draft while the workspace is open; the answer unbinds it. */
  bindSave?: (save: () => void) => () => void;
  /** The timeline panel's height in pixels (shared with the main editor's timeline), and the divider that resizes it. */
  timelineHeight?: number;
  timelineResizer?: ComponentChildren;
  /** The main editor's wheel, touch and zoom preferences, which the artwork surface follows. */
  navigation?: ViewPreferences;
  /** The editor state the simplification contexts compare. */
  simplifySource: StageSimplify;
  /** The project's folder, for the local script inspector's scripted sound. */
  readFolder?: () => string | null;
}

/** The frame preview playback shows, with the visible layers' artwork there. */
export interface WorkspacePlayback {
  frame: number;
  tracks: PlaybackTrack[];
}

type Cell = { frame: number; layerId: string };

/** A grid drag: a range selection from its anchor, or a move (copy with Alt, Ctrl or Command) of the selected block. */
type GridDrag = { kind: 'range'; before: FrameSelection } | ({ kind: 'move'; copy: boolean; draft: SymbolDefinition } & BlockDrag);

export class SymbolWorkspaceSession {
  props: SymbolWorkspaceProps;
  readonly workspace: SymbolWorkspaceModel;
  /** The viewport shared by the embedded editors of every frame and layer. */
  readonly viewport = signal<SymbolEditorView | null>(null);
  readonly playing = signal<WorkspacePlayback | null>(null);
  private playback: number | null = null;
  readonly menu = signal<{ x: number; y: number } | null>(null);
  readonly properties = signal<{ layerId: string; epoch: number } | null>(null);
  readonly renaming = signal<string | null>(null);
  private drag: GridDrag | null = null;
  readonly dragTarget = signal<Cell | null>(null);
  readonly timelineTools = signal<{ mark: TimelineToolsMark; scriptFrame?: number } | null>(null);
  readonly grid: { current: HTMLDivElement | null } = { current: null };
  /** The embedded editor on screen; workspace commands flush it. */
  private mounted: SymbolArtworkModel | null = null;

  constructor(props: SymbolWorkspaceProps) {
    this.props = props;
    this.workspace = new SymbolWorkspaceModel(props.host, props.session.definition, props.session.context?.initialFrame ?? 0);
  }

  /** The workspace closes with the component; the editor's Save publishes through it meanwhile. */
  mount(): () => void {
    const unbind = this.props.bindSave?.(() => this.publish());
    return () => {
      this.stopPlayback();
      this.workspace.close();
      unbind?.();
    };
  }

  /** Takes the embedded editor that is now on screen; the answer retires it when another replaces it. */
  showEditor(editor: SymbolArtworkModel): () => void {
    this.mounted = editor;
    return () => editor.retire();
  }

  /** The editor rendered first is the one on screen until its mounting is done. */
  rendered(editor: SymbolArtworkModel): void {
    this.mounted ??= editor;
  }

  readonly flush = (): string | null => this.mounted!.flush();

  /** The opener's simplification source, for a session opened on a stage instance that edits an existing definition. */
  stageSimplify(session: SymbolEditSession): StageSimplify | undefined {
    return session.context && !session.newDefinition ? () => this.props.simplifySource() : undefined;
  }

  readonly stopPlayback = (): void => {
    if (this.playback !== null) cancelAnimationFrame(this.playback);
    this.playback = null;
    this.playing.value = null;
  };

  /** Plays the draft from the current frame, looping over its duration; movie clips run on their own clocks. */
  readonly startPlayback = (): void => {
    const { workspace } = this;
    if (this.flush() !== null) return;
    const played = workspace.draft.peek();
    const length = symbolDuration(played);
    const first = Math.min(workspace.frame.peek(), length - 1);
    const started = performance.now();
    const step = () => {
      const elapsed = (performance.now() - started) / 1000;
      const ticks = Math.floor(elapsed * this.props.fps + 0.0000001);
      const shown = (first + ticks) % length;
      try {
        workspace.playbackCheck(played);
        this.playing.value = { frame: shown, tracks: playbackTracks(played, shown, this.props.symbols, ticks) };
        this.playback = requestAnimationFrame(step);
      } catch (error) {
        this.stopPlayback();
        workspace.message.value = error instanceof Error ? error.message : String(error);
      }
    };
    step();
  };

  readonly togglePlayback = (): void => (this.playing.peek() ? this.stopPlayback() : this.startPlayback());

  /** Any press stops playback. */
  readonly onPointerDownCapture = (): void => {
    if (this.playing.peek()) this.stopPlayback();
  };

  /** A key outside the grid stops playback; the grid's own keys decide for themselves. */
  readonly onKeyDownCapture = (event: KeyboardEvent): void => {
    if (this.playing.peek() && !(event.currentTarget as HTMLElement).querySelector('.symbol-timeline-grid')?.contains(event.target as Node)) this.stopPlayback();
  };

  /** "Save and return to scene", the scene breadcrumb and the editor's Save. */
  readonly publish = (): void => {
    if (this.playing.peek()) this.stopPlayback();
    this.workspace.publish(this.flush);
  };

  readonly cancel = (): void => this.workspace.cancel();

  readonly openNested = (instanceId: string): void => void this.workspace.openNested(instanceId);

  /** The scene breadcrumb and "Save and return to scene". */
  readonly publishDraft = (): void => {
    this.workspace.publish(this.flush);
  };

  readonly moveTo = (frame: number, layer = this.workspace.layer.peek(), extend = false): boolean => this.workspace.moveTo(frame, layer, this.flush, extend);

  /** A frame edit without flushing first. */
  private frameEdit(edit: FrameEdit): unknown {
    const { workspace } = this;
    switch (edit) {
      case 'frame':
      case 'keyframe':
      case 'blank':
      case 'remove-motion':
      case 'remove-shape':
        return workspace.insertFrame(edit);
      case 'remove-keys':
        return workspace.removeKeys();
      case 'copy':
      case 'cut':
        return workspace.copyFrames(edit === 'cut');
      case 'paste':
        return workspace.pasteFrames();
      case 'clear':
        return workspace.clearFrames();
      case 'delete':
        return workspace.deleteFrames();
      case 'script':
        return this.openTimelineTools(workspace.frame.peek());
    }
  }

  /** A frame edit once the embedded editor accepted a flush. */
  readonly flushedEdit = (edit: FrameEdit): void => {
    if (this.flush() === null) this.frameEdit(edit);
  };

  readonly runMenu = (edit: FrameEdit): void => {
    this.menu.value = null;
    this.flushedEdit(edit);
    this.grid.current?.focus({ preventScroll: true });
  };

  readonly closeMenu = (): void => {
    this.menu.value = null;
    this.grid.current?.focus({ preventScroll: true });
  };

  private cancelDrag(): void {
    const current = this.drag;
    this.drag = null;
    this.dragTarget.value = null;
    if (current) this.workspace.selection.value = current.before;
  }

  readonly onGridKey = (event: KeyboardEvent): void => {
    const { workspace } = this;
    const action = shortcutActionForEvent(event, this.props.shortcuts);
    if (this.playing.peek()) {
      this.stopPlayback();
      if (action === 'play' || event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        return;
      }
    }
    const draft = workspace.draft.peek();
    const focus = { frame: workspace.frame.peek(), layerId: workspace.layer.peek(), layers: symbolLayers(draft), duration: symbolDuration(draft) };
    const command = gridKeyCommand({ key: event.key, shift: event.shiftKey, command: event.ctrlKey || event.metaKey, action }, focus);
    if (!command) return;
    event.preventDefault();
    event.stopPropagation();
    if (command.kind === 'play') this.startPlayback();
    else if (command.kind === 'undo') workspace.undo(this.flush);
    else if (command.kind === 'redo') workspace.redo(this.flush);
    else if (command.kind === 'edit') this.flushedEdit(command.edit);
    else if (command.kind === 'copy') workspace.copyFrames(false);
    else if (command.kind === 'move') this.moveTo(command.frame, command.layerId, command.extend);
    else if (command.kind === 'menu') {
      const cell = this.grid.current?.querySelector<HTMLElement>('.symbol-frame-cell.current')?.getBoundingClientRect();
      this.menu.value = { x: cell?.left ?? 0, y: cell?.bottom ?? 0 };
    } else if (this.menu.peek()) this.menu.value = null;
    else if (this.drag) this.cancelDrag();
    else this.moveTo(focus.frame, focus.layerId);
  };

  readonly onGridBlur = (): void => {
    if (this.drag) this.cancelDrag();
  };

  /** Drops a dragged block where the pointer left it. */
  readonly onGridPointerUp = (): void => {
    const current = this.drag;
    this.drag = null;
    this.dragTarget.value = null;
    if (current?.kind !== 'move') return;
    const target = blockDropTarget(
      symbolLayers(this.workspace.draft.peek()).map((candidate) => candidate.id),
      current,
    );
    if (target && this.flush() === null) this.workspace.moveBlock(target.frame, target.layerId, current.copy, current.draft);
  };

  private selectedCell(layerId: string, frame: number): boolean {
    const selection = this.workspace.selection.peek();
    return selection.tracks.includes(layerId) && frame >= selection.start && frame <= selection.end;
  }

  /** A press inside a selected block of more than one cell starts a move; any other starts a range selection. */
  cellDown(event: PointerEvent, layerId: string, frame: number): void {
    if (event.button !== 0 || event.pointerType === 'touch') return;
    const before = this.workspace.selection.peek();
    if (!event.shiftKey && this.selectedCell(layerId, frame) && (before.end > before.start || before.tracks.length > 1)) {
      const at = { frame, layerId };
      this.drag = { kind: 'move', before, from: at, to: at, copy: event.altKey || event.ctrlKey || event.metaKey, draft: this.workspace.draft.peek() };
    } else {
      this.moveTo(frame, layerId, event.shiftKey);
      this.drag = { kind: 'range', before };
    }
    this.grid.current?.focus({ preventScroll: true });
  }

  cellEnter(event: PointerEvent, layerId: string, frame: number): void {
    const current = this.drag;
    if (!current || (event.buttons & 1) === 0) return;
    if (current.kind === 'range') this.moveTo(frame, layerId, true);
    else {
      current.to = { frame, layerId };
      this.dragTarget.value = current.to;
    }
  }

  cellMenu(event: MouseEvent, layerId: string, frame: number): void {
    event.preventDefault();
    if (!this.selectedCell(layerId, frame)) this.moveTo(frame, layerId);
    this.menu.value = { x: event.clientX, y: event.clientY };
  }

  /** Opens the symbol timeline editor over the draft, after the embedded editor was flushed. */
  readonly openTimelineTools = (scriptFrame?: number): void => {
    if (this.playing.peek()) this.stopPlayback();
    if (this.flush() !== null) return;
    this.timelineTools.value = { mark: this.workspace.timelineToolsMark(), scriptFrame };
  };

  readonly closeTimelineTools = (): void => {
    this.timelineTools.value = null;
  };

  /** Timeline tools' apply: the returned definition becomes the draft and the dialog closes. */
  applyTimelineTools(mark: TimelineToolsMark, definition: SymbolDefinition, verify: () => void): string | null {
    verify();
    const answer = this.workspace.applyTimelineTools(mark, definition);
    if (answer === null) this.closeTimelineTools();
    return answer;
  }

  /** Timeline tools' source, read only while the workspace is as it was when they opened. */
  readTimelineToolsSource(mark: TimelineToolsMark): { project: Project; revision: number } {
    this.workspace.checkTimelineTools(mark);
    const source = this.props.host.readSource();
    return { project: source.document, revision: source.revision };
  }

  /** Sets fields of a layer once the embedded editor accepted a flush. */
  setLayerFields(layerId: string, fields: Parameters<SymbolWorkspaceModel['setLayerFields']>[1]): void {
    if (this.flush() === null) this.workspace.setLayerFields(layerId, fields);
  }

  readonly addLayer = (): void => {
    if (this.flush() === null) this.workspace.addLayer();
  };

  readonly deleteLayer = (): void => {
    if (this.flush() === null) this.workspace.deleteLayer(this.workspace.layer.peek());
  };

  /** "Layer properties…" for a layer, stamped with the workspace's epoch. */
  openProperties(layerId: string): void {
    if (this.flush() === null) this.properties.value = { layerId, epoch: this.workspace.epoch.peek() };
  }

  readonly closeProperties = (): void => {
    this.properties.value = null;
  };

  /** "Rename layer": a changed, non-empty name is set once the embedded editor accepted a flush. */
  renameLayer(layerId: string, typed: string, current: string): void {
    const name = typed.trim();
    this.renaming.value = null;
    if (name !== '' && name !== current && this.flush() === null) this.workspace.setLayerFields(layerId, { name });
  }

  /** A layer row dropped on another: above it when dropped on its upper half. */
  dropLayer(event: DragEvent, targetId: string): void {
    event.preventDefault();
    const moved = event.dataTransfer?.getData('text/x-symbol-layer');
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
    if (moved && moved !== targetId && this.flush() === null) this.workspace.moveLayer(moved, targetId, event.clientY < box.top + box.height / 2);
  }

  readonly setDuration = (input: HTMLInputElement): void => {
    if (!this.workspace.setDuration(Number(input.value))) input.value = String(symbolDuration(this.workspace.draft.peek()));
  };
}
