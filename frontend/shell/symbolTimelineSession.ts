// The state and handlers of one symbol timeline dialog: the draft and its
// applier, the multi-frame tool settings and the canvas gesture over the
// preview, onion skins, the frame artwork editor, the button test, the
// sampled stage, the motion controls with their editors over the preview,
// and the local script tools' host. Made once per dialog; the handlers read
// the opener's latest props and what the dialog rendered last.
import { effect, signal, type Signal } from '@preact/signals';
import type { Asset, Point, Project, SymbolDefinition } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { multiFrameToken } from '../selection/multiFrameEditing';
import { SampledSymbolStage, type MultiFrameSelection as SampledMembers } from '../symbols/sampledSymbolStage';
import type { StageSimplify } from '../symbols/stageFramePublication';
import type { SymbolArtworkModel } from '../symbols/symbolArtworkModel';
import type { SymbolEditContext } from '../symbols/symbolEditContext';
import { frameArtworkModel } from '../symbols/symbolFrameArtwork';
import { runSymbolGridCommand, type GridEditCommand } from '../symbols/symbolGridCommands';
import { SymbolMotionControls, symbolStageBox } from '../symbols/symbolMotionControls';
import { editSymbolRangeArtwork, pickRangeArtwork, rangeArtworkParts, rangeSelectionCentre, selectRangeArea } from '../symbols/symbolRangeArtwork';
import { previewPointAt, rangeGesturePreview, rangeGestureRelease, rangeGestureTo, rangePress, type RangeGesture } from '../symbols/symbolRangeGesture';
import { SymbolTimelineApplier, type TimelineApplyCallback } from '../symbols/symbolTimelineApply';
import { SymbolTimelineDraft, type SymbolTimelineView } from '../symbols/symbolTimelineDraft';
import {
  PREVIEW_CANVAS,
  defaultSymbolOnionSettings,
  drawSymbolPreview,
  symbolOnionFrames,
  symbolPreviewScale,
  type SymbolOnionSettings,
} from '../symbols/symbolTimelinePreview';
import { isEditableSymbolLayer } from '../symbols/symbolTimelineProject';
import { showModalDialog } from './dialogs';
import type { SharedDrawing } from './SymbolArtworkEditor';
import type { LocalScriptHost, LocalScriptToolsHandle } from './SymbolLocalScriptTools';
import type { SymbolStageToggles } from './SymbolMotionPanel';
import type { MultiFrameSettings } from './SymbolTimelineSections';
import type { StageNodeHints } from './stageNodeHints';
import type { StagePathEditing } from './stagePath';
import { symbolStageEditorGestures, type StageGesture, type SymbolStageEditorGestures } from './symbolStageEditorGestures';
import type { SymbolPreviewPlayback } from './useSymbolPreviewPlayback';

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

/** The frame artwork editor open over one layer and frame of the draft. */
export interface FrameEditor {
  model: SymbolArtworkModel;
  layer: string;
  frame: number;
}

/** The range artwork the preview draws while artwork across the range is edited. */
export type RangeParts = ReturnType<typeof rangeArtworkParts>;

