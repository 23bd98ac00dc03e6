// The symbol timeline editor: one modal dialog over a private draft of a
// symbol definition, with its layers and frame grid, keys, duration, button
// state frames, frame ranges on one or several tracks, artwork across a
// range, a preview canvas with playback and onion skins, and a local undo
// history. Apply hands a detached copy of the draft to the opener, which
// commits it; the dialog never writes the document itself. While the preview
// does not play, the motion controls' path or node-hint editor can be drawn
// over it and worked with the pointer in the symbol's own units.
import { effect, signal } from '@preact/signals';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Asset, Point, Project, Shape, SymbolDefinition } from '../document/records';
import { keyAtFrame } from '../document/project';
import { hitTestShape } from '../geometry/hitTesting';
import { multiFrameToken } from '../selection/multiFrameEditing';
import { SymbolArtworkModel } from '../symbols/symbolArtworkModel';
import { canTestButtonStates } from '../symbols/symbolButtonTest';
import { symbolFrameContext, type SymbolEditContext } from '../symbols/symbolEditContext';
import { runSymbolGridCommand, type GridEditCommand } from '../symbols/symbolGridCommands';
import {
  editSymbolRangeArtwork,
  handleAt,
  pickRangeArtwork,
  rangeArtwork,
  rangeSelectionBounds,
  selectRangeArea,
} from '../symbols/symbolRangeArtwork';
import { previewPointAt, rangeGesturePreview, rangeGestureRelease, rangeGestureStart, rangeGestureTo, type RangeGesture } from '../symbols/symbolRangeGesture';
import { SymbolTimelineApplier, type TimelineApplyCallback } from '../symbols/symbolTimelineApply';
import { SymbolTimelineDraft } from '../symbols/symbolTimelineDraft';
import { requireEditableSymbolLayer } from '../symbols/symbolTimelineProject';
import {
  PREVIEW_CANVAS,
  defaultSymbolOnionSettings,
  drawSymbolPreview,
  symbolOnionFrames,
  symbolPreviewScale,
  type SymbolOnionSettings,
} from '../symbols/symbolTimelinePreview';
import { writeFrameArtwork } from '../symbols/symbolWorkspaceModel';
import { StageFramePublisher, stageSimplifyEligible, type StageSimplify } from '../symbols/stageFramePublication';
import { SampledSymbolStage } from '../symbols/sampledSymbolStage';
import { ButtonTestDialog } from './ButtonTestDialog';
import { SampledSymbolStagePanel } from './SampledSymbolStagePanel';
import { SymbolArtworkEditor, type SharedDrawing } from './SymbolArtworkEditor';
import { SymbolFrameGrid } from './SymbolFrameGrid';
import { useSymbolPreviewPlayback } from './useSymbolPreviewPlayback';
import {
  Check,
  SymbolButtonStates,
  SymbolFrameRow,
  SymbolKeyCopySection,
  SymbolLayerSection,
  SymbolMultiFrameSection,
  SymbolOnionSection,
  SymbolRangeSections,
  type MultiFrameSettings,
} from './SymbolTimelineSections';
import { SymbolLocalScriptTools, type LocalScriptHost, type LocalScriptToolsHandle } from './SymbolLocalScriptTools';
import { SymbolMotionPanel, type SymbolStageToggles } from './SymbolMotionPanel';
import { SymbolMotionControls, symbolStageBox, type MotionControlsBlockers } from '../symbols/symbolMotionControls';
import type { StageNodeHints } from './stageNodeHints';
import { symbolStageEditorGestures, type StageGesture } from './symbolStageEditorGestures';
import type { StagePathEditing } from './stagePath';
import { Dialog, showModalDialog, trapDialogFocus } from './dialogs';
import './symbolTimeline.css';

export interface SymbolTimelineProps {
  definition: SymbolDefinition;
  symbols: readonly SymbolDefinition[];
  assets: readonly Asset[];
  fps: number;
  /** Throws a message when the project with this definition in place is invalid. */
  validate: (definition: SymbolDefinition) => void;
  apply: TimelineApplyCallback;
  cancel: () => void;
  location?: { layerId: string; frame: number };
  context?: SymbolEditContext;
  initialScriptFrame?: number;
  /** Names the opener's current history state; any change invalidates pending work. */
  hierarchyOwner: string;
  readSourceProject: () => { project: Project; revision: number };
  /** The project's folder, for the local script inspector's scripted sound. */
  readFolder?: () => string | null;
  returnTo?: () => string | null | undefined;
  returnName?: string;
  navigate?: (instanceId: string) => string | null;
  /** The opener's stage simplification capability: reads its current source for simplifying a stored key in frame artwork editing. */
  stageSimplify?: StageSimplify;
  drawing: SharedDrawing;
}

