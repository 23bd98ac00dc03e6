// The symbol workspace: the full-window editor of one symbol, with its
// breadcrumbs, the artwork of the current layer and frame in an embedded
// artwork editor, and a compact timeline of the symbol's own layers with its
// own undo. Nothing reaches the document until "Save and return to scene".
import { useSignal } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Asset, Project, Shape, SymbolDefinition } from '../document/records';
import { frameSimplifyContext, librarySimplifyContext } from '../symbols/simplificationSources';
import { tweenAtFrame, tweenKind } from '../motion/timelineTweens';
import { expandSymbolArtwork, symbolLayerArtworkAt } from '../motion/symbolPlayback';
import { shortcutActionForEvent, type ShortcutMap } from './shortcuts';
import { BASE_LAYER_ID, symbolDuration, symbolLayers } from '../document/symbols';
import { SymbolArtworkModel } from '../symbols/symbolArtworkModel';
import { plainSymbolContext, symbolFrameContext, type SymbolEditContext } from '../symbols/symbolEditContext';
import type { SymbolEditSession } from '../symbols/symbolSession';
import { FRAME_LIMIT, playbackTracks, SymbolWorkspaceModel, type PlaybackTrack, type WorkspaceHost } from '../symbols/symbolWorkspaceModel';
import { SymbolArtworkEditor, type SharedDrawing, type ViewPreferences } from './SymbolArtworkEditor';
import { SymbolLayerProperties } from './SymbolLayerProperties';
import { SymbolTimelineLoader } from './SymbolTimelineLoader';
import type { TimelineToolsMark } from '../symbols/symbolWorkspaceModel';
import type { SymbolEditorView } from '../symbols/symbolEditorView';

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
  simplifySource: () => { project: Project; history: unknown; session: unknown; revision: number };
  /** The project's folder, for the local script inspector's scripted sound. */
  readFolder?: () => string | null;
}

const SHOWN_FRAMES_PAST_END = 5;
const DEFAULT_TIMELINE_HEIGHT = 267;
const MAX_SHOWN_FRAMES = 120;