const BUTTON_TEST_SOURCE_CHANGED = 'Symbol editing source changed. Close and reopen the timeline.';

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export class SymbolTimelineSession {
  /** The opener's latest props. */
  readonly latest: { current: SymbolTimelineProps };
  readonly editor: SymbolTimelineDraft;
  readonly applier = new SymbolTimelineApplier();
  /** The given definition's JSON text; the draft is dirty while it differs. */
  readonly given: string;
  readonly dialog: { current: HTMLDialogElement | null } = { current: null };
  readonly canvas: { current: HTMLCanvasElement | null } = { current: null };
  readonly canvasGroup: { current: HTMLDivElement | null } = { current: null };
  /** Bumped to render the dialog again after a change outside its signals. */
  readonly tick = signal(0);
  /** The multi-frame canvas gesture; `gestureView` shows it. */
  private gesture: RangeGesture | null = null;
  readonly gestureView = signal<RangeGesture | null>(null);
  readonly onion = signal<SymbolOnionSettings>({ ...defaultSymbolOnionSettings });
  readonly multi: Signal<MultiFrameSettings>;
  readonly frameEditor = signal<FrameEditor | null>(null);
  /** The opener's history owner when the button test opened; null while it is closed. */
  readonly buttonTest = signal<string | null>(null);
  readonly sampledStage: SampledSymbolStage;
  /** A drag of the sampled stage panel runs. */
  sampledGesture = false;
  readonly motionControls: SymbolMotionControls;
  /** The motion controls' editors drawn over the preview, in symbol units. */
  readonly stageEditors = { path: signal<StagePathEditing | null>(null), hints: signal<StageNodeHints | null>(null) };
  readonly stageToggles = signal<SymbolStageToggles>({ hintsOnStage: false, pathOnStage: false });
  /** The preview's measured width, which the stage scale follows. */
  readonly previewWidth = signal<number>(PREVIEW_CANVAS.width);
  private readonly stageGesture: { current: StageGesture | null } = { current: null };
  /** Stage motion editors over the preview: they take their presses before the artwork tools. */
  readonly stageEditing: SymbolStageEditorGestures;
  /** Counts the stage editors' generations: a new one for every definition, layer, frame, From or Through. */
  stageEpochs = 0;
  readonly localScripts: { current: LocalScriptToolsHandle | null } = { current: null };
  readonly scriptHost: LocalScriptHost;
  /** What the dialog rendered last. */
  preview!: SymbolPreviewPlayback;
  private draft!: SymbolDefinition;
  private view!: SymbolTimelineView;
  private multiParts: RangeParts;
  private owner: string;

  constructor(props: SymbolTimelineProps) {
    this.latest = { current: props };
    this.given = JSON.stringify(props.definition);
    this.owner = props.hierarchyOwner;
    const latest = this.latest;
    const editor = new SymbolTimelineDraft(
      { symbols: () => latest.current.symbols, assets: () => latest.current.assets as Project['assets'], validate: (definition) => latest.current.validate(definition) },
      props.definition,
      {
        initialScriptFrame: props.initialScriptFrame,
        locationFrame: props.location?.frame,
        contextFrame: props.context?.initialFrame,
        locationLayer: props.location?.layerId,
      },
    );
    this.editor = editor;
    editor.onEdit = () => {
      this.endGesture();
      this.preview.sourceChanged();
      this.preview.clearSample();
    };
    this.multi = signal<MultiFrameSettings>({
      enabled: false,
      action: 'move',
      selection: null,
      dx: 0,
      dy: 0,
      degrees: 0,
      percent: 100,
      pivot: props.definition.multiFramePivot ? { ...props.definition.multiFramePivot } : { x: 0, y: 0 },
      handles: false,
    });
    this.sampledStage = new SampledSymbolStage({
      draft: editor,
      symbols: () => latest.current.symbols,
      assets: () => latest.current.assets as Project['assets'],
      context: () => {
        const now = this.busy();
        return { playing: this.preview.playing, artworkEditing: now.artworkEditing, buttonTest: now.buttonTest, gesture: now.gesture || this.sampledGesture };
      },
    });
    // The motion controls read what blocks their guarded edits at the moment they run.
    this.motionControls = new SymbolMotionControls({
      draft: editor,
      blockers: () => {
        const now = this.busy();
        return {
          playing: this.preview.playing,
          artworkEditing: now.artworkEditing,
          buttonTest: now.buttonTest,
          gesture: now.gesture || this.stageGesture.current !== null,
          sampledStage: now.sampledStage,
          previewPreparing: this.preview.preparing,
        };
      },
      page: globalThis.document,
    });
    this.stageEditing = symbolStageEditorGestures(this.stageGesture, {
      editors: this.stageEditors,
      draft: editor,
      blocked: () => this.playingOrPreparing(),
      toggles: () => this.stageToggles.peek(),
      stageScale: () => symbolStageBox(symbolPreviewScale(this.draft), this.previewWidth.peek()).scale,
      previewScale: () => symbolPreviewScale(this.draft),
      group: () => this.canvasGroup.current,
      capturePointer: (pointerId) => this.canvas.current!.setPointerCapture?.(pointerId),
      pointAt: (event) => this.canvasPoint(event),
      redraw: () => this.drawPreview(),
    });
    // The local script tools read the dialog's state each time they check their context.
    this.scriptHost = {
      draft: editor,
      readSourceProject: () => latest.current.readSourceProject(),
      readFolder: () => latest.current.readFolder?.() ?? null,
      readState: () => {
        const now = this.busy();
        return {
          draft: editor.draft.peek(),
          symbols: latest.current.symbols,
          assets: latest.current.assets as Project['assets'],
          frame: editor.view.peek().frame,
          layer: editor.view.peek().layer,
          undoList: editor.undoList.peek(),
          redoList: editor.redoList.peek(),
          historyOwner: latest.current.hierarchyOwner,
          playing: this.playingOrPreparing(),
          artworkEditing: now.artworkEditing,
          buttonTest: now.buttonTest,
          sampledStage: now.sampledStage,
        };
      },
      stopPlayback: () => this.preview.stop(),
    };
  }

  /** Takes what the dialog rendered: its playback, draft, view and the range artwork it shows. */
  rendered(preview: SymbolPreviewPlayback, draft: SymbolDefinition, view: SymbolTimelineView, multiParts: RangeParts): void {
    this.preview = preview;
    this.draft = draft;
    this.view = view;
    this.multiParts = multiParts;
  }

  private playingOrPreparing(): boolean {
    return this.preview.playing || this.preview.preparing;
  }

  /** The other editors that hold the draft now. */
  private busy() {
    return {
      artworkEditing: this.frameEditor.peek() !== null,
      buttonTest: this.buttonTest.peek() !== null,
      gesture: this.gestureView.peek() !== null,
      sampledStage: this.sampledStage.open.peek(),
    };
  }

  readonly refresh = (): void => {
    this.tick.value++;
  };

  /** "Automatically refresh remembered symbol endpoints this session". */
  readonly chooseRefreshAll = (on: boolean): void => {
    this.editor.refreshAll = on;
    this.refresh();
  };

  readonly setStatus = (text: string): void => {
    this.editor.status.value = text;
  };

  readonly setMulti = (next: MultiFrameSettings | ((now: MultiFrameSettings) => MultiFrameSettings)): void => {
    this.multi.value = typeof next === 'function' ? next(this.multi.peek()) : next;
  };

  readonly setOnion = (next: SymbolOnionSettings): void => {
    this.onion.value = next;
  };

  readonly endGesture = (): void => {
    this.gesture = null;
    this.gestureView.value = null;
  };

  private showGesture(gesture: RangeGesture): void {
    this.gesture = gesture;
    this.gestureView.value = { ...gesture };
  }

  /** Shows the dialog modally, redraws the preview with the stage editors and follows its width; the answer closes everything. */
  mount(): () => void {
    const element = this.dialog.current!;
    const detach = showModalDialog(element, 'footer button');
    // The stage editors publish their state through signals; each change redraws the preview.
    const unwatch = effect(() => {
      void this.stageEditors.path.value;
      void this.stageEditors.hints.value;
      this.drawPreview();
    });
    const canvas = this.canvas.current;
    const observer = canvas && typeof ResizeObserver !== 'undefined' ? new ResizeObserver(() => (this.previewWidth.value = canvas.clientWidth > 0 ? canvas.clientWidth : PREVIEW_CANVAS.width)) : undefined;
    if (canvas) observer?.observe(canvas);
    return () => {
      this.sampledStage.close();
      this.applier.close();
      this.preview.dispose();
      detach();
      unwatch();
      observer?.disconnect();
    };
  }

  /** A change of the opener's history owner invalidates a running preparation. */
  ownerChanged(owner: string): void {
    if (this.owner === owner) return;
    this.owner = owner;
    if (this.preview.active()) this.preview.sourceChanged();
  }

  /** A selection set admitted from the sampled stage leaves the multi-frame tools moving its members. */
  admitSampledMembers(admitted: SampledMembers | undefined): void {
    if (!admitted) return;
    this.sampledStage.multiFrame.value = undefined;
    this.setMulti((now) => ({ ...now, enabled: true, action: 'move', selection: admitted.members.map(([layer, frame, shape]) => multiFrameToken(layer, frame, shape)) }));
  }

  readonly drawPreview = (): void => {
    const element = this.canvas.current;
    const context = element?.getContext('2d');
    if (!element || !context) return;
    const { playing, preparing, previewFailed, remembered, sample } = this.preview;
    const { draft, view, multiParts } = this;
    const { symbols, assets, fps } = this.latest.current;
    const onion = this.onion.peek();
    const multi = this.multi.peek();
    const current = sample && sample.frame === view.frame && sample.draft === draft ? sample : null;
    const rememberedBlank = remembered && (preparing || previewFailed || (playing && !current?.shapes));
    const live = this.gestureView.peek();
    const shown = multiParts ? rangeGesturePreview(multiParts.selected, multiParts.box, multi.pivot, live) : undefined;
    const pivot = shown?.pivot ?? multi.pivot;
    try {
      drawSymbolPreview(context, {
        definition: draft,
        symbols,
        assets,
        fps,
        frame: view.frame,
        blank: rememberedBlank,
        sampled: remembered ? current?.shapes : undefined,
        clocks: current?.clocks,
        onion: playing ? [] : symbolOnionFrames(draft, symbols, assets, view.frame, onion, view.layer),
        onionSettings: onion,
        rangeArtwork: multiParts?.all,
        selection: shown?.selection,
        handles: multi.handles && multiParts?.box ? { box: multiParts.box, pivot } : undefined,
        area: live?.kind === 'area' ? live.points : undefined,
      });
      if (!rememberedBlank) this.stageEditing.draw(context);
    } catch (error) {
      this.setStatus(errorText(error));
    }
  };

  /** Frame commands of the grid's keys. */
  readonly runGridCommand = (command: GridEditCommand): void => {
    runSymbolGridCommand(this.editor, command);
    this.refresh();
  };

  readonly openScript = (frame: number): void => this.localScripts.current?.openSource(frame, true);

  readonly openFrameEditor = (): void => {
    const { layer, frame } = this.view;
    if (this.preview.playing || !isEditableSymbolLayer(this.draft, layer)) return;
    const model = frameArtworkModel(
      {
        draft: this.editor,
        opener: () => this.latest.current,
        pristine: () => JSON.stringify(this.editor.draft.peek()) === this.given,
        dialog: () => ({ playing: this.playingOrPreparing(), multiFrameEditing: this.multi.peek().enabled, sampledStage: this.sampledStage.open.peek() }),
        close: () => this.closeFrameEditor(),
      },
      layer,
      frame,
    );
    this.frameEditor.value = { model, layer, frame };
  };

  readonly closeFrameEditor = (): void => {
    this.frameEditor.value = null;
    requestAnimationFrame(() => this.dialog.current?.querySelector<HTMLElement>('[data-frame-artwork]')?.focus());
  };

  readonly publishFrameEditor = (): void => {
    const answer = this.frameEditor.peek()?.model.publish();
    if (answer) this.setStatus(answer);
  };

  readonly openButtonTest = (): void => {
    this.preview.stop();
    this.buttonTest.value = this.latest.current.hierarchyOwner;
  };

  readonly closeButtonTest = (): void => {
    this.buttonTest.value = null;
  };

  readonly checkButtonTestSource = (): void => {
    if (this.latest.current.hierarchyOwner !== this.buttonTest.peek()) throw new Error(BUTTON_TEST_SOURCE_CHANGED);
  };

  readonly returnToParent = (): void => {
    const answer = this.latest.current.returnTo?.();
    if (answer) this.setStatus(answer);
  };

  readonly applyTimeline = (): void => {
    const waiting = this.localScripts.current?.unsavedNotice() ?? '';
    if (waiting !== '') {
      this.setStatus(waiting);
      return;
    }
    const answer = this.applier.apply({
      draft: this.editor,
      apply: () => this.latest.current.apply,
      context: () => this.latest.current.hierarchyOwner,
      frameEditing: () => this.frameEditor.peek() !== null,
      stopPlayback: this.preview.stop,
    });
    this.setStatus(answer);
  };

  /** Escape ends a gesture, else drops picked node-hint anchors, else closes the dialog unless another editor is open over it. */
  readonly cancelDialog = (): void => {
    if (this.stageEditing.end(true)) return;
    if (this.gesture) {
      this.endGesture();
      return;
    }
    const hints = this.stageEditors.hints.peek();
    if (hints && this.stageEditing.target().overlay === 'hints' && (hints.picked.source !== undefined || hints.picked.target !== undefined)) {
      hints.reset();
      return;
    }
    if (this.frameEditor.peek() || this.buttonTest.peek() !== null) return;
    this.latest.current.cancel();
  };

  readonly chooseStageToggles = (toggles: SymbolStageToggles): void => {
    this.stageEditing.end(true);
    this.endGesture();
    this.stageToggles.value = toggles;
  };

  readonly chooseSampledStage = (on: boolean): void => {
    if (on) void this.sampledStage.show();
    else this.sampledStage.close();
  };

  readonly sampledGestureChanged = (active: boolean): void => {
    this.sampledGesture = active;
  };

  readonly centrePivot = (): void => {
    const multi = this.multi.peek();
    try {
      const pivot = rangeSelectionCentre(this.editor, multi.selection);
      if (pivot) this.setMulti({ ...multi, pivot });
    } catch (error) {
      this.setStatus((error as Error).message);
    }
  };

  private canvasPoint(event: PointerEvent): Point {
    return previewPointAt(this.canvas.current!.getBoundingClientRect(), PREVIEW_CANVAS, symbolPreviewScale(this.draft), event.clientX, event.clientY);
  }

  readonly onCanvasDown = (event: PointerEvent): void => {
    const point = this.canvasPoint(event);
    if (this.stageEditing.down(event, point)) return;
    const multi = this.multi.peek();
    if (!multi.enabled || this.playingOrPreparing() || event.button !== 0 || event.pointerType === 'touch') return;
    const box = multi.handles ? this.multiParts?.box : undefined;
    const scale = symbolPreviewScale(this.draft);
    const press = rangePress(multi.action, box ? { box, pivot: multi.pivot } : undefined, scale, point, event.shiftKey, event.altKey);
    if (press === 'pick') {
      try {
        const picked = pickRangeArtwork(this.editor, (shape) => hitTestShape(shape, point, 2 / scale), multi.selection, event.altKey, event.shiftKey);
        this.setMulti({ ...multi, selection: picked });
      } catch (error) {
        this.setStatus((error as Error).message);
      }
      return;
    }
    this.canvas.current!.setPointerCapture?.(event.pointerId);
    this.showGesture(press);
  };

  readonly onCanvasMove = (event: PointerEvent): void => {
    if (this.stageEditing.move(event)) return;
    const current = this.gesture;
    if (!current) return;
    this.showGesture(rangeGestureTo(current, this.canvasPoint(event), event.shiftKey, event.altKey));
  };

  readonly onCanvasUp = (event: PointerEvent): void => {
    if (this.stageEditing.up(event)) return;
    const current = this.gesture;
    this.endGesture();
    if (!current) return;
    const multi = this.multi.peek();
    const release = rangeGestureRelease(current, this.multiParts?.box, multi.pivot);
    if (release?.kind === 'pivot') this.setMulti({ ...multi, pivot: release.pivot });
    else if (release?.kind === 'edit') editSymbolRangeArtwork(this.editor, release.edit, multi.selection);
    else if (release?.kind === 'select') {
      try {
        this.setMulti({ ...multi, selection: selectRangeArea(this.editor, release.points, multi.selection, release.mode) });
      } catch (error) {
        this.setStatus((error as Error).message);
      }
    }
  };

  readonly onCanvasCancel = (): void => {
    this.stageEditing.end(true);
    this.endGesture();
  };
}