type Gesture = RangeGesture;

const BUTTON_TEST_SOURCE_CHANGED = 'Symbol editing source changed. Close and reopen the timeline.';

export default function SymbolTimeline(props: SymbolTimelineProps) {
  const latest = useRef(props);
  latest.current = props;
  const [editor] = useState(
    () =>
      new SymbolTimelineDraft(
        { symbols: () => latest.current.symbols, assets: () => latest.current.assets as Project['assets'], validate: (definition) => latest.current.validate(definition) },
        props.definition,
        {
          initialScriptFrame: props.initialScriptFrame,
          locationFrame: props.location?.frame,
          contextFrame: props.context?.initialFrame,
          locationLayer: props.location?.layerId,
        },
      ),
  );
  const [applier] = useState(() => new SymbolTimelineApplier());
  const given = useMemo(() => JSON.stringify(props.definition), []);
  const dialog = useRef<HTMLDialogElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const canvasGroup = useRef<HTMLDivElement>(null);
  const [, rerender] = useState(0);
  const refresh = () => rerender((n) => n + 1);

  const draft = editor.draft.value;
  const view = editor.view.value;
  const layers = editor.layers;
  const duration = editor.duration;
  const status = editor.status.value;
  const activeLayer = layers.find((layer) => layer.id === view.layer) ?? layers[0];
  const editable = (id: string) => {
    try {
      requireEditableSymbolLayer(draft, id);
      return true;
    } catch {
      return false;
    }
  };

  const gesture = useRef<Gesture | null>(null);
  const [gestureView, setGestureView] = useState<Gesture | null>(null);
  const endGesture = () => {
    gesture.current = null;
    setGestureView(null);
  };
  const preview = useSymbolPreviewPlayback({ editor, draft, view, duration, opener: props, latest, endGesture });
  const { playing, preparing, previewFailed, remembered, sample } = preview;
  const [onion, setOnion] = useState<SymbolOnionSettings>({ ...defaultSymbolOnionSettings });
  const [multi, setMulti] = useState<MultiFrameSettings>(() => ({
    enabled: false,
    action: 'move',
    selection: null,
    dx: 0,
    dy: 0,
    degrees: 0,
    percent: 100,
    pivot: props.definition.multiFramePivot ? { ...props.definition.multiFramePivot } : { x: 0, y: 0 },
    handles: false,
  }));
  const [frameEditor, setFrameEditor] = useState<{ model: SymbolArtworkModel; layer: string; frame: number } | null>(null);
  /** What the stage simplification rule reads of the dialog while a frame editor is open. */
  const frameState = useRef({ playing: false, multiFrameEditing: false });
  /** The opener's history owner when the button test opened; null while it is closed. */
  const [buttonTest, setButtonTest] = useState<string | null>(null);


  // The motion controls read what blocks their guarded edits at the moment they run.
  const motionBlockers = useRef<MotionControlsBlockers>({ playing: false, artworkEditing: false, buttonTest: false, gesture: false, sampledStage: false, previewPreparing: false });
  const sampledGesture = useRef(false);
  const [sampledStage] = useState(
    () =>
      new SampledSymbolStage({
        draft: editor,
        symbols: () => latest.current.symbols,
        assets: () => latest.current.assets as Project['assets'],
        context: () => ({ ...sampledContext.current, gesture: sampledContext.current.gesture || sampledGesture.current }),
      }),
  );
  const sampledOpen = sampledStage.open.value;
  const sampledContext = useRef({ playing: false, artworkEditing: false, buttonTest: false, gesture: false });
  sampledContext.current = { playing, artworkEditing: frameEditor !== null, buttonTest: buttonTest !== null, gesture: gestureView !== null };
  // Playback, frame artwork editing and the button test each close the sampled stage.
  useEffect(() => {
    if (playing || frameEditor !== null || buttonTest !== null) sampledStage.close();
  }, [playing, frameEditor, buttonTest]);
  useEffect(() => () => sampledStage.close(), []);
  // A selection set admitted from the sampled stage leaves the multi-frame tools moving its members.
  const sampledMembers = sampledStage.multiFrame.value;
  useEffect(() => {
    if (!sampledMembers) return;
    sampledStage.multiFrame.value = undefined;
    setMulti((now) => ({ ...now, enabled: true, action: 'move', selection: sampledMembers.members.map(([layer, frame, shape]) => multiFrameToken(layer, frame, shape)) }));
  }, [sampledMembers]);
  motionBlockers.current = { playing, artworkEditing: frameEditor !== null, buttonTest: buttonTest !== null, gesture: gestureView !== null, sampledStage: sampledOpen, previewPreparing: preparing };
  frameState.current = { playing: playing || preparing, multiFrameEditing: multi.enabled };
  const stageGesture = useRef<StageGesture | null>(null);
  const [motionControls] = useState(
    () =>
      new SymbolMotionControls({
        draft: editor,
        blockers: () => ({ ...motionBlockers.current, gesture: motionBlockers.current.gesture || stageGesture.current !== null }),
        page: globalThis.document,
      }),
  );

  // The motion controls' editors drawn over the preview, in symbol units.
  const [stageEditors] = useState(() => ({ path: signal<StagePathEditing | null>(null), hints: signal<StageNodeHints | null>(null) }));
  const [stageToggles, setStageToggles] = useState<SymbolStageToggles>({ hintsOnStage: false, pathOnStage: false });
  const [previewWidth, setPreviewWidth] = useState<number>(PREVIEW_CANVAS.width);
  const previewScale = symbolPreviewScale(draft);
  const stageView = symbolStageBox(previewScale, previewWidth);
  // The editors are created anew whenever the definition, the active layer, the frame, From or Through change.
  const stageEpochs = useRef(0);
  const stageEpoch = useMemo(() => ++stageEpochs.current, [draft, view.layer, view.frame, view.from, view.through]);

  const setStatus = (text: string) => (editor.status.value = text);

  // The local script tools read the dialog's state each time they check their context.
  const localScripts = useRef<LocalScriptToolsHandle | null>(null);
  const toolFlags = useRef({ playing: false, artworkEditing: false, buttonTest: false, sampledStage: false });
  toolFlags.current = { playing: playing || preparing, artworkEditing: frameEditor !== null, buttonTest: buttonTest !== null, sampledStage: sampledOpen };
  const [scriptHost] = useState<LocalScriptHost>(() => ({
    draft: editor,
    readSourceProject: () => latest.current.readSourceProject(),
    readFolder: () => latest.current.readFolder?.() ?? null,
    readState: () => ({
      draft: editor.draft.peek(),
      symbols: latest.current.symbols,
      assets: latest.current.assets as Project['assets'],
      frame: editor.view.peek().frame,
      layer: editor.view.peek().layer,
      undoList: editor.undoList.peek(),
      redoList: editor.redoList.peek(),
      historyOwner: latest.current.hierarchyOwner,
      ...toolFlags.current,
    }),
    stopPlayback: () => stopPlaybackRef.current(),
  }));
  const stopPlaybackRef = useRef(() => {});

  const stopPlayback = preview.stop;
  stopPlaybackRef.current = stopPlayback;

  editor.onEdit = () => {
    endGesture();
    preview.sourceChanged();
    preview.clearSample();
  };

  useEffect(() => {
    const element = dialog.current!;
    const detach = showModalDialog(element, 'footer button');
    return () => {
      applier.close();
      preview.dispose();
      detach();
    };
  }, []);

  // A change of the opener's history owner invalidates a running preparation.
  const owner = useRef(props.hierarchyOwner);
  useEffect(() => {
    if (owner.current === props.hierarchyOwner) return;
    owner.current = props.hierarchyOwner;
    if (preview.active()) preview.sourceChanged();
  }, [props.hierarchyOwner]);

  // The pieces the preview draws besides the instance.
  const multiParts = useMemo(() => {
    if (!multi.enabled) return undefined;
    try {
      const { all, selected } = rangeArtwork(editor, multi.selection);
      const box = rangeSelectionBounds(editor, multi.selection);
      return { all, selected, box };
    } catch {
      return undefined;
    }
  }, [draft, view, multi.enabled, multi.selection]);

  // Stage motion editors over the preview: they take their presses before the artwork tools.
  const stageEditing = symbolStageEditorGestures(stageGesture, {
    editors: stageEditors,
    draft: editor,
    blocked: playing || preparing,
    toggles: stageToggles,
    stageScale: stageView.scale,
    previewScale,
    group: () => canvasGroup.current,
    capturePointer: (pointerId) => canvas.current!.setPointerCapture?.(pointerId),
    pointAt: (event) => canvasPoint(event),
    redraw: () => drawPreview.current(),
  });
  const stageTarget = stageEditing.target;
  const endStageGesture = stageEditing.end;

  const drawPreview = useRef<() => void>(() => {});
  drawPreview.current = () => {
    const element = canvas.current;
    const context = element?.getContext('2d');
    if (!element || !context) return;
    const current = sample && sample.frame === view.frame && sample.draft === draft ? sample : null;
    const rememberedBlank = remembered && (preparing || previewFailed || (playing && !current?.shapes));
    const live = gestureView;
    const shown = multiParts ? rangeGesturePreview(multiParts.selected, multiParts.box, multi.pivot, live) : undefined;
    const selection = shown?.selection;
    const pivot = shown?.pivot ?? multi.pivot;
    try {
      drawSymbolPreview(context, {
        definition: draft,
        symbols: props.symbols,
        assets: props.assets,
        fps: props.fps,
        frame: view.frame,
        blank: rememberedBlank,
        sampled: remembered ? current?.shapes : undefined,
        clocks: current?.clocks,
        onion: playing ? [] : symbolOnionFrames(draft, props.symbols, props.assets, view.frame, onion, view.layer),
        onionSettings: onion,
        rangeArtwork: multiParts?.all,
        selection,
        handles: multi.handles && multiParts?.box ? { box: multiParts.box, pivot } : undefined,
        area: live?.kind === 'area' ? live.points : undefined,
      });
      if (!rememberedBlank) stageEditing.draw(context);
    } catch (error) {
      setStatus(error instanceof Error ? error.message : String(error));
    }
  };
  useEffect(() => drawPreview.current());
  // The stage editors publish their state through signals; each change redraws the preview.
  useEffect(
    () =>
      effect(() => {
        void stageEditors.path.value;
        void stageEditors.hints.value;
        drawPreview.current();
      }),
    [],
  );
  // The stage scale follows the preview's measured width.
  useEffect(() => {
    const element = canvas.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setPreviewWidth(element.clientWidth > 0 ? element.clientWidth : PREVIEW_CANVAS.width));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);


  // Frame commands of the grid's keys.
  const runGridCommand = (command: GridEditCommand) => {
    runSymbolGridCommand(editor, command);
    refresh();
  };

  // Frame artwork editing.
  const openFrameEditor = () => {
    if (playing || !editable(view.layer)) return;
    const layerId = view.layer;
    const frame = view.frame;
    const exposure = keyAtFrame(activeLayer, frame).shapes;
    const definition: SymbolDefinition = { ...editor.draft.peek(), shapes: exposure };
    const eligible = () =>
      stageSimplifyEligible({
        capability: latest.current.context !== undefined && latest.current.stageSimplify !== undefined,
        multiFrameEditing: frameState.current.multiFrameEditing,
        sampledStage: sampledStage.open.peek(),
        playing: frameState.current.playing,
        definition: editor.draft.peek(),
        inLibrary: latest.current.symbols.some((symbol) => symbol.id === editor.draft.peek().id),
        layerId,
        frame,
      });
    const capability = eligible() ? latest.current.stageSimplify : undefined;
    const stage = capability
      ? new StageFramePublisher({
          draft: editor,
          location: { layerId, frame },
          capability,
          currentCapability: () => latest.current.stageSimplify,
          context: () => latest.current.hierarchyOwner,
          eligible,
        })
      : undefined;
    const model = new SymbolArtworkModel(
      {
        validate: (artwork) => latest.current.validate(writeFrameArtwork(editor.draft.peek(), layerId, frame, artwork)),
        ...(stage ? { simplify: (readArtwork: () => Shape[]) => stage.simplifyContext(readArtwork) } : {}),
        apply: (artwork, guard) => {
          if (stage) {
            const answer = stage.publish(artwork, guard);
            if (answer === null) closeFrameEditor();
            return answer;
          }
          guard();
          const ok = editor.editSymbolDraft((current) => writeFrameArtwork(current, layerId, frame, artwork));
          if (!ok) return editor.status.peek();
          closeFrameEditor();
          return null;
        },
        cancel: () => closeFrameEditor(),
        navigate:
          latest.current.navigate && latest.current.context && JSON.stringify(editor.draft.peek()) === given ? (id) => latest.current.navigate!(id) : undefined,
      },
      definition,
    );
    setFrameEditor({ model, layer: layerId, frame });
  };
  const closeFrameEditor = () => {
    setFrameEditor(null);
    requestAnimationFrame(() => dialog.current?.querySelector<HTMLElement>('[data-frame-artwork]')?.focus());
  };

  const applyTimeline = () => {
    const waiting = localScripts.current?.unsavedNotice() ?? '';
    if (waiting !== '') {
      setStatus(waiting);
      return;
    }
    const answer = applier.apply({
      draft: editor,
      apply: () => latest.current.apply,
      context: () => latest.current.hierarchyOwner,
      frameEditing: () => frameEditor !== null,
      stopPlayback,
    });
    setStatus(answer);
  };

  const cancelDialog = () => {
    if (endStageGesture(true)) return;
    if (gesture.current) {
      endGesture();
      return;
    }
    // Picked node-hint anchors are discarded before the dialog closes.
    const hints = stageEditors.hints.peek();
    if (hints && stageTarget().overlay === 'hints' && (hints.picked.source !== undefined || hints.picked.target !== undefined)) {
      hints.reset();
      return;
    }
    if (frameEditor || buttonTest !== null) return;
    props.cancel();
  };

  // Multi-frame canvas gestures.
  const canvasPoint = (event: PointerEvent): Point => {
    return previewPointAt(canvas.current!.getBoundingClientRect(), PREVIEW_CANVAS, symbolPreviewScale(draft), event.clientX, event.clientY);
  };
  const multiUsable = multi.enabled && !playing && !preparing;

  // A new definition, layer, frame or range, or playback starting, ends a stage editor's gesture.
  useEffect(() => void endStageGesture(true), [stageEpoch, playing, preparing]);

  const onCanvasDown = (event: PointerEvent) => {
    const point = canvasPoint(event);
    if (stageEditing.down(event, point)) return;
    if (!multiUsable || event.button !== 0 || event.pointerType === 'touch') return;
    const box = multi.handles ? multiParts?.box : undefined;
    const handle = box ? handleAt({ box, pivot: multi.pivot }, symbolPreviewScale(draft), point) : undefined;
    if (handle) {
      canvas.current!.setPointerCapture?.(event.pointerId);
      gesture.current = { kind: 'handle', handle, from: point, to: point, shift: event.shiftKey, alt: event.altKey };
      setGestureView({ ...gesture.current });
      return;
    }
    if (multi.action === 'pick') {
      try {
        const s = symbolPreviewScale(draft);
        const picked = pickRangeArtwork(editor, (shape) => hitTestShape(shape, point, 2 / s), multi.selection, event.altKey, event.shiftKey);
        setMulti({ ...multi, selection: picked });
      } catch (error) {
        setStatus((error as Error).message);
      }
      return;
    }
    canvas.current!.setPointerCapture?.(event.pointerId);
    gesture.current = rangeGestureStart(multi.action, point, event.shiftKey, event.altKey);
    setGestureView({ ...gesture.current });
  };
  const onCanvasMove = (event: PointerEvent) => {
    if (stageEditing.move(event)) return;
    const current = gesture.current;
    if (!current) return;
    gesture.current = rangeGestureTo(current, canvasPoint(event), event.shiftKey, event.altKey);
    setGestureView({ ...gesture.current });
  };
  const onCanvasUp = (event: PointerEvent) => {
    if (stageEditing.up(event)) return;
    const current = gesture.current;
    endGesture();
    if (!current) return;
    const release = rangeGestureRelease(current, multiParts?.box, multi.pivot);
    if (release?.kind === 'pivot') setMulti({ ...multi, pivot: release.pivot });
    else if (release?.kind === 'edit') editSymbolRangeArtwork(editor, release.edit, multi.selection);
    else if (release?.kind === 'select') {
      try {
        setMulti({ ...multi, selection: selectRangeArea(editor, release.points, multi.selection, release.mode) });
      } catch (error) {
        setStatus((error as Error).message);
      }
    }
  };
  // A change of the draft, tracks, range, selection, mode or pivot ends a gesture.
  useEffect(() => endGesture(), [draft, view.tracks, view.from, view.through, multi.selection, multi.action, multi.pivot]);

  const centrePivot = () => {
    try {
      const box = rangeSelectionBounds(editor, multi.selection);
      if (box) setMulti({ ...multi, pivot: { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 } });
    } catch (error) {
      setStatus((error as Error).message);
    }
  };

  // Derived values of the controls.
  const keyed = activeLayer.keys.some((key) => key.frame === view.frame);
  const keyFrames = activeLayer.keys.map((key) => key.frame);
  const dirty = JSON.stringify(draft) !== given;
  const rowsTopFirst = [...layers].reverse();
  const playLabel = preparing ? 'Cancel symbol preview preparation' : playing ? 'Stop symbol preview' : 'Play symbol preview';
  const block = playing || preparing;

  return (
    <dialog
      ref={dialog}
      class="dialog symbol-timeline-dialog"
      aria-label="Symbol timeline"
      onKeyDown={(event) => trapDialogFocus(event as unknown as KeyboardEvent)}
      onCancel={(event) => {
        event.preventDefault();
        cancelDialog();
      }}
    >
      <header>
        <h2>Timeline: {draft.name}</h2>
      </header>
      <div class="dialog-body symbol-timeline-body">
        <SymbolLocalScriptTools
          rule={{ timeline: draft.timeline !== undefined, playing, artworkEditing: frameEditor !== null, buttonTest: buttonTest !== null }}
          host={scriptHost}
          initialFrame={props.initialScriptFrame}
          handle={localScripts}
        />
        {props.returnTo && (
          <div class="symbol-tools-row">
            <button
              type="button"
              disabled={playing || dirty}
              onClick={() => {
                const answer = props.returnTo?.();
                if (answer) setStatus(answer);
              }}
            >
              Return to {props.returnName ?? ''}
            </button>
            <span class="note">Undo current changes before returning. Apply commits this definition and closes the editor.</span>
          </div>
        )}
        <SymbolButtonStates
          editor={editor}
          draft={draft}
          duration={duration}
          block={block}
          canTest={canTestButtonStates(draft)}
          onTest={() => (stopPlayback(), setButtonTest(props.hierarchyOwner))}
        />
        {buttonTest !== null && (
          <ButtonTestDialog
            definition={draft}
            symbols={props.symbols}
            assets={props.assets}
            fps={props.fps}
            sourceCheck={() => {
              if (latest.current.hierarchyOwner !== buttonTest) throw new Error(BUTTON_TEST_SOURCE_CHANGED);
            }}
            onClose={() => setButtonTest(null)}
          />
        )}
        <p class="note">Playback previews this draft only; nothing reaches the document until Apply.</p>
        <Check
          label="Automatically refresh remembered symbol endpoints this session"
          checked={editor.refreshAll}
          onChange={(on) => {
            editor.refreshAll = on;
            refresh();
          }}
        />
        <SymbolMultiFrameSection editor={editor} draft={draft} multi={multi} setMulti={setMulti} block={block} multiUsable={multiUsable} endGesture={endGesture} centrePivot={centrePivot} />
        <SymbolOnionSection onion={onion} setOnion={setOnion} />
        <SymbolLayerSection
          editor={editor}
          view={view}
          rowsTopFirst={rowsTopFirst}
          block={block}
          grid={<SymbolFrameGrid editor={editor} disabled={playing || preparing} onCommand={runGridCommand} onScript={(frame) => localScripts.current?.openSource(frame, true)} />}
        />
        <SymbolFrameRow editor={editor} view={view} duration={duration} block={block} keyed={keyed} keyFrames={keyFrames} />
        <fieldset class="symbol-timeline-section">
          <legend>Preview playback</legend>
          <div class="symbol-tools-row">
            <Check
              label="Evaluate remembered animation, including nested children"
              checked={remembered}
              onChange={preview.chooseRemembered}
            />
            <Check label="Selected frame range only" checked={preview.selectedOnly} onChange={preview.chooseSelectedOnly} />
            <Check label="Loop preview" checked={preview.loop} onChange={preview.chooseLoop} />
          </div>
        </fieldset>
        <div ref={canvasGroup} role="group" class="symbol-timeline-preview-area">
          <canvas
            ref={canvas}
            class="symbol-timeline-preview"
            width={PREVIEW_CANVAS.width}
            height={PREVIEW_CANVAS.height}
            aria-label="Symbol timeline preview"
            onPointerDown={(event) => onCanvasDown(event as unknown as PointerEvent)}
            onPointerMove={(event) => onCanvasMove(event as unknown as PointerEvent)}
            onPointerUp={(event) => onCanvasUp(event as unknown as PointerEvent)}
            onPointerCancel={() => {
              endStageGesture(true);
              endGesture();
            }}
          />
        </div>
        <div class="symbol-tools-row">
          <button type="button" aria-pressed={playing} onClick={preview.toggle}>
            {playLabel}
          </button>
          <button type="button" disabled={block || keyed || !editable(view.layer)} onClick={() => editor.insertSymbolKeyframe()}>
            Insert symbol keyframe
          </button>
          <button type="button" disabled={block || keyed || !editable(view.layer)} onClick={() => editor.insertSymbolKeyframe(true)}>
            Insert blank symbol keyframe
          </button>
          <button type="button" disabled={block || !keyed || view.frame === 0 || !editable(view.layer)} onClick={() => editor.removeSymbolKeyframe()}>
            Remove symbol keyframe
          </button>
          <button type="button" data-frame-artwork="" disabled={block || !editable(view.layer)} onClick={openFrameEditor}>
            Edit symbol frame artwork
          </button>
        </div>
        <div class="symbol-tools-row">
          <Check
            label="Show sampled symbol stage"
            checked={sampledOpen}
            disabled={block && !sampledOpen}
            onChange={(on) => {
              if (on) void sampledStage.show();
              else sampledStage.close();
            }}
          />
        </div>
        {sampledStage.readout.value && <output class="symbol-timeline-readout">{sampledStage.readout.value}</output>}
        {sampledOpen && <SampledSymbolStagePanel stage={sampledStage} definition={draft} assets={props.assets} onGesture={(active) => (sampledGesture.current = active)} />}
        <SymbolKeyCopySection editor={editor} view={view} duration={duration} rowsTopFirst={rowsTopFirst} block={block} />
        <SymbolRangeSections
          editor={editor}
          view={view}
          duration={duration}
          layers={layers}
          rowsTopFirst={rowsTopFirst}
          block={block}
          refresh={refresh}
          motion={
              <SymbolMotionPanel
                controls={motionControls}
                playing={block}
                stage={{ ...stageEditors, view: { width: stageView.box.width, height: stageView.box.height, scale: stageView.scale }, epoch: stageEpoch }}
                onToggles={(toggles) => {
                  endStageGesture(true);
                  endGesture();
                  setStageToggles(toggles);
                }}
              />
          }
        />

        {status !== '' ? (
          <p class="feedback error" role="alert">
            {status}
          </p>
        ) : (
          <p class="feedback" role="status" />
        )}
      </div>
      <footer>
        <button type="button" disabled={!editor.canUndo} onClick={() => editor.undo()}>
          Undo symbol timeline change
        </button>
        <button type="button" disabled={!editor.canRedo} onClick={() => editor.redo()}>
          Redo symbol timeline change
        </button>
        <button type="button" class="primary" onClick={applyTimeline}>
          Apply symbol timeline
        </button>
        <button type="button" onClick={() => props.cancel()}>
          Cancel symbol timeline
        </button>
      </footer>
      {frameEditor && (
        <Dialog kind="symbol-artwork" title={`Frame ${frameEditor.frame + 1}: ${draft.name}`} onClose={closeFrameEditor}>
          <SymbolArtworkEditor
            model={frameEditor.model}
            context={frameContext(props.context, draft, frameEditor.layer, frameEditor.frame, props.symbols)}
            symbols={props.symbols}
            assets={props.assets}
            drawing={props.drawing}
            embedded={false}
            onApply={() => {
              const answer = frameEditor.model.publish();
              if (answer) setStatus(answer);
            }}
            onCancel={closeFrameEditor}
          />
        </Dialog>
      )}
    </dialog>
  );
}


/** The opener's context narrowed to one layer and frame of the draft; none without an opener context. */
function frameContext(context: SymbolEditContext | undefined, draft: SymbolDefinition, layer: string, frame: number, symbols: readonly SymbolDefinition[]): SymbolEditContext | undefined {
  if (!context) return undefined;
  try {
    return symbolFrameContext(context, draft, layer, frame, symbols);
  } catch {
    return context;
  }
}
