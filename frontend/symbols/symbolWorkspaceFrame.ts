// The symbol workspace's embedded artwork editor at the current layer and
// frame: its model over the workspace's frame artwork, the simplification
// road it is offered there, and the context drawn around it.
import type { Shape, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID, symbolDuration, symbolLayers } from '../document/symbols';
import { frameSimplifyContext, librarySimplifyContext, type FrameSimplifyContext, type SimplifyContext } from './simplificationSources';
import type { StageSimplify } from './stageFramePublication';
import { SymbolArtworkModel } from './symbolArtworkModel';
import { plainSymbolContext, symbolFrameContextOr, type SymbolEditContext } from './symbolEditContext';
import type { SymbolWorkspaceModel } from './symbolWorkspaceModel';

export type SimplifyRoad = (readArtwork: () => Shape[]) => SimplifyContext | FrameSimplifyContext;

/**
 * The simplification road at a layer and frame of the draft: the library
 * context for a static symbol's base artwork at frame 0, the frame context
 * for a symbol with a timeline or button states on a frame that holds a key;
 * none for a new definition or anywhere else.
 */
export function workspaceSimplifyRoad(input: {
  draft: SymbolDefinition;
  layerId: string;
  frame: number;
  newDefinition: boolean;
  /** The editor state the simplification contexts compare. */
  source: StageSimplify;
  /** The draft as it is when the road is taken. */
  currentDraft: () => SymbolDefinition;
}): SimplifyRoad | undefined {
  const { draft, layerId, frame, source } = input;
  const current = symbolLayers(draft).find((candidate) => candidate.id === layerId);
  if (input.newDefinition || !current) return undefined;
  if (draft.timeline === undefined && draft.buttonStates === undefined) {
    if (layerId !== BASE_LAYER_ID || frame !== 0) return undefined;
    return (readArtwork) => librarySimplifyContext(() => ({ ...source(), symbolId: draft.id, context: '', eligible: true, artwork: readArtwork() }));
  }
  if (!current.keys.some((key) => key.frame === frame)) return undefined;
  const location = { layerId, frame };
  return (readArtwork) =>
    frameSimplifyContext(() => ({ ...source(), definition: input.currentDraft(), location, context: '', eligible: true, artwork: readArtwork() }));
}

/** The embedded editor's model over the workspace's artwork at its current layer and frame. */
export function workspaceArtworkModel(workspace: SymbolWorkspaceModel, simplify: SimplifyRoad | undefined): SymbolArtworkModel {
  const definition: SymbolDefinition = { ...workspace.draft.peek(), shapes: workspace.frameArtwork() };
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
      simplify,
    },
    definition,
  );
}

/**
 * What the embedded editor draws around the artwork: the session's context
 * (a plain one without it), past the duration as it is, inside the timeline
 * with the symbol's other visible layers at the frame.
 */
export function workspaceFrameContext(
  context: SymbolEditContext | undefined,
  draft: SymbolDefinition,
  layerId: string,
  frame: number,
  symbols: readonly SymbolDefinition[],
): SymbolEditContext {
  const base = context ?? plainSymbolContext(draft);
  if (frame >= symbolDuration(draft)) return base;
  return symbolFrameContextOr(base, draft, layerId, frame, symbols);
}
