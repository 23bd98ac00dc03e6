// The symbol workspace: the full-window editor of one symbol, with its
// breadcrumbs, the artwork of the current layer and frame in an embedded
// artwork editor, and a compact timeline of the symbol's own layers with its
// own undo. Nothing reaches the document until "Save and return to scene".
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { symbolDuration, symbolLayers } from '../document/symbols';
import { plainSymbolContext } from '../symbols/symbolEditContext';
import { workspaceArtworkModel, workspaceFrameContext, workspaceSimplifyRoad } from '../symbols/symbolWorkspaceFrame';
import { shownFrames } from '../symbols/symbolWorkspaceGrid';
import { SymbolArtworkEditor } from './SymbolArtworkEditor';
import { SymbolLayerProperties } from './SymbolLayerProperties';
import { SymbolFrameMenu, SymbolWorkspaceBar, SymbolWorkspaceGrid, SymbolWorkspaceHeader, SymbolWorkspaceTimelineTools } from './SymbolWorkspaceSections';
import { SymbolWorkspaceSession, type SymbolWorkspaceProps } from './symbolWorkspaceSession';

export type { SymbolWorkspaceProps } from './symbolWorkspaceSession';

const DEFAULT_TIMELINE_HEIGHT = 267;

export default function SymbolWorkspace(props: SymbolWorkspaceProps) {
  const { session, symbols, assets, drawing } = props;
  const sessionRef = useRef<SymbolWorkspaceSession | null>(null);
  const workspaceSession = (sessionRef.current ??= new SymbolWorkspaceSession(props));
  workspaceSession.props = props;
  const { workspace } = workspaceSession;
  useEffect(() => workspaceSession.mount(), []);
  const draft = workspace.draft.value;
  const frame = workspace.frame.value;
  const layerId = workspace.layer.value;
  const epoch = workspace.epoch.value;
  const layers = symbolLayers(draft);
  const duration = symbolDuration(draft);
  const readOnly = workspace.readOnly();

  const editor = useMemo(
    () =>
      workspaceArtworkModel(
        workspace,
        workspaceSimplifyRoad({
          draft,
          layerId,
          frame,
          newDefinition: session.newDefinition === true,
          source: () => workspaceSession.props.simplifySource(),
          currentDraft: () => workspace.draft.peek(),
        }),
      ),
    [draft, frame, layerId, epoch],
  );
  // Workspace commands flush the editor that is on screen; one that another frame, layer or draft replaced is retired.
  workspaceSession.rendered(editor);
  useEffect(() => workspaceSession.showEditor(editor), [editor]);
  // A session opened on a stage instance lends its source to the timeline tools for simplifying a stored key.
  const stageSimplify = useMemo(() => workspaceSession.stageSimplify(session), [session]);
  const context = useMemo(() => workspaceFrameContext(session.context, draft, layerId, frame, symbols), [draft, frame, layerId, symbols]);

  const layer = layers.find((candidate) => candidate.id === layerId);
  const playing = workspaceSession.playing.value;
  const menu = workspaceSession.menu.value;
  const properties = workspaceSession.properties.value;
  const timelineTools = workspaceSession.timelineTools.value;
  useEffect(() => {
    if (menu) workspaceSession.grid.current?.parentElement?.querySelector<HTMLElement>('.symbol-frame-menu button:not(:disabled)')?.focus();
  }, [menu]);
  const propertiesLayer = properties ? layers.find((candidate) => candidate.id === properties.layerId) : undefined;

  return (
    <section
      class="symbol-workspace"
      aria-label="Symbol editing workspace"
      onPointerDownCapture={workspaceSession.onPointerDownCapture}
      onKeyDownCapture={workspaceSession.onKeyDownCapture}
    >
      <SymbolWorkspaceHeader session={workspaceSession} draft={draft} />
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
          navigate={workspaceSession.openNested}
          stageCamera={session.stageCamera}
          inPlace={session.context !== undefined}
          navigation={props.navigation}
          viewport={workspaceSession.viewport}
          onCancel={workspaceSession.cancel}
        />
      </div>
      {props.timelineResizer}
      <section class="symbol-timeline" id="symbol-timeline-panel" aria-label="Symbol timeline" style={{ height: `${props.timelineHeight ?? DEFAULT_TIMELINE_HEIGHT}px` }}>
        <SymbolWorkspaceBar session={workspaceSession} layer={layer} layerId={layerId} frame={frame} duration={duration} playing={playing !== null} />
        <SymbolWorkspaceGrid
          session={workspaceSession}
          layers={layers}
          layerId={layerId}
          frame={frame}
          duration={duration}
          shown={shownFrames(duration, frame)}
          selection={workspace.selection.value}
          playingFrame={playing?.frame}
        />
        {properties && propertiesLayer && <SymbolLayerProperties workspace={workspace} layer={propertiesLayer} epoch={properties.epoch} onClose={workspaceSession.closeProperties} />}
        {menu && <SymbolFrameMenu session={workspaceSession} at={menu} layer={layer} layers={layers} frame={frame} duration={duration} />}
      </section>
      {timelineTools && <SymbolWorkspaceTimelineTools session={workspaceSession} mark={timelineTools.mark} scriptFrame={timelineTools.scriptFrame} stageSimplify={stageSimplify} />}
    </section>
  );
}