export default function SymbolWorkspace(props: SymbolWorkspaceProps) {
  const { session, host, symbols, assets, drawing } = props;
  const [workspace] = useState(() => new SymbolWorkspaceModel(host, session.definition, session.context?.initialFrame ?? 0));
  useEffect(() => () => workspace.close(), []);
  const draft = workspace.draft.value;
  const frame = workspace.frame.value;
  const layerId = workspace.layer.value;
  const epoch = workspace.epoch.value;
  const layers = symbolLayers(draft);
  const duration = symbolDuration(draft);
  const readOnly = workspace.readOnly();
  const viewport = useSignal<SymbolEditorView | null>(null);

  const editor = useMemo(() => {
    const definition: SymbolDefinition = { ...draft, shapes: workspace.frameArtwork() };
    return new SymbolArtworkModel(
      {
        validate: (artwork) => workspace.validateFrameArtwork(artwork),
        apply: (artwork, guard) => {
          guard();
          return workspace.applyFrameArtwork(artwork);
        },
        cancel: () => workspace.cancel(),
        navigate: (instanceId) => workspace.openNested(instanceId),
        historyCommand: (redo) => (redo ? workspace.redo() : workspace.undo()),
        simplify: simplifyRoad(),
      },
      definition,
    );
  }, [draft, frame, layerId, epoch]);
  // Workspace commands flush the editor that is on screen; one that another frame, layer or draft replaced is retired.
  const mounted = useRef(editor);
  useEffect(() => {
    mounted.current = editor;
    return () => editor.retire();
  }, [editor]);
  const flush = () => mounted.current.flush();
  // A session opened on a stage instance lends its source to the timeline tools for simplifying a stored key.
  const source = useRef(props.simplifySource);
  source.current = props.simplifySource;
  const stageSimplify = useMemo(() => (session.context && !session.newDefinition ? () => source.current() : undefined), [session]);

  /**
   * The simplification road of the current frame: the session's library
   * context for a static symbol's base artwork, the frame context for a
   * symbol with a timeline or button states on a frame that holds a key.
   */
  function simplifyRoad() {
    const current = symbolLayers(draft).find((candidate) => candidate.id === layerId);
    const staticSymbol = draft.timeline === undefined && draft.buttonStates === undefined;
    if (session.newDefinition || !current) return undefined;
    if (staticSymbol) {
      if (layerId !== BASE_LAYER_ID || frame !== 0) return undefined;
      return (readArtwork: () => Shape[]) =>
        librarySimplifyContext(() => ({ ...props.simplifySource(), symbolId: draft.id, context: '', eligible: true, artwork: readArtwork() }));
    }
    if (!current.keys.some((key) => key.frame === frame)) return undefined;
    const location = { layerId, frame };
    return (readArtwork: () => Shape[]) =>
      frameSimplifyContext(() => ({ ...props.simplifySource(), definition: workspace.draft.peek(), location, context: '', eligible: true, artwork: readArtwork() }));
  }

  const context = useMemo((): SymbolEditContext => {
    const base = session.context ?? plainSymbolContext(draft);
    if (frame >= duration) return base;
    try {
      return symbolFrameContext(base, draft, layerId, frame, symbols);
    } catch {
      return base;
    }
  }, [draft, frame, layerId, symbols]);

  const layer = layers.find((candidate) => candidate.id === layerId);
  const [playing, setPlaying] = useState<{ frame: number; tracks: PlaybackTrack[] } | null>(null);
  const playback = useRef<number | null>(null);
  const stopPlayback = () => {
    if (playback.current !== null) cancelAnimationFrame(playback.current);
    playback.current = null;
    setPlaying(null);
  };
  useEffect(() => () => stopPlayback(), []);
  // The editor's Save publishes the draft, as "Save and return to scene" does.
  const publishRef = useRef(() => {});
  publishRef.current = () => {
    if (playing) stopPlayback();
    workspace.publish(flush);
  };
  useEffect(() => props.bindSave?.(() => publishRef.current()), []);
  /** Plays the draft from the current frame, looping over its duration; movie clips run on their own clocks. */
  const startPlayback = () => {
    if (flush() !== null) return;
    const played = workspace.draft.peek();
    const length = symbolDuration(played);
    const first = Math.min(workspace.frame.peek(), length - 1);
    const started = performance.now();
    const step = () => {
      const elapsed = (performance.now() - started) / 1000;
      const ticks = Math.floor(elapsed * props.fps + 0.0000001);
      const shown = (first + ticks) % length;
      try {
        workspace.playbackCheck(played);
        setPlaying({ frame: shown, tracks: playbackTracks(played, shown, symbols, ticks) });
        playback.current = requestAnimationFrame(step);
      } catch (error) {
        stopPlayback();
        workspace.message.value = error instanceof Error ? error.message : String(error);
      }
    };
    step();
  };
  const moveTo = (nextFrame: number, nextLayer = layerId, extend = false) => workspace.moveTo(nextFrame, nextLayer, flush, extend);
  const selection = workspace.selection.value;
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [properties, setProperties] = useState<{ layerId: string; epoch: number } | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  /** A grid drag: a range selection from its anchor, or a move (copy with Alt, Ctrl or Command) of the selected block. */
  const drag = useRef<
    | { kind: 'range'; before: typeof selection }
    | { kind: 'move'; before: typeof selection; from: { frame: number; layerId: string }; to: { frame: number; layerId: string }; copy: boolean; draft: SymbolDefinition }
    | null
  >(null);
  const [dragTarget, setDragTarget] = useState<{ frame: number; layerId: string } | null>(null);
  const cancelDrag = () => {
    const current = drag.current;
    drag.current = null;
    setDragTarget(null);
    if (current) workspace.selection.value = current.before;
  };
  const closeMenu = () => {
    setMenu(null);
    grid.current?.focus({ preventScroll: true });
  };
  const owned = layer && layer.keys.length > 0 ? tweenAtFrame(layer, frame) : undefined;
  const coveringTween = owned ? tweenKind(owned.span) : undefined;
  const menuItems: [string, () => unknown, boolean][] = [
    ['Insert frame', () => workspace.insertFrame('frame'), layer?.locked === true || duration >= FRAME_LIMIT],
    ['Insert keyframe', () => workspace.insertFrame('keyframe'), layer?.locked === true],
    ['Convert to keyframe', () => workspace.insertFrame('keyframe'), layer?.locked === true || frame >= duration],
    ['Insert blank keyframe', () => workspace.insertFrame('blank'), layer?.locked === true],
    ...(coveringTween === 'motion' ? ([['Remove motion tween', () => workspace.insertFrame('remove-motion'), layer?.locked === true]] as [string, () => unknown, boolean][]) : []),
    ...(coveringTween === 'shape' ? ([['Remove shape tween', () => workspace.insertFrame('remove-shape'), layer?.locked === true]] as [string, () => unknown, boolean][]) : []),
    ['Remove keyframes', () => workspace.removeKeys(), selection.tracks.some((id) => layers.find((candidate) => candidate.id === id)?.locked)],
    ['Copy frames', () => workspace.copyFrames(false), frame >= duration],
    ['Cut frames', () => workspace.copyFrames(true), frame >= duration],
    ['Paste frames', () => workspace.pasteFrames(), workspace.clipboard === null],
    ['Clear frames', () => workspace.clearFrames(), frame >= duration],
    ['Delete frames', () => workspace.deleteFrames(), frame >= duration],
    ['Script…', () => openTimelineTools(frame), frame >= duration],
  ];
  useEffect(() => {
    if (menu) grid.current?.parentElement?.querySelector<HTMLElement>('.symbol-frame-menu button:not(:disabled)')?.focus();
  }, [menu]);
  const runMenu = (run: () => unknown) => {
    setMenu(null);
    if (flush() === null) run();
    grid.current?.focus({ preventScroll: true });
  };
  const selectedCell = (rowId: string, index: number) => selection.tracks.includes(rowId) && index >= selection.start && index <= selection.end;
  const grid = useRef<HTMLDivElement>(null);
  const shown = Math.min(FRAME_LIMIT, Math.max(duration + SHOWN_FRAMES_PAST_END, frame + 1), Math.max(MAX_SHOWN_FRAMES, frame + 1));
  const kind = draft.defaultPlayback === 'movie' ? 'Movie clip' : 'Graphic symbol';

  const nextKey = (direction: 1 | -1) => {
    const frames = (layer?.keys ?? []).map((key) => key.frame);
    const found = direction > 0 ? frames.find((candidate) => candidate > frame) : [...frames].reverse().find((candidate) => candidate < frame);
    return found ?? frame;
  };
  const onGridKey = (event: KeyboardEvent) => {
    const rows = [...layers].reverse();
    const row = rows.findIndex((candidate) => candidate.id === layerId);
    const command = event.ctrlKey || event.metaKey;
    const key = event.key.toLowerCase();
    const extend = event.shiftKey;
    let handled = true;
    const action = shortcutActionForEvent(event, props.shortcuts);
    if (playing) {
      stopPlayback();
      if (action === 'play' || event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        return;
      }
    }
    if (action === 'play') startPlayback();
    else if (action === 'undo') workspace.undo(flush);
    else if (action === 'redo') workspace.redo(flush);
    else if (action === 'frame') flush() === null && workspace.insertFrame('frame');
    else if (action === 'keyframe') flush() === null && workspace.insertFrame('keyframe');
    else if (action === 'blank') flush() === null && workspace.insertFrame('blank');
    else if (action === 'removeKeys') flush() === null && workspace.removeKeys();
    else if (action === 'removeFrames') flush() === null && workspace.deleteFrames();
    else if (event.key === 'ContextMenu' || (event.shiftKey && event.key === 'F10')) {
      const cell = grid.current?.querySelector<HTMLElement>('.symbol-frame-cell.current')?.getBoundingClientRect();
      setMenu({ x: cell?.left ?? 0, y: cell?.bottom ?? 0 });
    } else if (event.key === 'Escape') {
      if (menu) setMenu(null);
      else if (drag.current) cancelDrag();
      else moveTo(frame, layerId);
    } else if (command && event.key === 'ArrowRight') moveTo(nextKey(1), layerId, extend);
    else if (command && event.key === 'ArrowLeft') moveTo(nextKey(-1), layerId, extend);
    else if (command && key === 'c') workspace.copyFrames(false);
    else if (command && key === 'x') flush() === null && workspace.copyFrames(true);
    else if (command && key === 'v') flush() === null && workspace.pasteFrames();
    else if (event.key === 'Delete' || event.key === 'Backspace') flush() === null && workspace.clearFrames();
    else if (event.key === 'ArrowRight') moveTo(Math.min(FRAME_LIMIT - 1, frame + 1), layerId, extend);
    else if (event.key === 'ArrowLeft') moveTo(Math.max(0, frame - 1), layerId, extend);
    else if (event.key === 'ArrowUp' && row > 0) moveTo(frame, rows[row - 1].id, extend);
    else if (event.key === 'ArrowDown' && row < rows.length - 1) moveTo(frame, rows[row + 1].id, extend);
    else if (event.key === 'Home') moveTo(0, layerId, extend);
    else if (event.key === 'End') moveTo(duration - 1, layerId, extend);
    else handled = false;
    if (handled) {
      event.preventDefault();
      event.stopPropagation();
    }
  };

  const [timelineTools, setTimelineTools] = useState<{ mark: TimelineToolsMark; scriptFrame?: number } | null>(null);
  /** Opens the symbol timeline editor over the draft, after the embedded editor was flushed. */
  const openTimelineTools = (scriptFrame?: number) => {
    if (playing) stopPlayback();
    if (flush() !== null) return;
    setTimelineTools({ mark: workspace.timelineToolsMark(), scriptFrame });
  };
  const closeTimelineTools = () => setTimelineTools(null);

  return (
    <section
      class="symbol-workspace"
      aria-label="Symbol editing workspace"
      onPointerDownCapture={() => playing && stopPlayback()}
      onKeyDownCapture={(event) => {
        if (playing && !(event.currentTarget as HTMLElement).querySelector('.symbol-timeline-grid')?.contains(event.target as Node)) stopPlayback();
      }}
    >
      <header class="symbol-workspace-header">
        <nav class="symbol-breadcrumbs" aria-label="Symbol breadcrumbs">
          <button type="button" title="Save symbol changes and return to the scene" onClick={() => workspace.publish(flush)}>
            {props.sceneName}
          </button>
          {session.parent && (
            <>
              <span aria-hidden="true">/</span>
              <button type="button" disabled={workspace.dirty} onClick={() => workspace.returnToParent()}>
                {session.parent.definition.name}
              </button>
            </>
          )}
          <span aria-hidden="true">/</span>
          <strong>{draft.name}</strong>
        </nav>
        <span class="symbol-kind">
          {kind}
          {session.context ? ' · In place' : ''}
        </span>
        <div class="symbol-workspace-actions">
          <button type="button" title="Timeline tools" onClick={() => openTimelineTools()}>Timeline tools…</button>
          <button type="button" class="primary" onClick={() => workspace.publish(flush)}>Save and return to scene</button>
          <button type="button" onClick={() => workspace.cancel()}>Cancel symbol editing</button>
        </div>
      </header>
      {workspace.message.value !== '' && (
        <p class="feedback error" role="alert">
          {workspace.message.value}
        </p>
      )}
      <div class="symbol-workspace-surface">
        <SymbolArtworkEditor
          key={`${layerId}/${frame}/${epoch}`}
          model={editor}
          context={playing ? (session.context ?? plainSymbolContext(draft)) : context}
          playbackTracks={playing?.tracks}
          symbols={symbols}
          assets={assets}
          drawing={drawing}
          embedded
          readOnly={readOnly || playing !== null}
          outline={layer?.outline ? (layer.outlineColor ?? '#00a6b8') : null}
          navigate={(instanceId) => void workspace.openNested(instanceId)}
          stageCamera={session.stageCamera}
          inPlace={session.context !== undefined}
          navigation={props.navigation}
          viewport={viewport}
          onCancel={() => workspace.cancel()}
        />
      </div>
      {props.timelineResizer}
      <section class="symbol-timeline" id="symbol-timeline-panel" aria-label="Symbol timeline" style={{ height: `${props.timelineHeight ?? DEFAULT_TIMELINE_HEIGHT}px` }}>
        <div class="symbol-timeline-bar">
          <button type="button" aria-pressed={playing !== null} onClick={() => (playing ? stopPlayback() : startPlayback())}>
            {playing ? 'Stop symbol preview' : 'Play symbol preview'}
          </button>
          <button type="button" disabled={workspace.past.value.length === 0} onClick={() => workspace.undo(flush)}>Undo symbol timeline change</button>
          <button type="button" disabled={workspace.future.value.length === 0} onClick={() => workspace.redo(flush)}>Redo symbol timeline change</button>
          <label class="field">
            <span>Frames</span>
            <input
              type="number"
              min={1}
              max={FRAME_LIMIT}
              step={1}
              value={duration}
              onChange={(event) => {
                if (!workspace.setDuration(Number(event.currentTarget.value))) event.currentTarget.value = String(symbolDuration(workspace.draft.peek()));
              }}
            />
          </label>
          <button type="button" disabled={layer?.locked || frame >= FRAME_LIMIT - 1} onClick={() => flush() === null && workspace.insertFrame('frame')}>Insert frame</button>
          <button type="button" disabled={layer?.locked} onClick={() => flush() === null && workspace.insertFrame('keyframe')}>Insert symbol keyframe</button>
          <button type="button" disabled={layer?.locked} onClick={() => flush() === null && workspace.insertFrame('blank')}>Insert blank symbol keyframe</button>
          <button
            type="button"
            disabled={layer?.locked || frame === 0 || frame >= duration}
            onClick={() => flush() === null && workspace.removeKeys()}
          >
            Remove keyframes
          </button>
          <button type="button" onClick={() => flush() === null && workspace.addLayer()}>Add symbol layer</button>
          <button type="button" disabled={layerId === BASE_LAYER_ID || layer?.locked} onClick={() => flush() === null && workspace.deleteLayer(layerId)}>Delete layer</button>
        </div>
        <div
          class="symbol-timeline-grid"
          ref={grid}
          role="grid"
          aria-label="Symbol frame grid"
          tabIndex={0}
          onKeyDown={onGridKey}
          onBlur={() => drag.current && cancelDrag()}
          onPointerUp={() => {
            const current = drag.current;
            drag.current = null;
            setDragTarget(null);
            if (current?.kind !== 'move') return;
            const rows = layers.map((candidate) => candidate.id);
            const shift = current.to.frame - current.from.frame;
            const layerShift = rows.indexOf(current.to.layerId) - rows.indexOf(current.from.layerId);
            if (shift === 0 && layerShift === 0) return;
            const top = rows.reduce((best, id) => (current.before.tracks.includes(id) ? Math.max(best, rows.indexOf(id)) : best), -1);
            const start = current.before.start + shift;
            if (flush() === null) workspace.moveBlock(start, rows[top + layerShift] ?? '', current.copy, current.draft);
          }}
        >
          <div class="symbol-timeline-row header" role="row">
            <span class="symbol-layer-name" role="columnheader">Layer</span>
            {Array.from({ length: shown }, (_, index) => (
              <span key={index} role="columnheader" class={index === frame ? 'symbol-frame-head current' : 'symbol-frame-head'}>
                {index % 5 === 0 ? index + 1 : ''}
              </span>
            ))}
          </div>
          {[...layers].reverse().map((row) => {
            const keys = new Set(row.keys.map((key) => key.frame));
            return (
              <div key={row.id} role="row" class={row.id === layerId ? 'symbol-timeline-row current' : 'symbol-timeline-row'}>
                <span class="symbol-layer-name" role="rowheader">
                  {renaming === row.id ? (
                    <input
                      class="symbol-layer-rename"
                      aria-label="Rename layer"
                      maxLength={80}
                      value={row.name}
                      ref={(element) => element?.focus()}
                      onKeyDown={(event) => {
                        event.stopPropagation();
                        if (event.key === 'Escape') setRenaming(null);
                        if (event.key === 'Enter') event.currentTarget.blur();
                      }}
                      onBlur={(event) => {
                        const name = event.currentTarget.value.trim();
                        setRenaming(null);
                        if (name !== '' && name !== row.name && flush() === null) workspace.setLayerFields(row.id, { name });
                      }}
                    />
                  ) : (
                    <button
                      type="button"
                      class="symbol-layer-button"
                      onClick={() => moveTo(frame, row.id)}
                      onDblClick={() => setRenaming(row.id)}
                      draggable={row.id !== BASE_LAYER_ID}
                      onDragStart={(event) => event.dataTransfer?.setData('text/x-symbol-layer', row.id)}
                      onDragOver={(event) => event.preventDefault()}
                      onDrop={(event) => {
                        event.preventDefault();
                        const moved = event.dataTransfer?.getData('text/x-symbol-layer');
                        const box = event.currentTarget.getBoundingClientRect();
                        if (moved && moved !== row.id && flush() === null) workspace.moveLayer(moved, row.id, event.clientY < box.top + box.height / 2);
                      }}
                    >
                      {row.name}
                    </button>
                  )}
                  <button
                    type="button"
                    class="symbol-layer-toggle"
                    aria-label={`Layer properties… ${row.name}`}
                    title="Layer properties…"
                    onClick={() => flush() === null && setProperties({ layerId: row.id, epoch: workspace.epoch.peek() })}
                  >
                    …
                  </button>
                  <button
                    type="button"
                    class="symbol-layer-toggle"
                    aria-label={`${row.visible ? 'Hide' : 'Show'} ${row.name}`}
                    aria-pressed={!row.visible}
                    onClick={() => flush() === null && workspace.setLayerFields(row.id, { visible: !row.visible })}
                  >
                    {row.visible ? '●' : '○'}
                  </button>
                  <button
                    type="button"
                    class="symbol-layer-toggle"
                    aria-label={`${row.locked ? 'Unlock' : 'Lock'} ${row.name}`}
                    aria-pressed={row.locked}
                    onClick={() => flush() === null && workspace.setLayerFields(row.id, { locked: !row.locked })}
                  >
                    {row.locked ? '■' : '□'}
                  </button>
                </span>
                {Array.from({ length: shown }, (_, index) => {
                  const classes = ['symbol-frame-cell'];
                  if (index >= duration) classes.push('past-end');
                  if (keys.has(index)) classes.push(row.keys.find((key) => key.frame === index)!.shapes.length > 0 ? 'key' : 'blank-key');
                  if (selectedCell(row.id, index)) classes.push('selected');
                  if (index === frame && row.id === layerId) classes.push('current');
                  if (playing?.frame === index) classes.push('playing');
                  if (dragTarget?.frame === index && dragTarget.layerId === row.id) classes.push('drop-target');
                  return (
                    <span
                      key={index}
                      role="gridcell"
                      aria-selected={index === frame && row.id === layerId}
                      aria-label={`${row.name} frame ${index + 1}`}
                      class={classes.join(' ')}
                      onPointerDown={(event) => {
                        if (event.button !== 0 || event.pointerType === 'touch') return;
                        const before = workspace.selection.peek();
                        if (!event.shiftKey && selectedCell(row.id, index) && (before.end > before.start || before.tracks.length > 1)) {
                          drag.current = { kind: 'move', before, from: { frame: index, layerId: row.id }, to: { frame: index, layerId: row.id }, copy: event.altKey || event.ctrlKey || event.metaKey, draft: workspace.draft.peek() };
                        } else {
                          moveTo(index, row.id, event.shiftKey);
                          drag.current = { kind: 'range', before };
                        }
                        grid.current?.focus({ preventScroll: true });
                      }}
                      onPointerEnter={(event) => {
                        const current = drag.current;
                        if (!current || (event.buttons & 1) === 0) return;
                        if (current.kind === 'range') moveTo(index, row.id, true);
                        else {
                          current.to = { frame: index, layerId: row.id };
                          setDragTarget(current.to);
                        }
                      }}
                      onContextMenu={(event) => {
                        event.preventDefault();
                        if (!selectedCell(row.id, index)) moveTo(index, row.id);
                        setMenu({ x: event.clientX, y: event.clientY });
                      }}
                    />
                  );
                })}
              </div>
            );
          })}
        </div>
        {properties && layers.some((candidate) => candidate.id === properties.layerId) && (
          <SymbolLayerProperties
            workspace={workspace}
            layer={layers.find((candidate) => candidate.id === properties.layerId)!}
            epoch={properties.epoch}
            onClose={() => setProperties(null)}
          />
        )}
        {menu && (
          <div
            class="symbol-frame-menu"
            role="menu"
            aria-label="Symbol frame commands"
            style={{ left: `${menu.x}px`, top: `${menu.y}px` }}
            ref={(element) => {
              // The menu stays inside the window: opened near its bottom or right edge, it moves up or left.
              if (!element) return;
              const box = element.getBoundingClientRect();
              if (box.bottom > innerHeight) element.style.top = `${Math.max(0, innerHeight - box.height)}px`;
              if (box.right > innerWidth) element.style.left = `${Math.max(0, innerWidth - box.width)}px`;
            }}
            onKeyDown={(event) => {
              if (event.key === 'Escape') {
                event.stopPropagation();
                closeMenu();
              }
            }}
          >
            {menuItems.map(([label, run, disabled]) => (
              <button key={label} type="button" role="menuitem" disabled={disabled} onClick={() => runMenu(run)}>
                {label}
              </button>
            ))}
          </div>
        )}
      </section>
      {timelineTools && (
        <SymbolTimelineLoader
          definition={timelineTools.mark.draft}
          symbols={symbols}
          assets={assets}
          fps={props.fps}
          validate={(definition) => host.validate(definition)}
          apply={(definition, verify) => {
            verify();
            const answer = workspace.applyTimelineTools(timelineTools.mark, definition);
            if (answer === null) closeTimelineTools();
            return answer;
          }}
          cancel={closeTimelineTools}
          location={{ layerId: timelineTools.mark.layer, frame: Math.min(timelineTools.mark.frame, symbolDuration(timelineTools.mark.draft) - 1) }}
          context={session.context}
          stageSimplify={stageSimplify}
          initialScriptFrame={timelineTools.scriptFrame}
          hierarchyOwner={`${workspace.epoch.value}/${workspace.past.value.length}/${workspace.future.value.length}`}
          readSourceProject={() => {
            workspace.checkTimelineTools(timelineTools.mark);
            const source = host.readSource();
            return { project: source.document, revision: source.revision };
          }}
          readFolder={props.readFolder}
          drawing={drawing}
        />
      )}
    </section>
  );
}
