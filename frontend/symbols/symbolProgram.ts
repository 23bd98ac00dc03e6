// The symbol-local program capture: the scripts, clock and artwork of one
// symbol frozen at one draft state for the script inspector, with the checks
// of frame/tick presentations and the artwork project that the script
// artwork worker renders for them. The compiler, preview and worker belong to
// scripting and arrive as `SymbolScriptServices`.
import { cloneJson } from '../base/plainData';
import { utf8Bytes } from '../document/documentValues';
import { newId } from '../document/project';
import type { Project, SymbolDefinition } from '../document/records';
import { symbolDuration, symbolLayers } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { INSPECTOR_CONTEXT, enclosingCheck, localSourceDefinition, openIsolatedFrameSource, type IsolatedFrameSource, type LocalToolState } from './localFrameSource';
import type { SymbolTimelineDraft } from './symbolTimelineDraft';

export const SCOPE_DISPOSED = 'Symbol program scope is disposed or reentered.';
export const QUALIFIED_CAPTURE = 'A qualified symbol program capture is required.';
export const PREPARATION_BUSY = 'Symbol program preparation is busy.';
export const CAPTURE_DISPOSED = 'Symbol program scope disposed.';
export const INVALID_CLEANUP = 'Invalid symbol artwork cleanup.';
export const POSE_COUNT = 'Symbol presentation requires one to 10001 poses.';
export const POSE_FIELDS = 'Symbol artwork accepts frame/tick poses only; buttons remain Up.';
export const POSE_TICKS = 'Symbol presentation must contain every local host tick from zero.';
export const POSES_CHANGED = 'Symbol presentation changed during capture.';
export const POSE_START = 'Symbol presentation must start at local frame zero.';
export const ARTWORK_REENTERED = 'Symbol artwork preparation reentered.';
export const TRAJECTORY_COUNT = 'Visual trajectory requires one to 10001 poses.';
export const TRAJECTORY_BYTES = 'Visual trajectory exceeds the 64 MiB artwork compiler limit.';

export const POSE_LIMIT = 10_001;
/** The artwork compiler's limit on the JSON text of a presentation. */
export const ARTWORK_COMPILER_BYTES = 64 * 1024 * 1024;

export interface ScriptClock {
  duration: number;
  fps: number;
  seed: number;
  frameLabels?: { frame: number; name: string }[];
}

export interface ButtonPoseState {
  instanceId: string;
  symbolId: string;
  lifetime: number;
  state: string;
}

/** One step of a presentation: the symbol's frame at a host tick, with an optional button state. */
export interface SymbolPose {
  frame: number;
  tick: number;
  buttonState?: ButtonPoseState;
  hiddenButtons?: string[];
}

export interface SymbolArtworkSet {
  definition: SymbolDefinition;
  symbols: SymbolDefinition[];
  assets: Project['assets'];
  libraryLinks?: Project['libraryLinks'];
  fps: number;
}

export interface SymbolProgramSnapshot {
  namespace: string;
  config: ScriptClock;
  sources: { frame: number; source: string }[];
  artwork: SymbolArtworkSet;
  selectedFrame: number;
  definitionId: string;
}

/** A prepared script preview as scripting answers it. */
export interface ScriptPreviewHandle {
  dispose(): void;
}

export interface PreparationOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  allowSound?: boolean;
  boundedEngine?: boolean;
}

/** The scripting facilities a capture and its artwork provider use; `Preview` is what a preparation answers. */
export interface SymbolScriptServices<Preview extends ScriptPreviewHandle = ScriptPreviewHandle> {
  prepareScriptPreview(
    clock: ScriptClock,
    sources: readonly { frame: number; source: string }[],
    inputs: unknown,
    options: PreparationOptions & {
      namespace: string;
      artwork: { layers: unknown[]; symbols: SymbolDefinition[]; assets: Project['assets']; libraryLinks?: Project['libraryLinks']; layerMasks?: unknown[] };
      stage: { width: number; height: number; layers: number };
      directButtons: true;
    },
  ): Promise<{ diagnostics: unknown[]; preview?: Preview }>;
  /** The project's layers with the stage changes applied at the pose, and the tokens of the buttons they hide. */
  stageArtwork(project: Project, pose: { frame: number; tick: number }, inputs: ArtworkInputs): Promise<{ layers: Project['layers']; hiddenButtons: string[] }>;
  renderScriptArtwork(request: ArtworkRenderRequest, signal: AbortSignal): Promise<Blob>;
  queryScriptArtworkTargets(request: ArtworkQueryRequest, signal: AbortSignal): Promise<unknown>;
}

