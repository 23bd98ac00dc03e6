// The script services of the symbol timeline's local inspector: preparation
// of a symbol's scripts in the preview engine, and drawing and hit queries of
// its artwork, with the script's stage changes applied, through the script
// artwork page. The desktop program refuses the preparation itself ("Script
// preview is not enabled in the native application."), so the inspector shows
// that refusal there.
import type { Layer, LayerMask } from '../document/records';
import type { ScriptPose, TextValues } from '../scripting/scriptPoses';
import type { ScriptPreview } from '../scripting/scriptPreview';
import type { ScriptState } from '../scripting/scriptStateKit';
import type { ArtworkRenderRequest, SymbolScriptServices } from '../symbols/symbolProgram';

/** The text values a render request carries, or none. */
const textValuesOf = (request: ArtworkRenderRequest) => (request.textValues ?? null) as TextValues | null;

export const symbolScriptServices: SymbolScriptServices<ScriptPreview> = {
  async prepareScriptPreview(clock, sources, inputs, options) {
    const { prepareScriptPreview } = await import('../scripting/scriptPreview');
    const { artwork } = options;
    const layers = artwork.layers as Layer[];
    return prepareScriptPreview(clock, sources, (inputs ?? {}) as ScriptState, {
      namespace: options.namespace,
      layers: artwork.layerMasks ? { layers, layerMasks: artwork.layerMasks as LayerMask[] } : { layers },
      library: { symbols: artwork.symbols, assets: artwork.assets, ...(artwork.libraryLinks ? { libraryLinks: artwork.libraryLinks } : {}) },
      stage: { width: options.stage.width, height: options.stage.height, layerCount: options.stage.layers },
      allowDirectButtons: options.directButtons,
      allowSound: options.allowSound,
      signal: options.signal,
      timeoutMs: options.timeoutMs,
    });
  },
  async stageArtwork(project, pose, inputs) {
    const [{ stagedDocument }, { stageRules }] = await Promise.all([import('../scripting/previewArtwork'), import('../scripting/scriptRuntime')]);
    const { document, hiddenButtons } = stagedDocument(project, pose, stageRules.stageState(inputs));
    return { layers: document.layers, hiddenButtons };
  },
  async renderScriptArtwork(request, signal) {
    const { renderScriptArtwork } = await import('../scripting/scriptArtworkRenderer');
    return renderScriptArtwork(request.project, request.poses as ScriptPose[], signal, textValuesOf(request));
  },
  async queryScriptArtworkTargets(request, signal) {
    const { queryScriptArtworkTargets } = await import('../scripting/scriptArtworkRenderer');
    return queryScriptArtworkTargets(request.project, request.poses as ScriptPose[], request.points, { signal, textValues: textValuesOf(request) });
  },
};
