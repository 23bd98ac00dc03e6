// Frame artwork editing from the symbol timeline: the artwork editor's model
// over the exposure held at one layer and frame of the draft. It validates
// with the artwork written as that frame's key, and applies either through
// the opener's stage simplification road, when the opener lends one and the
// frame is eligible, or as a plain edit of the draft.
import type { Shape, SymbolDefinition } from '../document/records';
import { keyAtFrame } from '../document/project';
import { StageFramePublisher, stageSimplifyEligible, type StageSimplify } from './stageFramePublication';
import { SymbolArtworkModel } from './symbolArtworkModel';
import type { SymbolEditContext } from './symbolEditContext';
import type { SymbolTimelineDraft } from './symbolTimelineDraft';
import { requireEditableSymbolLayer } from './symbolTimelineProject';
import { writeFrameArtwork } from './symbolWorkspaceModel';

/** What frame artwork editing reads of the timeline's opener, each time it needs it. */
export interface FrameArtworkOpener {
  symbols: readonly SymbolDefinition[];
  /** Throws a message when the project with this definition in place is invalid. */
  validate(definition: SymbolDefinition): void;
  context?: SymbolEditContext;
  stageSimplify?: StageSimplify;
  hierarchyOwner: string;
  navigate?: (instanceId: string) => string | null;
}

export interface FrameArtworkHost {
  draft: SymbolTimelineDraft;
  /** The opener as it is now. */
  opener(): FrameArtworkOpener;
  /** The draft still equals the definition the opener handed in. */
  pristine(): boolean;
  /** What else works on the draft now. */
  dialog(): { playing: boolean; multiFrameEditing: boolean; sampledStage: boolean };
  /** Closes the frame editor after an apply that stands, or on its cancel. */
  close(): void;
}

/**
 * The artwork model of the frame editor opened on a visible unlocked layer at
 * a frame: its artwork is the exposure held there. Nested navigation is
 * offered only when the opener can navigate, gave a context and the draft is
 * still the opener's definition.
 */
export function frameArtworkModel(host: FrameArtworkHost, layerId: string, frame: number): SymbolArtworkModel {
  const { draft: editor } = host;
  const layer = requireEditableSymbolLayer(editor.draft.peek(), layerId);
  const definition: SymbolDefinition = { ...editor.draft.peek(), shapes: keyAtFrame(layer, frame).shapes };
  const eligible = () => {
    const opener = host.opener();
    const dialog = host.dialog();
    return stageSimplifyEligible({
      capability: opener.context !== undefined && opener.stageSimplify !== undefined,
      multiFrameEditing: dialog.multiFrameEditing,
      sampledStage: dialog.sampledStage,
      playing: dialog.playing,
      definition: editor.draft.peek(),
      inLibrary: opener.symbols.some((symbol) => symbol.id === editor.draft.peek().id),
      layerId,
      frame,
    });
  };
  const capability = eligible() ? host.opener().stageSimplify : undefined;
  const stage = capability
    ? new StageFramePublisher({
        draft: editor,
        location: { layerId, frame },
        capability,
        currentCapability: () => host.opener().stageSimplify,
        context: () => host.opener().hierarchyOwner,
        eligible,
      })
    : undefined;
  const opened = host.opener();
  return new SymbolArtworkModel(
    {
      validate: (artwork) => host.opener().validate(writeFrameArtwork(editor.draft.peek(), layerId, frame, artwork)),
      ...(stage ? { simplify: (readArtwork: () => Shape[]) => stage.simplifyContext(readArtwork) } : {}),
      apply: (artwork, guard) => {
        if (stage) {
          const answer = stage.publish(artwork, guard);
          if (answer === null) host.close();
          return answer;
        }
        guard();
        const ok = editor.editSymbolDraft((current) => writeFrameArtwork(current, layerId, frame, artwork));
        if (!ok) return editor.status.peek();
        host.close();
        return null;
      },
      cancel: () => host.close(),
      navigate: opened.navigate && opened.context && host.pristine() ? (id) => host.opener().navigate!(id) : undefined,
    },
    definition,
  );
}