export interface ArtworkInputs {
  textValues?: unknown;
  hiddenPlacements?: unknown;
  placementTransforms?: unknown;
  spawnedGraphics?: unknown;
}

export interface ArtworkRenderRequest extends ArtworkInputs {
  project: Project;
  poses: SymbolPose[];
  pressState: PressState;
}

export interface ArtworkQueryRequest extends ArtworkRenderRequest {
  points: { x: number; y: number }[];
}

export interface PressState {
  version: 1;
  press: { version: 1; pressed: unknown };
  hover: unknown;
}

export const freshPressState = (): PressState => ({ version: 1, press: { version: 1, pressed: null }, hover: null });

export interface SymbolProgramCapture<Preview extends ScriptPreviewHandle = ScriptPreviewHandle> {
  readonly namespace: string;
  readonly config: ScriptClock;
  readonly sources: readonly { frame: number; source: string }[];
  readonly artwork: SymbolArtworkSet;
  readonly selectedFrame: number;
  readonly definitionId: string;
  assertCurrent(): void;
  snapshot(): SymbolProgramSnapshot;
  /** Answers no preview when the sources have diagnostics. */
  prepare(inputs: unknown, options?: PreparationOptions): Promise<{ diagnostics: unknown[]; preview?: Preview }>;
  subscribe(cleanup: () => void): void;
  dispose(): void;
  readonly disposed: boolean;
}

interface CaptureInternals {
  source: IsolatedFrameSource;
  project: Project;
  definition: SymbolDefinition;
  services: SymbolScriptServices;
  /** Runs a step with the capture's current check and re-entry guard. */
  guarded<T>(step: () => T): T;
  onDispose(callback: () => void): void;
  preparingArtwork: boolean;
}

const captures = new WeakMap<object, CaptureInternals>();

/** The capture's internals, for handles made by `captureSymbolProgram` only. */
export function captureInternals(capture: unknown): CaptureInternals {
  const internals = typeof capture === 'object' && capture !== null ? captures.get(capture) : undefined;
  if (!internals) throw new Error(QUALIFIED_CAPTURE);
  return internals;
}

const withoutScripts = (symbol: SymbolDefinition): SymbolDefinition => {
  const copy = cloneJson(symbol);
  if (copy.timeline) delete copy.timeline.frameScripts;
  return copy;
};

/** Captures the scripts, clock and artwork of the owner's symbol at its draft state. */
export function captureSymbolProgram<Preview extends ScriptPreviewHandle>(source: IsolatedFrameSource, seed: number, services: SymbolScriptServices<Preview>): SymbolProgramCapture<Preview> {
  source.assertCurrent();
  const { project, definition, revision } = source;
  const library = (project.symbols ?? []).map((symbol) => (symbol.id === definition.id ? definition : symbol));
  if (!library.includes(definition)) library.push(definition);
  const timeline = definition.timeline!;
  const config: ScriptClock = { duration: symbolDuration(definition), fps: project.fps, seed };
  if (timeline.frameLabels && timeline.frameLabels.length > 0) config.frameLabels = cloneJson(timeline.frameLabels);
  const artwork: SymbolArtworkSet = { definition: withoutScripts(definition), symbols: library.map(withoutScripts), assets: cloneJson(project.assets), fps: project.fps };
  if (project.libraryLinks) artwork.libraryLinks = cloneJson(project.libraryLinks);
  const data: SymbolProgramSnapshot = {
    namespace: JSON.stringify({ version: 1, scope: 'symbol-local', captureId: newId(), projectId: project.id, definitionId: definition.id, revision }),
    config,
    sources: cloneJson(timeline.frameScripts ?? []),
    artwork,
    selectedFrame: source.frame,
    definitionId: definition.id,
  };
  deepFreeze(data);
  let disposed = false;
  let entered = false;
  let preparation: AbortController | undefined;
  const previews = new Set<Preview>();
  const cleanups: (() => void)[] = [];
  const disposers: (() => void)[] = [];
  const guarded = <T>(step: () => T): T => {
    if (disposed || entered) throw new Error(SCOPE_DISPOSED);
    entered = true;
    try {
      source.assertCurrent();
      return step();
    } finally {
      entered = false;
    }
  };
  const capture: SymbolProgramCapture<Preview> = {
    ...data,
    get disposed() {
      return disposed;
    },
    assertCurrent: () => guarded(() => undefined),
    snapshot: () => guarded(() => cloneJson(data)),
    async prepare(inputs, options = {}) {
      guarded(() => {
        if (preparation) throw new Error(PREPARATION_BUSY);
      });
      const controller = new AbortController();
      preparation = controller;
      const linked = () => controller.abort(options.signal?.reason);
      options.signal?.addEventListener('abort', linked, { once: true });
      let preview: Preview | undefined;
      try {
        const layers = symbolLayers(data.artwork.definition);
        const answer = await services.prepareScriptPreview(data.config, data.sources, inputs, {
          signal: controller.signal,
          timeoutMs: options.timeoutMs,
          allowSound: options.allowSound ?? false,
          boundedEngine: options.boundedEngine ?? false,
          namespace: data.namespace,
          artwork: {
            layers,
            symbols: data.artwork.symbols,
            assets: data.artwork.assets,
            ...(data.artwork.libraryLinks ? { libraryLinks: data.artwork.libraryLinks } : {}),
            ...(timeline.layerMasks ? { layerMasks: cloneJson(timeline.layerMasks) } : {}),
          },
          stage: { width: definition.width, height: definition.height, layers: layers.length },
          directButtons: true,
        });
        preview = answer.preview;
        if (controller.signal.aborted) throw new Error(String(controller.signal.reason ?? CAPTURE_DISPOSED));
        guarded(() => undefined);
        const inner = preview;
        if (!inner) return { diagnostics: answer.diagnostics };
        // The preview's own operations stay reachable; only its disposal also forgets it here.
        const wrapped: Preview = Object.freeze(
          Object.create(inner, {
            dispose: {
              value() {
                previews.delete(wrapped);
                inner.dispose();
              },
            },
          }),
        );
        previews.add(wrapped);
        return { diagnostics: answer.diagnostics, preview: wrapped };
      } catch (error) {
        preview?.dispose();
        if (controller.signal.aborted && controller.signal.reason instanceof Error) throw controller.signal.reason;
        throw error;
      } finally {
        options.signal?.removeEventListener('abort', linked);
        if (preparation === controller) preparation = undefined;
      }
    },
    subscribe(cleanup) {
      captureInternals(capture);
      if (typeof cleanup !== 'function') throw new Error(INVALID_CLEANUP);
      guarded(() => cleanups.push(cleanup));
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      preparation?.abort(new Error(CAPTURE_DISPOSED));
      for (const preview of [...previews]) preview.dispose();
      for (const callback of disposers.splice(0)) callback();
      for (const callback of cleanups.splice(0)) callback();
      source.release();
    },
  };
  Object.freeze(capture);
  captures.set(capture, {
    source,
    project,
    definition,
    services,
    guarded,
    onDispose: (callback) => {
      if (disposed) callback();
      else disposers.push(callback);
    },
    preparingArtwork: false,
  });
  return capture;
}

function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const child of Object.values(value)) deepFreeze(child);
  }
  return value;
}

/** Checks a frame/tick presentation against the symbol's duration; answers copies of the poses. */
export function checkSymbolPresentation(poses: unknown, duration: number): { frame: number; tick: number }[] {
  if (!Array.isArray(poses) || poses.length < 1 || poses.length > POSE_LIMIT) throw new Error(POSE_COUNT);
  const length = poses.length;
  const out: { frame: number; tick: number }[] = [];
  for (let index = 0; index < length; index += 1) {
    const pose = poses[index] as unknown;
    if (typeof pose !== 'object' || pose === null || Array.isArray(pose)) throw new Error(POSE_FIELDS);
    const keys = Object.keys(pose);
    if (keys.length !== 2 || !keys.includes('frame') || !keys.includes('tick')) throw new Error(POSE_FIELDS);
    const { frame, tick } = pose as { frame: unknown; tick: unknown };
    if (typeof frame !== 'number' || !Number.isInteger(frame) || frame < 0 || frame >= duration) throw new Error(POSE_FIELDS);
    if (tick !== index) throw new Error(POSE_TICKS);
    out.push({ frame, tick });
  }
  if (poses.length !== length) throw new Error(POSES_CHANGED);
  if (out[0].frame !== 0) throw new Error(POSE_START);
  return out;
}

/** The project the artwork compiler takes for a presentation of the captured symbol. */
export function prepareSymbolArtwork(capture: SymbolProgramCapture, poses: unknown, size?: { width: number; height: number }): Project {
  const internals = captureInternals(capture);
  if (internals.preparingArtwork) throw new Error(ARTWORK_REENTERED);
  internals.preparingArtwork = true;
  try {
    return internals.guarded(() => {
      const { config, artwork, definitionId } = capture;
      checkSymbolPresentation(poses, config.duration);
      const definition = artwork.definition;
      const project: Project = {
        schemaVersion: internals.project.schemaVersion,
        id: `${internals.project.id}:symbol:${definitionId}`,
        name: definition.name,
        width: size?.width ?? Math.ceil(definition.width),
        height: size?.height ?? Math.ceil(definition.height),
        fps: config.fps,
        background: internals.project.background,
        duration: config.duration,
        layers: cloneJson(symbolLayers(definition)),
        assets: cloneJson(artwork.assets),
        symbols: cloneJson(artwork.symbols),
      };
      if (artwork.libraryLinks) project.libraryLinks = cloneJson(artwork.libraryLinks);
      validateProject(project);
      return project;
    });
  } finally {
    internals.preparingArtwork = false;
  }
}

/**
 * The trajectory rule applied to every pose list handed to the artwork worker: 1 to 10,001 poses, each copied as
 * {frame, tick} with copies of its button fields, within the compiler's 64 MiB of JSON text.
 */
export function visualTrajectory(poses: readonly SymbolPose[]): SymbolPose[] {
  if (!Array.isArray(poses) || poses.length < 1 || poses.length > POSE_LIMIT) throw new Error(TRAJECTORY_COUNT);
  let bytes = 2 + (poses.length - 1);
  const out: SymbolPose[] = [];
  for (const pose of poses) {
    const copy: SymbolPose = { frame: pose.frame, tick: pose.tick };
    if (pose.hiddenButtons !== undefined) copy.hiddenButtons = [...pose.hiddenButtons];
    if (pose.buttonState !== undefined) copy.buttonState = { ...pose.buttonState };
    bytes += utf8Bytes(JSON.stringify(copy));
    if (bytes > ARTWORK_COMPILER_BYTES) throw new Error(TRAJECTORY_BYTES);
    out.push(copy);
  }
  return out;
}

export const INVALID_SOURCE_FRAME = 'Invalid local source frame.';

/** What the symbol timeline editor gives its local script inspector. */
export interface LocalInspectorHost {
  draft: SymbolTimelineDraft;
  readSourceProject(): { project: Project; revision: number };
  readState(): LocalToolState;
  /** Closes the frame source editor and stops playback before the inspector opens. */
  prepareToOpen(): void;
}

/**
 * "Inspect local timeline scripts": a capture of the draft bound to the editor's state. Any later change of the
 * draft or context closes it with the inspector's message; "Close local script inspector" disposes the capture.
 */
export class LocalScriptInspectorTool {
  capture: SymbolProgramCapture | undefined;
  /** The message the inspector closed with, when a stale context closed it. */
  closedWith = '';

  constructor(private readonly host: LocalInspectorHost) {}

  get open(): boolean {
    return this.capture !== undefined;
  }

  openInspector<Preview extends ScriptPreviewHandle>(services: SymbolScriptServices<Preview>): SymbolProgramCapture<Preview> {
    this.close();
    this.host.prepareToOpen();
    const source = this.host.draft.draft.value;
    const definition = localSourceDefinition(source);
    const validateEnclosing = enclosingCheck(() => this.host.readState(), INSPECTOR_CONTEXT);
    const owner = openIsolatedFrameSource(() => {
      const { project, revision } = this.host.readSourceProject();
      const draft = this.host.draft.draft.value;
      return { project, revision, definition: draft === source ? definition : draft, frame: this.host.draft.view.value.frame, validateEnclosing };
    });
    this.closedWith = '';
    const capture = captureSymbolProgram(owner, 0, services);
    this.capture = capture;
    return capture;
  }

  /** Closes the inspector with the context message when the draft or context moved; answers whether it is still open. */
  checkContext(): boolean {
    if (!this.capture) return false;
    try {
      this.capture.assertCurrent();
      return true;
    } catch (error) {
      this.close();
      this.closedWith = error instanceof Error ? error.message : String(error);
      return false;
    }
  }

  /** The inspector's request to open a frame's source: the frame must lie inside the symbol's duration. */
  sourceRequestFrame(frame: unknown): number {
    const duration = this.capture?.config.duration ?? symbolDuration(this.host.draft.draft.value);
    if (typeof frame !== 'number' || !Number.isSafeInteger(frame) || frame < 0 || frame >= duration) throw new Error(INVALID_SOURCE_FRAME);
    return frame;
  }

  /** "Close local script inspector". */
  close(): void {
    this.capture?.dispose();
    this.capture = undefined;
  }
}
